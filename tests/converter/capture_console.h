// A console for converter tests: keeps a screen of rows (what a user would see), the whole text
// written in order with the colour it was written in, and takes its keys from a string.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace velmora::testing {

// Text given to Write lands in rows_ at the cursor and in transcript_ in the order written, and
// also in red_text_ while the colour is 12. The constructor puts the object into the console slot
// and the destructor empties that slot, so an old console must be destroyed before its successor
// is made.
class CaptureConsole : public Console {
 public:
  explicit CaptureConsole(std::string keys = "") : keys_(keys.begin(), keys.end()) {
    SetConsole(this);
  }
  ~CaptureConsole() override { SetConsole(nullptr); }

  void ClearScreen() override {
    rows_.clear();
    column_ = row_ = 1;
  }
  void SetColor(uint8_t attr) override { color_ = attr; }
  void GotoXY(int column, int row) override {
    column_ = column;
    row_ = row;
  }
  int WhereY() override { return row_; }
  int WhereX() override { return column_; }
  void ClearToEndOfRow() override {
    std::string& r = Row(row_);
    // Columns count from 1: with the cursor at column 6 the first 5 cells stay. A row that ends
    // before the cursor is left as it is.
    if (r.size() >= static_cast<size_t>(column_)) r.resize(column_ - 1);
  }
  void Write(std::string_view text) override {
    transcript_ += text;
    for (char c : text) {
      if (color_ == 12) red_text_ += c;
      if (c == '\r') {
        column_ = 1;
      } else if (c == '\n') {
        ++row_;
      } else {
        std::string& r = Row(row_);
        // A cursor beyond the row's end fills the gap with blanks; cells that are not overwritten
        // keep their older text.
        if (r.size() < static_cast<size_t>(column_)) r.resize(column_, ' ');
        r[column_ - 1] = c;
        ++column_;
      }
    }
  }
  bool KeyPressed() override { return !keys_.empty(); }
  int ReadKey() override {
    if (keys_.empty()) return 0;
    // Where char is signed, a key such as 0xE4 would come out negative without the cast, not as
    // 228.
    int key = static_cast<unsigned char>(keys_.front());
    keys_.pop_front();
    return key;
  }
  bool InputEnded() override { return keys_.empty(); }
  void Delay(uint32_t ms) override { delays_.push_back(ms); }
  void Beep() override { ++beeps_; }
  void Flush() override {}
  void Restore() override {}

  // Row N of the screen (from 1), without trailing blanks.
  std::string RowText(int n) {
    std::string r = Row(n);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
  }
  const std::string& transcript() const { return transcript_; }
  const std::string& red_text() const { return red_text_; }
  int beeps() const { return beeps_; }
  const std::vector<uint32_t>& delays() const { return delays_; }
  size_t keys_left() const { return keys_.size(); }

 private:
  std::string& Row(int n) {
    // Rows are made when first touched, so RowText of an unwritten row is empty. N must be at
    // least 1.
    if (rows_.size() < static_cast<size_t>(n)) rows_.resize(n);
    return rows_[n - 1];
  }

  std::deque<char> keys_;
  std::vector<std::string> rows_;
  std::string transcript_;
  std::string red_text_;
  int column_ = 1;
  int row_ = 1;
  uint8_t color_ = 7;
  int beeps_ = 0;
  std::vector<uint32_t> delays_;
};

}  // namespace velmora::testing
