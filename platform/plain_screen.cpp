/*
 * Write cuts its text at CR and LF, PutRun edits the cursor's row, and LeaveRow alone calls the
 * sink. Each change of row runs LeaveRow first, while current_ still means the old row. After that
 * row_ changes or rows_ is emptied, and current_ must become nullptr so that Current looks the row
 * up again.
 */
#include "platform/plain_screen.h"

#include <algorithm>
#include <cstring>

namespace velmora {

PlainScreen::Row& PlainScreen::Current() {
  if (!current_) current_ = &rows_[row_];
  return *current_;
}

void PlainScreen::LeaveRow() {
  Row& row = Current();
  std::string_view text = row.text;
  size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  // Text overwritten with blanks also differs from what was handed out, so it gives an empty line.
  if (text != row.written) {
    row.written.assign(text);
    std::string line(text);
    line += "\r\n";
    sink_(line);
  }
}

void PlainScreen::ClearScreen() {
  LeaveRow();
  rows_.clear();
  current_ = nullptr;
  column_ = 1;
  row_ = 1;
}

void PlainScreen::GotoXY(int column, int row) {
  if (column < 1) column = 1;
  if (row < 1) row = 1;
  if (row != row_) {
    LeaveRow();
    row_ = row;
    current_ = nullptr;
  }
  column_ = column;
}

void PlainScreen::ClearToEndOfRow() {
  Row& row = Current();
  size_t keep = static_cast<size_t>(column_ - 1);
  // Removing only blanks keeps written, as the visible text is unchanged and must not go out
  // twice.
  if (row.text.size() > keep && row.text.find_first_not_of(' ', keep) != std::string::npos) {
    row.written.clear();
  }
  if (row.text.size() > keep) row.text.resize(keep);
}

namespace {

// The place of the first CR or LF of `text`, or its size.
size_t LineBreakAt(std::string_view text) {
  return std::min(text.find_first_of("\r\n"), text.size());
}

}  // namespace

void PlainScreen::Write(std::string_view text) {
  while (!text.empty()) {
    const size_t stop = LineBreakAt(text);
    if (stop == text.size()) return PutRun(text);
    PutRun(text.substr(0, stop));
    if (text[stop] == '\r') {
      column_ = 1;
    } else {
      LeaveRow();
      ++row_;
      current_ = nullptr;
    }
    text.remove_prefix(stop + 1);
  }
}

void PlainScreen::PutRun(std::string_view run) {
  if (run.empty()) return;
  Row& row = Current();
  const size_t at = static_cast<size_t>(column_ - 1);
  // Fills the gap up to the cursor: "ab" with the cursor at column 5 becomes four characters
  // before the run lands.
  if (row.text.size() < at) row.text.resize(at, ' ');
  if (row.text.size() < at + run.size()) row.text.resize(at + run.size());
  std::memcpy(row.text.data() + at, run.data(), run.size());
  column_ += static_cast<int>(run.size());
}

void PlainScreen::Flush() {
  LeaveRow();
}

}  // namespace velmora
