/*
 * Gathers a table's index tags, plans an index for each and writes the statements that create
 * them. PlanTableIndexes reads the table header, the database container and the index files, then
 * hands the tags to PlanTags, which names and maps them. CandidateKeys watches the planned indexes
 * that want to be unique while AddRecord is called for the rows, and WriteIndexStatements asks it
 * for the outcome. The two find each other by an index's position in the plan, so the plan must
 * stay unchanged from the building of CandidateKeys to the writing. Files that cannot be read add
 * a message and do not stop the planning.
 */
#include "converter/index_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "converter/field_types.h"
#include "converter/sql_names.h"
#include "converter/value_format.h"
#include "engine/foxpro_format.h"
#include "platform/ascii.h"

namespace velmora {

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

// Text from a file as a comment may carry it: printable ASCII, anything else (a line break
// that would end the comment, a backslash the client might take for a command) as '?'.
std::string CommentText(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Bytes above 0x7F become "?" whether char is signed or not: as negative values they fall
    // below the blank, as positive ones above "~".
    if (c < ' ' || c > '~' || c == '\\') c = '?';
  }
  return out;
}

// The index name of a tag: its letters, digits and "_" (others as "_"), upper case, not the
// server's PRIMARY, and "_2", "_3" ... behind it where an earlier index has it already.
std::string IndexName(std::string_view tag, const std::vector<PlannedIndex>& earlier) {
  std::string name;
  // The four characters kept free leave room for what is put behind the name, such as "_2".
  for (char c : tag.substr(0, kMaxIdentifier - 4)) {
    name += IsLetter(c) || IsDigit(c) || c == '_' ? UpperAscii(c) : '_';
  }
  if (name.empty()) name = "TAG";
  if (name == "PRIMARY") name += "_";
  // Tags that end as comments hold their names too, since `earlier` lists every tag planned so
  // far. "cust-id" followed by "CUST_ID" gives CUST_ID and CUST_ID_2.
  auto taken = [&earlier](const std::string& n) {
    return std::any_of(earlier.begin(), earlier.end(),
                       [&n](const PlannedIndex& p) { return p.index_name == n; });
  };
  std::string unique = name;
  for (int i = 2; taken(unique); ++i) unique = name + "_" + std::to_string(i);
  return unique;
}

// The tags of one index file, read as `kind`; false (and a message) when it cannot be opened.
bool ReadFile(Env* env, std::string_view name, IndexFileKind kind, bool vfp,
              IndexFileContents* contents, std::vector<std::string>* messages) {
  const EnvFileBytes file(env, name);
  if (!file.ok()) {
    messages->push_back("cannot read " + CommentText(name) + ": error " +
                        std::to_string(file.error()));
    return false;
  }
  // Without a separator, npos + 1 wraps to 0 and the whole name is kept. "data/orders.idx" is
  // passed to the reader as ORDERS.
  std::string base(name.substr(name.find_last_of("/\\") + 1));
  base = base.substr(0, base.rfind('.'));
  *contents = ReadIndexFile(kind, file, vfp, Upper(base));
  return true;
}

// Moves the tags out of `contents`, which is not to be used for its tags afterwards.
void Take(std::string_view name, IndexFileContents* contents, std::vector<IndexTag>* tags,
          std::vector<std::string>* messages) {
  for (const std::string& p : contents->problems) {
    messages->push_back(CommentText(name) + ": " + p);
  }
  for (IndexTag& t : contents->tags) tags->push_back(std::move(t));
}

void ReadInto(Env* env, std::string_view name, IndexFileKind kind, bool vfp,
              std::vector<IndexTag>* tags, std::vector<std::string>* messages) {
  IndexFileContents contents;
  if (ReadFile(env, name, kind, vfp, &contents, messages)) Take(name, &contents, tags, messages);
}

