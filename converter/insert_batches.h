// The rows of a table gathered into multi-row INSERT statements, none longer than a limit that
// lies below every server's default packet size: "insert into T values" on a line of its own,
// then one row a line, the rows separated by "," and the last one ended by ";". A statement is
// counted with its line ends. A row too long to share a statement goes into one of its own,
// which is then longer than the limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/text_output.h"

namespace velmora {

class TInsertBatches {
 public:
  static constexpr size_t kMaxStatement = 1024 * 1024;

  TInsertBatches(TTextOutput& out, std::string_view table, size_t max_statement = kMaxStatement);
  // One row: its values between parentheses, with no line end.
  void Add(std::string_view row);
  // Ends the statement under way, if any.
  void Finish();

 private:
  TTextOutput& out_;
  std::string head_;  // "insert into T values" and CR LF
  size_t max_;
  size_t size_ = 0;  // of the statement under way, without its end; 0 when none is
};

}  // namespace velmora
