// A Console for tests: its output is the plain-line output of the real console (see
// platform/plain_screen.h) collected in a string, and its keys come from a given string. Once
// the keys are used up InputEnded is true and ReadKey returns 0 at once; Delay does not sleep.
// Install it with SetConsole(&console) and SetConsole(nullptr) afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/plain_screen.h"

namespace velmora::testing {

class TestConsole final : public Console {
 public:
  explicit TestConsole(std::string keys = "");

  // The lines handed out so far, each ended by CR LF. Text() flushes first, so that the row
  // the cursor stands on is included.
  const std::string& output() const { return output_; }
  std::string Text();
  // The text written, in runs of one colour each (consecutive writes in one colour are joined).
  struct Piece {
    uint8_t color;
    std::string text;
  };
  const std::vector<Piece>& writes() const { return writes_; }

  void SetKeys(std::string keys);
  int beeps() const { return beeps_; }
  uint64_t delayed_ms() const { return delayed_ms_; }
  uint8_t color() const { return color_; }
  int restores() const { return restores_; }

  void ClearScreen() override { screen_.ClearScreen(); }
  void SetColor(uint8_t attr) override { color_ = attr; }
  void GotoXY(int column, int row) override { screen_.GotoXY(column, row); }
  int WhereY() override { return screen_.WhereY(); }
  int WhereX() override { return screen_.WhereX(); }
  void ClearToEndOfRow() override { screen_.ClearToEndOfRow(); }
  void Write(std::string_view text) override;
  bool KeyPressed() override { return next_key_ < keys_.size(); }
  int ReadKey() override;
  bool InputEnded() override { return next_key_ >= keys_.size(); }
  void Delay(uint32_t ms) override { delayed_ms_ += ms; }
  void Beep() override { ++beeps_; }
  void Flush() override { screen_.Flush(); }
  void Restore() override { ++restores_; }

 private:
  std::string output_;
  PlainScreen screen_;
  std::vector<Piece> writes_;
  std::string keys_;
  size_t next_key_ = 0;
  int beeps_ = 0;
  uint64_t delayed_ms_ = 0;
  uint8_t color_ = 7;
  int restores_ = 0;
};

}  // namespace velmora::testing
