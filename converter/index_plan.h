// What a table's index tags become in its script: an index on the new table for each tag whose
// key has a server equivalent, added once the rows are in, and a comment line naming the tag and
// its expression for a tag with a filter or a key the server cannot take. A Visual FoxPro
// candidate tag, and the primary tag its database container names, become a unique key only
// when no two rows' keys are equal as the server compares them (CandidateKeys); dBase's and
// FoxPro's "unique" tags, which keep the first record of each key, become plain indexes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "converter/field_list.h"
#include "converter/index_expressions.h"
#include "converter/text_output.h"
#include "engine/index_files.h"
#include "platform/env.h"

namespace velmora {

struct PlannedIndex {
  IndexTag tag;
  std::string index_name;           // unquoted; unique among the table's indexes
  std::vector<IndexKeyPart> parts;  // empty: the tag is written as a comment
  std::string why_not;              // the comment's reason when there are no parts
  bool unique_wanted = false;       // a candidate or the primary tag
  bool primary = false;             // the primary tag its database container names
};

struct TableIndexPlan {
  std::vector<PlannedIndex> indexes;
  std::vector<std::string> messages;  // for the console: index files or parts not read
  bool database_found = false;
  DatabaseTable database;  // the table's entry in its database container, when found
};

// Which index files are read for a table.
struct IndexSources {
  bool indexes = true;             // false: no index file, only the database container
  std::vector<std::string> files;  // stand-alone index files, named by the user
  // With no file named: the stand-alone files (.ndx, .ntx, .idx) in the table's directory whose
  // every tag's key names only the table's fields (KeyNamesOnlyFields).
  bool beside = false;
};

// Reads the production index that the header of `table_file` announces (`base` + ".mdx" or ".cdx",
// by the table's version, else the other one), the stand-alone index files of `sources`, and the
// database container its header points to, and plans each tag against `fields` (by their stored
// names or the container's long ones). `bytes_per_char` as for MapKeyExpression.
TableIndexPlan PlanTableIndexes(Env* env, std::string_view table_file, std::string_view base,
                                const std::vector<TFieldInfo>& fields, size_t bytes_per_char,
                                const IndexSources& sources);

// Plans `tags` (read from the files as their extensions name them) against `fields`: the part of
// PlanTableIndexes after the files are read.
void PlanTags(const std::vector<IndexTag>& tags, const std::vector<TFieldInfo>& fields,
              size_t bytes_per_char, std::string_view primary_tag, TableIndexPlan* plan);

// The keys of the indexes that want to be unique, gathered while the rows are written, as the
// server compares them, so that a key found unique is unique at the server too: letter case,
// trailing blanks and control bytes do not count, numbers count as the values written, and
// dates that are no dates are all one. A text outside printable ASCII (or holding "?", which an
// unconvertible character becomes) may equal other texts under the server's collation, so a
// key holding one makes the index one whose keys cannot be told unique. A key is held as a
// 64-bit hash; two keys of one hash count as equal.
class CandidateKeys {
 public:
  CandidateKeys(const TableIndexPlan& plan, const std::vector<TFieldInfo>& fields);

  bool Wanted() const { return !watched_.empty(); }
  // The record's keys; Field_bytes gives the stored bytes of a field by its position in the
  // field list.
  void AddRecord(const std::function<std::string_view(size_t)>& field_bytes);
  // Whether two records gave index `i` (a position in the plan) the same key.
  bool Duplicated(size_t i) const;
  // Whether a key of index `i` held text that the server may take for another text.
  bool Uncertain(size_t i) const;

 private:
  struct Watched {
    size_t index;
    std::unordered_set<uint64_t> seen;
    bool duplicated = false;
    bool uncertain = false;
  };
  const TableIndexPlan& plan_;
  const std::vector<TFieldInfo>& fields_;
  std::vector<Watched> watched_;
};

// How the index statements are written.
struct IndexStatementOptions {
  bool if_not_exists = false;  // "if not exists" in each (the script drops no table)
  // The table has no key column and its columns are "not null" unless a field may hold NULL:
  // the primary tag may become the primary key.
  bool primary_key_free = false;
  // The fields whose column became a Text or a Blob (TColumnChoice::text), which an index takes
  // only by a prefix: such a column is indexed by as many characters as its field holds.
  std::vector<bool> text_columns;
};

// The statements at the end of the script of T: one "alter table" line for each index, a comment
// line for each tag without one. A wanted unique key that `keys` found duplicated, or could not
// tell unique, is a plain index, and `messages` gets a line saying so. The primary tag becomes the
// primary key where `options` allow it, no "if not exists" is asked for, and none of its columns
// may hold NULL.
void WriteIndexStatements(TTextOutput& out, std::string_view table,
                          const std::vector<TFieldInfo>& fields, const TableIndexPlan& plan,
                          const CandidateKeys& keys, const IndexStatementOptions& options,
                          std::vector<std::string>* messages);

}  // namespace velmora