// The stand-alone index files in the directory of `base` whose every tag names only fields of
// `fields`, in the order of their names. A file of no readable tag may be the table's or not: its
// problems are told all the same.
void ReadBeside(Env* env, std::string_view base, const std::vector<TFieldInfo>& fields, bool vfp,
                std::vector<IndexTag>* tags, std::vector<std::string>* messages) {
  // Keeps its closing separator, or is empty, so that patterns and file names can be put straight
  // behind it.
  const std::string dir(base.substr(0, base.find_last_of("/\\") + 1));
  std::vector<std::string> names;
  for (const char* pattern : {"*.ndx", "*.ntx", "*.idx"}) {
    std::vector<DirEntry> entries;
    env->FindFiles(dir + pattern, faReadOnly | faHidden | faSysFile | faArchive, &entries);
    for (const DirEntry& e : entries) names.push_back(dir + e.name);
  }
  // The order decides which of two equally named tags gets the "_2", so it must not depend on the
  // order in which the directory is listed.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    IndexFileKind kind;
    IndexFileContents contents;
    // The order of the tests matters: IndexKindOfName sets the kind that ReadFile then takes. A
    // file that cannot be opened has its message from ReadFile already.
    if (!IndexKindOfName(name, &kind) || !ReadFile(env, name, kind, vfp, &contents, messages)) {
      continue;
    }
    // all_of holds for an empty list, which lets the problems of a file without readable tags
    // through. One tag with a foreign name drops the whole file, its problems included.
    const bool ours =
        std::all_of(contents.tags.begin(), contents.tags.end(),
                    [&fields](const IndexTag& t) { return KeyNamesOnlyFields(t.key, fields); });
    if (ours) Take(name, &contents, tags, messages);
  }
}

bool Exists(Env* env, const std::string& name) {
  DirEntry entry;
  return env->FindEntry(name, faReadOnly | faHidden | faSysFile | faArchive, &entry) == 0;
}

}  // namespace

// Appends to the plan in the order of the tags; each name is made unique against the indexes
// already there.
void PlanTags(const std::vector<IndexTag>& tags, const std::vector<TFieldInfo>& fields,
              size_t bytes_per_char, std::string_view primary_tag, TableIndexPlan* plan) {
  for (const IndexTag& tag : tags) {
    PlannedIndex p;
    p.tag = tag;
    p.index_name = IndexName(tag.name, plan->indexes);
    // The test for an empty primary_tag keeps a tag without a name from matching a table that has
    // no primary tag.
    p.primary = !primary_tag.empty() && Upper(tag.name) == Upper(primary_tag);
    p.unique_wanted = tag.candidate || p.primary;
    // The key is not even parsed here, so `parts` stays empty and the tag is written as a comment.
    if (!tag.filter.empty()) {
      p.why_not = "an index with a filter has no server equivalent";
    } else {
      IndexKeyMapping m = MapKeyExpression(tag.key, fields, bytes_per_char);
      p.parts = std::move(m.parts);
      p.why_not = std::move(m.reason);
    }
    // An index without parts must not be watched: its key would hash to the same value for every
    // row and count as duplicated.
    if (p.parts.empty()) p.unique_wanted = p.primary = false;
    plan->indexes.push_back(std::move(p));
  }
}

