// The rows of a table in bounded pieces: multi-row INSERT statements, none longer than a limit
// that lies well below every server's default packet size, committed in transactions that stay
// within a bound; and the lines of a dump in part files within the same bound, each of which the
// script loads with a statement (one transaction) of its own.
//
// A statement is the head ("insert into T values", or with a column list) on a line of its own,
// then one row a line, the rows separated by "," and the last one ended by ";"; it is counted
// with its line ends. A row too long to share a statement goes into one of its own, which is then
// longer than the limit, and fails the table when it passes kMaxServerStatement; a row larger
// than the bound gets a transaction (or a part) of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/field_list.h"
#include "converter/table_outputs.h"
#include "converter/text_output.h"

namespace velmora {

// The longest statement a server takes: its max_allowed_packet (16 MB by default, which a
// session cannot raise) less a byte. A dump is not bound by it.
constexpr uint64_t kMaxServerStatement = 16 * 1024 * 1024 - 1;

// Fails the table (raises) when an INSERT statement of `size` bytes, counted up to its ";", is
// longer than a server takes.
void CheckStatementSize(uint64_t size);

// What a server replicates of a row beyond the text velmora writes for it, at most: the binary
// form of each column that is not text (a number of one digit is 2 bytes of text and up to 30 of
// Decimal), the length of each text, the key column, and the row's own record in a write-set.
size_t RowOverhead(const std::vector<TFieldInfo>& fields);

// How much of a table one transaction may carry, as a write-set counts it: a row of a dump
// counts as its text and RowOverhead more; a row of an INSERT statement counts its text twice,
// as the server puts the statement's text into the write-set beside the rows (MariaDB's
// annotated row events). No bound when bytes is 0.
struct TTransactionBound {
  uint64_t bytes = 0;
  size_t row_overhead = 0;

  // Whether a row that counts weight, after used, goes into the next transaction.
  bool Full(uint64_t used, uint64_t weight) const {
    return bytes != 0 && used != 0 && used + weight > bytes;
  }
};

class TInsertBatches {
 public:
  // Statements of this size load faster than longer ones: a server holds the parsed values of
  // a whole statement until it ends, and those of a 1 MB statement no longer fit its caches.
  static constexpr size_t kMaxStatement = 128 * 1024;

  // head: the first line of each statement, without its line end. Between transactions
  // "commit;" stands on a line of its own; the last commit is the caller's.
  TInsertBatches(TTextOutput& out, std::string_view head, TTransactionBound bound = {},
                 size_t max_statement = kMaxStatement);
  // One row: its values between parentheses, with no line end.
  void Add(std::string_view row);
  // Ends the statement under way, if any.
  void Finish();

 private:
  TTextOutput& out_;
  std::string head_;  // with CR LF
  TTransactionBound bound_;
  size_t max_;
  size_t size_ = 0;           // of the statement under way, without its end; 0 when none is
  uint64_t transaction_ = 0;  // rows of the transaction under way, as the bound counts them
};

// The file of the given part (from 1) of the dump of table T: T.Dmp, then T.Dmp2, T.Dmp3 ...,
// names that no other table's output has.
std::string DumpPartName(std::string_view table, size_t part);

class TDumpParts {
 public:
  // Creates the first part, through outputs on out; raises when it cannot be created.
  TDumpParts(TTableOutputs& outputs, TTextOutput& out, std::string_view table,
             TTransactionBound bound);
  // One line of the dump, with its line end: into the part under way, or into a new one when
  // it would take that part past the bound (raises when the part cannot be created).
  void Add(std::string_view line);
  // Closes the last part.
  void Finish() { out_.Close(); }
  size_t Count() const { return count_; }

 private:
  void Open();

  TTableOutputs& outputs_;
  TTextOutput& out_;
  std::string table_;
  TTransactionBound bound_;
  size_t count_ = 0;
  uint64_t used_ = 0;  // of the part under way, as the bound counts it
};

}  // namespace velmora
