// The rows of a table gathered into multi-row INSERT statements, none longer than a limit that
// lies well below every server's default packet size: the head ("insert into T values", or with
// a column list) on a line of its own, then one row a line, the rows separated by "," and the
// last one ended by ";". A statement is counted with its line ends. A row too long to share a
// statement goes into one of its own, which is then longer than the limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/text_output.h"

namespace velmora {

class TInsertBatches {
 public:
  // Statements of this size load faster than longer ones: a server holds the parsed values of
  // a whole statement until it ends, and those of a 1 MB statement no longer fit its caches.
  static constexpr size_t kMaxStatement = 128 * 1024;

  // head: the first line of each statement, without its line end.
  TInsertBatches(TTextOutput& out, std::string_view head, size_t max_statement = kMaxStatement);
  // One row: its values between parentheses, with no line end.
  void Add(std::string_view row);
  // Ends the statement under way, if any.
  void Finish();

 private:
  TTextOutput& out_;
  std::string head_;  // with CR LF
  size_t max_;
  size_t size_ = 0;  // of the statement under way, without its end; 0 when none is
};

}  // namespace velmora