TableIndexPlan PlanTableIndexes(Env* env, std::string_view table_file, std::string_view base,
                                const std::vector<TFieldInfo>& fields, size_t bytes_per_char,
                                const IndexSources& sources) {
  TableIndexPlan plan;
  TableIndexHeader header;
  {
    const EnvFileBytes table(env, table_file);
    // A table whose header cannot be read gives an empty plan without a message.
    if (!ReadTableIndexHeader(table, &header)) return plan;
  }
  const bool foxpro = IsFoxProVersion(header.version);
  const bool vfp = IsVisualFoxProVersion(header.version);
  const std::string& dbc = header.database;
  // The container is looked for from the table's directory only.
  const bool rooted =
      !dbc.empty() && (dbc[0] == '/' || dbc[0] == '\\' || (dbc.size() > 1 && dbc[1] == ':'));
  // Only a Visual FoxPro table's database name is followed. A name that starts at a root or drive,
  // such as "C:\DATA\SHOP.DBC", is not opened; the indexes are still planned, but with no primary
  // tag known.
  if (vfp && rooted) {
    plan.messages.push_back("the database " + CommentText(dbc) +
                            " is no path from the table's directory: the short names stay");
  } else if (vfp && !dbc.empty()) {
    const EnvFileBytes container(env, dbc);
    if (!container.ok()) {
      plan.messages.push_back("the database " + CommentText(dbc) +
                              " is missing: the short names stay");
    } else {
      // The container's memo file bears the same name: "shop.dbc" is looked up with "shop.dct".
      // When that one cannot be opened, the reader gets a null pointer in its place.
      std::string memo_name = dbc.substr(0, dbc.rfind('.')) + ".dct";
      const EnvFileBytes memo(env, memo_name);
      DatabaseContents db = ReadDatabaseTable(container, memo.ok() ? &memo : nullptr, table_file);
      for (const std::string& p : db.problems) plan.messages.push_back(CommentText(dbc) + ": " + p);
      if (!db.found) plan.messages.push_back(CommentText(dbc) + " does not hold this table");
      plan.database_found = db.found;
      plan.database = std::move(db.table);
    }
  }
  // Comes after the container is read, so the plan carries the container's entry even when no
  // index is wanted.
  if (!sources.indexes) return plan;

  // `keys` name the fields by their short names or by the container's long ones.
  std::vector<TFieldInfo> named = fields;
  // Long names are matched to fields by position, in a copy that leaves the caller's list as it
  // is. The double bound covers a container that lists more or fewer fields than the table.
  for (size_t i = 0; i < named.size() && i < plan.database.field_names.size(); ++i) {
    named[i].long_name = plan.database.field_names[i];
  }
  std::vector<IndexTag> tags;
  if (header.production_index) {
    const std::string mdx = std::string(base) + ".mdx", cdx = std::string(base) + ".cdx";
    // The table's version decides which file is tried first; the other one is read only when the
    // first does not exist, not when it fails to read.
    const std::string& first = foxpro ? cdx : mdx;
    const std::string& second = foxpro ? mdx : cdx;
    if (Exists(env, first)) {
      ReadInto(env, first, foxpro ? IndexFileKind::kCdx : IndexFileKind::kMdx, vfp, &tags,
               &plan.messages);
    } else if (Exists(env, second)) {
      ReadInto(env, second, foxpro ? IndexFileKind::kMdx : IndexFileKind::kCdx, vfp, &tags,
               &plan.messages);
    } else {
      plan.messages.push_back("the production index " + CommentText(first) + " (or " +
                              CommentText(second) + ") is missing");
    }
  }
  // Files named by the user are taken without the field-name test that ReadBeside makes; a tag
  // that names no field of the table becomes a comment with its reason.
  for (const std::string& name : sources.files) {
    IndexFileKind kind;
    if (!IndexKindOfName(name, &kind)) {
      plan.messages.push_back(CommentText(name) + ": no index file kind of this name");
      continue;
    }
    ReadInto(env, name, kind, vfp, &tags, &plan.messages);
  }
  if (sources.files.empty() && sources.beside) {
    ReadBeside(env, base, named, vfp, &tags, &plan.messages);
  }
  // The primary tag is passed as a view into the very plan being filled, which holds because
  // PlanTags changes nothing but plan->indexes.
  PlanTags(tags, named, bytes_per_char, plan.database.primary_tag, &plan);
  return plan;
}

// Keeps references to the plan and the fields, so both must outlive this object, and the plan must
// be complete: indexes added later are not watched.
CandidateKeys::CandidateKeys(const TableIndexPlan& plan, const std::vector<TFieldInfo>& fields)
    : plan_(plan), fields_(fields) {
  for (size_t i = 0; i < plan.indexes.size(); ++i) {
    if (plan.indexes[i].unique_wanted) watched_.push_back({i, {}, false});
  }
}

namespace {

// FNV-1a over the key's bytes.
void Mix(uint64_t* h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    *h ^= c;
    *h *= 1099511628211u;
  }
}

