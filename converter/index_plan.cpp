#include "converter/index_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "converter/field_types.h"
#include "converter/sql_names.h"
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
    if (c < ' ' || c > '~' || c == '\\') c = '?';
  }
  return out;
}

// The index name of a tag: its letters, digits and "_" (others as "_"), upper case, not the
// server's PRIMARY, and "_2", "_3" ... behind it where an earlier index has it already.
std::string IndexName(std::string_view tag, const std::vector<PlannedIndex>& earlier) {
  std::string name;
  for (char c : tag.substr(0, kMaxIdentifier - 4)) {
    name += IsLetter(c) || IsDigit(c) || c == '_' ? UpperAscii(c) : '_';
  }
  if (name.empty()) name = "TAG";
  if (name == "PRIMARY") name += "_";
  auto taken = [&earlier](const std::string& n) {
    return std::any_of(earlier.begin(), earlier.end(),
                       [&n](const PlannedIndex& p) { return p.index_name == n; });
  };
  std::string unique = name;
  for (int i = 2; taken(unique); ++i) unique = name + "_" + std::to_string(i);
  return unique;
}

void ReadInto(Env* env, std::string_view name, IndexFileKind kind, bool vfp,
              std::vector<IndexTag>* tags, std::vector<std::string>* messages) {
  const EnvFileBytes file(env, name);
  if (!file.ok()) {
    messages->push_back("cannot read " + std::string(name) + ": error " +
                        std::to_string(file.error()));
    return;
  }
  std::string base(name.substr(name.find_last_of("/\\") + 1));
  base = base.substr(0, base.rfind('.'));
  IndexFileContents contents = ReadIndexFile(kind, file, vfp, Upper(base));
  for (const std::string& p : contents.problems) {
    messages->push_back(std::string(name) + ": " + p);
  }
  for (IndexTag& t : contents.tags) tags->push_back(std::move(t));
}

bool Exists(Env* env, const std::string& name) {
  DirEntry entry;
  return env->FindEntry(name, faReadOnly | faHidden | faSysFile | faArchive, &entry) == 0;
}

}  // namespace

void PlanTags(const std::vector<IndexTag>& tags, const std::vector<TFieldInfo>& fields,
              size_t bytes_per_char, std::string_view primary_tag, TableIndexPlan* plan) {
  for (const IndexTag& tag : tags) {
    PlannedIndex p;
    p.tag = tag;
    p.index_name = IndexName(tag.name, plan->indexes);
    p.unique_wanted =
        tag.candidate || (!primary_tag.empty() && Upper(tag.name) == Upper(primary_tag));
    if (!tag.filter.empty()) {
      p.why_not = "an index with a filter has no server equivalent";
    } else {
      IndexKeyMapping m = MapKeyExpression(tag.key, fields, bytes_per_char);
      p.parts = std::move(m.parts);
      p.why_not = std::move(m.reason);
    }
    if (p.parts.empty()) p.unique_wanted = false;
    plan->indexes.push_back(std::move(p));
  }
}

TableIndexPlan PlanTableIndexes(Env* env, std::string_view table_file, std::string_view base,
                                const std::vector<TFieldInfo>& fields, size_t bytes_per_char,
                                const std::vector<std::string>& extra_files) {
  TableIndexPlan plan;
  TableIndexHeader header;
  {
    const EnvFileBytes table(env, table_file);
    if (!ReadTableIndexHeader(table, &header)) return plan;
  }
  const bool foxpro = IsFoxProVersion(header.version);
  const bool vfp = IsVisualFoxProVersion(header.version);
  std::vector<IndexTag> tags;
  if (header.production_index) {
    const std::string mdx = std::string(base) + ".mdx", cdx = std::string(base) + ".cdx";
    const std::string& first = foxpro ? cdx : mdx;
    const std::string& second = foxpro ? mdx : cdx;
    if (Exists(env, first)) {
      ReadInto(env, first, foxpro ? IndexFileKind::kCdx : IndexFileKind::kMdx, vfp, &tags,
               &plan.messages);
    } else if (Exists(env, second)) {
      ReadInto(env, second, foxpro ? IndexFileKind::kMdx : IndexFileKind::kCdx, vfp, &tags,
               &plan.messages);
    } else {
      plan.messages.push_back("the production index " + first + " (or " + second + ") is missing");
    }
  }
  for (const std::string& name : extra_files) {
    IndexFileKind kind;
    if (!IndexKindOfName(name, &kind)) {
      plan.messages.push_back(name + ": no index file kind of this name");
      continue;
    }
    ReadInto(env, name, kind, vfp, &tags, &plan.messages);
  }
  const std::string& dbc = header.database;
  // The container is looked for from the table's directory only.
  const bool rooted =
      !dbc.empty() && (dbc[0] == '/' || dbc[0] == '\\' || (dbc.size() > 1 && dbc[1] == ':'));
  if (vfp && rooted) {
    plan.messages.push_back("the database " + CommentText(dbc) +
                            " is no path from the table's directory: the short names stay");
  } else if (vfp && !dbc.empty()) {
    const EnvFileBytes container(env, dbc);
    if (!container.ok()) {
      plan.messages.push_back("the database " + CommentText(dbc) +
                              " is missing: the short names stay");
    } else {
      std::string memo_name = dbc.substr(0, dbc.rfind('.')) + ".dct";
      const EnvFileBytes memo(env, memo_name);
      DatabaseContents db = ReadDatabaseTable(container, memo.ok() ? &memo : nullptr, table_file);
      for (const std::string& p : db.problems) plan.messages.push_back(dbc + ": " + p);
      if (!db.found) plan.messages.push_back(dbc + " does not hold this table");
      plan.database_found = db.found;
      plan.database = std::move(db.table);
    }
  }
  PlanTags(tags, fields, bytes_per_char, plan.database.primary_tag, &plan);
  return plan;
}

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

