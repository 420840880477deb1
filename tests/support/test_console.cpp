/*
 * Installs itself as the console, answers key reads from a script and records output as a plain
 * transcript, as runs of one color and as screen rows. The cursor is kept by screen_, which also
 * produces the text for output_. The row copy therefore has to be updated before screen_ moves the
 * cursor.
 */
#include "tests/support/test_console.h"

#include <utility>

namespace velmora::testing {

TestConsole::TestConsole(std::string keys)
    : screen_([this](std::string_view line) { output_ += line; }), keys_(std::move(keys)) {
  SetConsole(this);
}

TestConsole::~TestConsole() {
  // A console installed since then stays in force.
  if (CurrentConsole() == this) SetConsole(nullptr);
}

std::string TestConsole::Text() {
  // Brings text still held in screen_ into output_ before it is returned.
  screen_.Flush();
  return output_;
}

std::string TestConsole::Written(uint8_t color) const {
  std::string text;
  for (const Piece& piece : writes_) {
    if (piece.color == color) text += piece.text;
  }
  return text;
}

std::string TestConsole::RowText(int row) const {
  if (row < 1 || static_cast<size_t>(row) > rows_.size()) return "";
  std::string text = rows_[row - 1];
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string& TestConsole::Row(int row) {
  if (rows_.size() < static_cast<size_t>(row)) rows_.resize(row);
  return rows_[row - 1];
}

void TestConsole::ClearScreen() {
  rows_.clear();
  screen_.ClearScreen();
}

void TestConsole::ClearToEndOfRow() {
  std::string& text = Row(screen_.WhereY());
  const size_t column = static_cast<size_t>(screen_.WhereX());
  // Columns count from 1: at column 5 the first 4 characters stay.
  if (text.size() >= column) text.resize(column - 1);
  screen_.ClearToEndOfRow();
}

void TestConsole::Write(std::string_view text) {
  transcript_ += text;
  // Consecutive writes in one color join into one piece.
  if (!writes_.empty() && writes_.back().color == color_) {
    writes_.back().text += text;
  } else {
    writes_.push_back({color_, std::string(text)});
  }
  // Read before screen_.Write below advances the cursor over the same text.
  int column = screen_.WhereX();
  int row = screen_.WhereY();
  for (char c : text) {
    if (c == '\r') {
      column = 1;
    } else if (c == '\n') {
      // A line feed keeps the column; only a carriage return goes back to column 1.
      ++row;
    } else {
      std::string& line = Row(row);
      // Blanks fill the gap when the cursor stands beyond the row's text.
      if (line.size() < static_cast<size_t>(column)) line.resize(column, ' ');
      line[column - 1] = c;
      ++column;
    }
  }
  screen_.Write(text);
}

int TestConsole::ReadKey() {
  if (next_key_ >= keys_.size()) return 0;
  // The cast keeps bytes from 128 up positive; 0 above means the script is used up.
  return static_cast<unsigned char>(keys_[next_key_++]);
}

}  // namespace velmora::testing