// 2000 and 2024 are leap years, 1900 is not.
bool Leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Whether a stored date is one the server keeps as it is: eight digits of a day that exists.
bool RealDate(std::string_view stored) {
  if (stored.size() < 8) return false;
  int v[3] = {0, 0, 0};
  const size_t widths[3] = {4, 2, 2};
  // `at` takes the offsets 0, 4 and 6, the starts of year, month and day in "YYYYMMDD".
  for (size_t part = 0, at = 0; part < 3; at += widths[part++]) {
    for (size_t i = at; i < at + widths[part]; ++i) {
      if (stored[i] < '0' || stored[i] > '9') return false;
      v[part] = v[part] * 10 + (stored[i] - '0');
    }
  }
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be checked before it is used as an index into kDays.
  if (v[0] == 0 || v[1] < 1 || v[1] > 12 || v[2] < 1) return false;
  // "20240229" passes with 28 + 1 days, while "20230229" fails with 29 against 28.
  return v[2] <= kDays[v[1] - 1] + (v[1] == 2 && Leap(v[0]) ? 1 : 0);
}

std::string DoubleBytes(double d) {
  // Keys are compared byte by byte, so -0.0, which equals 0 but has other bytes, is brought to
  // plain 0, and so is each NaN.
  if (d == 0 || std::isnan(d)) d = 0;
  return std::string(reinterpret_cast<const char*>(&d), sizeof d);
}

// One column's value as the server compares it. `*uncertain` is set for a text that the server's
// collation may take for another one.
std::string ComparedValue(const TFieldInfo& f, std::string_view stored, uint32_t prefix,
                          bool* uncertain) {
  const ValueKind kind = ValueKindOf(f);
  switch (kind) {
    case ValueKind::kInt32:
    case ValueKind::kInt64:
    case ValueKind::kDouble:
    case ValueKind::kFloat:
    case ValueKind::kDateTime:
      return ComparedBinaryValue(f, stored);
    case ValueKind::kCurrency:
    case ValueKind::kBlob:
      return std::string(stored);
    case ValueKind::kNumber: {
      // The number as it is written; in a Double column (over 65 digits) as that double.
      const std::string written = NumberValue(stored, f.decimals);
      // Numbers that differ as text can round to the same double, so here the bytes of the double
      // are the key.
      if (f.length + f.decimals > 65 || f.decimals > 30) {
        return DoubleBytes(std::strtod(written.c_str(), nullptr));
      }
      return written;
    }
    case ValueKind::kDate:
      // Every text that is no date is stored as the zero date.
      return RealDate(stored) ? std::string(stored.substr(0, 8)) : std::string();
    case ValueKind::kLogical: {
      // An Enum('T','F'): any other text is its empty value.
      const std::optional<char> logical = LogicalValue(stored);
      return logical ? std::string(1, *logical) : std::string();
    }
    default:
      break;
  }
  // The text as written (blanks and control bytes around it dropped), its index prefix, and
  // no blanks at the end, which the server does not compare.
  std::string_view v = TrimControl(stored);
  // The cut comes before the blanks at the end are dropped, because it can leave new ones: "AB
  // CD" with prefix 4 becomes "AB  " and then "AB", equal to a row that holds just "AB".
  if (prefix != 0 && v.size() > prefix) v = v.substr(0, prefix);
  while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ') v.remove_suffix(1);
  std::string out(v);
  // Binary values leave before the case folding, so "a" and "A" stay different keys, and they
  // never make the index uncertain.
  if (kind == ValueKind::kBinary || kind == ValueKind::kVarBinary) return out;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < ' ' || u >= 0x7F || c == '?') *uncertain = true;
    c = UpperAscii(c);
  }
  return out;
}

}  // namespace

// To be called once for each row written; a row passed twice would look like a duplicate key.
void CandidateKeys::AddRecord(const std::function<std::string_view(size_t)>& field_bytes) {
  for (Watched& w : watched_) {
    // One duplicate or one uncertain text settles the index for good, so later rows cost it
    // nothing.
    if (w.duplicated || w.uncertain) continue;
    uint64_t h = 14695981039346656037u;
    for (const IndexKeyPart& part : plan_.indexes[w.index].parts) {
      const std::string v =
          ComparedValue(fields_[part.field], field_bytes(part.field), part.prefix, &w.uncertain);
      // The length in front keeps the borders between columns: "AB" and "C" are hashed as
      // "2:AB1:C", "A" and "BC" as "1:A2:BC".
      Mix(&h, std::to_string(v.size()));
      Mix(&h, ":");
      Mix(&h, v);
    }
    // The uncertain test comes first, so such a key is never inserted and only one of the two
    // flags gets set. The hashes are dropped at once, as they are not needed once the index is
    // settled.
    if (w.uncertain || !w.seen.insert(h).second) {
      w.duplicated = !w.uncertain;
      w.seen = {};
    }
  }
}

