// A Console for tests, in force from its construction until its destruction (unless another
// one was put in force meanwhile). Its keys come from a given string: once they are used up
// InputEnded is true and ReadKey returns 0 at once. Delay and Beep only note the call. What was
// written can be read back as the plain-line output of the real console for output that is no
// terminal (platform/plain_screen.h), as every byte in the order written, by colour, and as the
// rows of the screen a user would see.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/plain_screen.h"

namespace velmora::testing {

class TestConsole : public Console {
 public:
  explicit TestConsole(std::string keys = "");
  ~TestConsole() override;
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  // The lines handed out so far, each ended by CR LF. Text() flushes first, so that the row
  // the cursor stands on is included.
  const std::string& output() const { return output_; }
  std::string Text();
  // Every byte written, in order.
  const std::string& transcript() const { return transcript_; }
  // The text written, in runs of one colour each (consecutive writes in one colour are joined).
  struct Piece {
    uint8_t color;
    std::string text;
  };
  const std::vector<Piece>& writes() const { return writes_; }
  // The text written in Color, in order.
  std::string Written(uint8_t color) const;
  // Row N of the screen (from 1), without trailing blanks.
  std::string RowText(int row) const;

  size_t keys_left() const { return keys_.size() - next_key_; }
  int beeps() const { return beeps_; }
  const std::vector<uint32_t>& delays() const { return delays_; }
  int restores() const { return restores_; }

  void ClearScreen() override;
  void SetColor(uint8_t attr) override { color_ = attr; }
  void GotoXY(int column, int row) override { screen_.GotoXY(column, row); }
  int WhereY() override { return screen_.WhereY(); }
  int WhereX() override { return screen_.WhereX(); }
  void ClearToEndOfRow() override;
  void Write(std::string_view text) override;
  bool KeyPressed() override { return next_key_ < keys_.size(); }
  int ReadKey() override;
  bool InputEnded() override { return next_key_ >= keys_.size(); }
  void Delay(uint32_t ms) override { delays_.push_back(ms); }
  void Beep() override { ++beeps_; }
  void Flush() override { screen_.Flush(); }
  void Restore() override { ++restores_; }

 private:
  std::string& Row(int row);

  std::string output_;
  PlainScreen screen_;
  std::vector<std::string> rows_;  // the screen, row 1 first
  std::string transcript_;
  std::vector<Piece> writes_;
  std::string keys_;
  size_t next_key_ = 0;
  int beeps_ = 0;
  std::vector<uint32_t> delays_;
  uint8_t color_ = 7;
  int restores_ = 0;
};

}  // namespace velmora::testing
