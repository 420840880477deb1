/*
 * Streams rows straight to the output, keeping just a byte count, so Finish must follow the last
 * Add to end its statement.
 */
#include "converter/insert_batches.h"

namespace velmora {

namespace {
constexpr std::string_view kNextRow = ",\r\n";
constexpr std::string_view kEnd = ";\r\n";
}  // namespace

TInsertBatches::TInsertBatches(TTextOutput& out, std::string_view head, size_t max_statement)
    : out_(out), head_(std::string(head) + "\r\n"), max_(max_statement) {}

void TInsertBatches::Add(std::string_view row) {
  // Room for kEnd is tested here because size_ leaves it out.
  if (size_ > 0 && size_ + kNextRow.size() + row.size() + kEnd.size() <= max_) {
    out_.Write(kNextRow);
    size_ += kNextRow.size();
  } else {
    Finish();
    out_.Write(head_);
    // Above 0 even for an empty head, thanks to its CR LF.
    size_ = head_.size();
  }
  out_.Write(row);
  size_ += row.size();
}

void TInsertBatches::Finish() {
  if (size_ == 0) return;
  out_.Write(kEnd);
  size_ = 0;
}

}  // namespace velmora