// Takes the position in the plan, not in watched_. An index that did not ask to be unique is not
// watched and gives false, here and in Uncertain.
bool CandidateKeys::Duplicated(size_t i) const {
  for (const Watched& w : watched_) {
    if (w.index == i) return w.duplicated;
  }
  return false;
}

bool CandidateKeys::Uncertain(size_t i) const {
  for (const Watched& w : watched_) {
    if (w.index == i) return w.uncertain;
  }
  return false;
}

// Call it after the last AddRecord: with rows still to come, an index could be written as unique
// although a later row repeats a key.
void WriteIndexStatements(TTextOutput& out, std::string_view table,
                          const std::vector<TFieldInfo>& fields, const TableIndexPlan& plan,
                          const CandidateKeys& keys, const IndexStatementOptions& options,
                          std::vector<std::string>* messages) {
  if (plan.indexes.empty()) return;
  out.WriteLine("# the indexes of the table's index tags");
  const std::string t = QuoteIdentifier(table);
  for (size_t i = 0; i < plan.indexes.size(); ++i) {
    const PlannedIndex& p = plan.indexes[i];
    // Goes into "#" lines of the script, where a line break would let file text run on as a
    // statement, so each piece passes through CommentText.
    std::string described = CommentText(p.tag.name) + " (" + CommentText(p.tag.key);
    if (!p.tag.filter.empty()) described += " for " + CommentText(p.tag.filter);
    described += ")";
    if (p.parts.empty()) {
      out.WriteLine("# tag " + described + ": " + CommentText(p.why_not));
      continue;
    }
    bool unique = p.unique_wanted;
    // The server refuses to add a unique index over rows with equal keys, so the index is made a
    // plain one instead of failing the statement.
    if (unique && keys.Duplicated(i)) {
      unique = false;
      messages->push_back("tag " + described + " has equal keys: a plain index");
    } else if (unique && keys.Uncertain(i)) {
      unique = false;
      messages->push_back("tag " + described +
                          " has keys of letters the server may take for others: a plain index");
    }
    std::string columns;
    bool nullable = false;
    for (const IndexKeyPart& part : p.parts) {
      if (!columns.empty()) columns += ", ";
      columns += fields[part.field].column;
      uint32_t prefix = part.prefix;
      // A list shorter than the field list is allowed; fields beyond its end count as ordinary
      // columns. For a field of 300 characters kept in a Text column, "(300)" is written behind
      // the column name.
      if (prefix == 0 && part.field < options.text_columns.size() &&
          options.text_columns[part.field]) {
        prefix = fields[part.field].length;
      }
      if (prefix != 0) {
        columns += '(';
        columns += std::to_string(prefix);
        columns += ')';
      }
      // The direction belongs to each column and follows its prefix, as in "(10) desc"; a
      // descending tag turns all its columns.
      if (p.tag.descending) columns += " desc";
      nullable = nullable || ColumnIsNullable(fields[part.field]);
    }
    std::string line = "alter table ";
    line += t;
    // Where one of these conditions fails, a primary tag with unique keys still gets a unique
    // index under its own name.
    if (unique && p.primary && options.primary_key_free && !options.if_not_exists && !nullable) {
      line += " add primary key (";
    } else {
      line += unique ? " add unique index " : " add index ";
      if (options.if_not_exists) line += "if not exists ";
      line += QuoteIdentifier(p.index_name);
      line += " (";
    }
    line += columns;
    line += ");";
    out.WriteLine(line);
  }
  out.WriteLine("");
}

}  // namespace velmora