// One column's value as the server compares it.
std::string ComparedValue(const TFieldInfo& f, std::string_view stored, uint32_t prefix) {
  const ValueKind kind = ValueKindOf(f);
  if (kind == ValueKind::kDouble) {
    double d;
    std::memcpy(&d, stored.data(), std::min(stored.size(), sizeof d));
    if (d == 0 || std::isnan(d)) d = 0;
    return std::string(reinterpret_cast<const char*>(&d), sizeof d);
  }
  if (kind == ValueKind::kInt32 || kind == ValueKind::kCurrency || kind == ValueKind::kDateTime ||
      kind == ValueKind::kBlob) {
    return std::string(stored);
  }
  if (kind == ValueKind::kNumber) {
    // Numerically: "1.0", " 1.00" and a left-aligned "1" are one value.
    const std::string text(stored);
    const double d = std::strtod(text.c_str(), nullptr);
    return std::to_string(d == 0 ? 0.0 : d);
  }
  if (kind == ValueKind::kLogical) {
    const char c = stored.empty() ? ' ' : UpperAscii(stored[0]);
    return std::string(1, c == 'Y' ? 'T' : c == 'N' ? 'F' : c);
  }
  std::string_view v = stored;
  if (prefix != 0 && v.size() > prefix) v = v.substr(0, prefix);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.remove_suffix(1);
  const bool bytes = kind == ValueKind::kBinary || kind == ValueKind::kVarBinary;
  std::string out(v);
  if (!bytes) {
    for (char& c : out) {
      c = static_cast<unsigned char>(c) >= 0x80 ? static_cast<char>(0x80) : UpperAscii(c);
    }
  }
  return out;
}

}  // namespace

void CandidateKeys::AddRecord(const std::function<std::string_view(size_t)>& field_bytes) {
  for (Watched& w : watched_) {
    if (w.duplicated) continue;
    uint64_t h = 14695981039346656037u;
    for (const IndexKeyPart& part : plan_.indexes[w.index].parts) {
      const std::string v =
          ComparedValue(fields_[part.field], field_bytes(part.field), part.prefix);
      Mix(&h, std::to_string(v.size()));
      Mix(&h, ":");
      Mix(&h, v);
    }
    if (!w.seen.insert(h).second) {
      w.duplicated = true;
      w.seen.clear();
    }
  }
}

bool CandidateKeys::Duplicated(size_t i) const {
  for (const Watched& w : watched_) {
    if (w.index == i) return w.duplicated;
  }
  return false;
}

void WriteIndexStatements(TTextOutput& out, std::string_view table,
                          const std::vector<TFieldInfo>& fields, const TableIndexPlan& plan,
                          const CandidateKeys& keys, bool if_not_exists,
                          std::vector<std::string>* messages) {
  if (plan.indexes.empty()) return;
  out.WriteLine("# the indexes of the table's index tags");
  const std::string t = QuoteIdentifier(table);
  for (size_t i = 0; i < plan.indexes.size(); ++i) {
    const PlannedIndex& p = plan.indexes[i];
    std::string described = CommentText(p.tag.name) + " (" + CommentText(p.tag.key);
    if (!p.tag.filter.empty()) described += " for " + CommentText(p.tag.filter);
    described += ")";
    if (p.parts.empty()) {
      out.WriteLine("# tag " + described + ": " + CommentText(p.why_not));
      continue;
    }
    bool unique = p.unique_wanted;
    if (unique && keys.Duplicated(i)) {
      unique = false;
      messages->push_back("tag " + described + " has equal keys: a plain index");
    }
    std::string columns;
    for (const IndexKeyPart& part : p.parts) {
      if (!columns.empty()) columns += ", ";
      columns += fields[part.field].column;
      if (part.prefix != 0) {
        columns += '(';
        columns += std::to_string(part.prefix);
        columns += ')';
      }
      if (p.tag.descending) columns += " desc";
    }
    out.WriteLine("alter table " + t + " add " + (unique ? "unique " : "") + "index " +
                  (if_not_exists ? "if not exists " : "") + QuoteIdentifier(p.index_name) + " (" +
                  columns + ");");
  }
  out.WriteLine("");
}

}  // namespace velmora
