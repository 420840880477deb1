// A screen of rows and columns that writes plain lines instead of drawing: the console's model
// for output that is no terminal (a file, a pipe, a test's string). Usable by every target.
//
// Rows and columns count from 1 and have no limit; text never wraps. Each row keeps its text and
// the text last handed to the sink for it. When the cursor leaves a row (GotoXY to another row,
// or an LF) and the row's text, trailing blanks removed, differs from what was last handed out
// for that row, the text plus CR LF goes to the sink. Flush hands out the cursor's row the same
// way. Clearing text (ClearScreen, or ClearToEndOfRow removing characters) makes the row new, so
// the same text written again after a clear is handed out again; text merely overwritten with
// the same characters is not. Rows that never held text produce no line.
//
// So a progress line rewritten a million times costs no output: it is handed out once, when the
// cursor moves on or at the end. Every call is cheap (no system call); the sink is called once
// per line handed out and receives the line with its CR LF.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace velmora {

class PlainScreen {
 public:
  using Sink = std::function<void(std::string_view line)>;
  explicit PlainScreen(Sink sink) : sink_(std::move(sink)) {}

  void ClearScreen();  // hands out the cursor's row, then every row is empty; cursor to 1,1
  void GotoXY(int column, int row);  // values below 1 count as 1
  int WhereX() const { return column_; }
  int WhereY() const { return row_; }
  void ClearToEndOfRow();
  // CR returns to column 1, LF goes to the next row (keeping the column); every other byte is
  // put at the cursor, which moves one column on.
  void Write(std::string_view text);
  void Flush();  // hands out the cursor's row if it changed

 private:
  struct Row {
    std::string text;     // may hold trailing blanks
    std::string written;  // what was last handed out, trailing blanks removed
  };
  Row& Current();
  void LeaveRow();
  void PutRun(std::string_view run);  // text without CR and LF, put at the cursor

  Sink sink_;
  std::map<int, Row> rows_;
  Row* current_ = nullptr;  // the cursor's row, looked up once per row change
  int column_ = 1;
  int row_ = 1;
};

}  // namespace velmora
