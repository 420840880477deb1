// The console of a POSIX process. When the output descriptor is a terminal (and TERM is not "dumb")
// the screen is drawn with ANSI sequences from a screen model, at most about 30 times a second and
// whenever the program waits, flushes or ends; otherwise only plain lines are written (see
// PlainScreen) and never an escape sequence. Once a caller asks WantsRedraw, the terminal is drawn
// by time only when it was last told that a frame is due (and still whenever the program waits,
// flushes or ends), so that what it draws is what that caller brought up to date; moving the cursor
// alone never draws. NO_COLOR set to a text that is not empty draws without colours. When the input
// descriptor is a terminal it is put in key mode for as long as the program runs (see
// terminal_state.h); otherwise its bytes are the keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/console.h"
#include "platform/plain_screen.h"
#include "platform/posix/ansi_screen.h"
#include "platform/posix/key_reader.h"

namespace velmora {

// How a terminal is drawn, from the values of TERM and NO_COLOR (nullptr when not set): a dumb
// terminal gets the plain lines, a terminal under NO_COLOR no colours.
struct TerminalDrawing {
  bool screen = true;
  bool colors = true;
};
TerminalDrawing ChooseTerminalDrawing(const char* term, const char* no_color);

class PosixConsole final : public Console {
 public:
  PosixConsole(int in_fd, int out_fd);

  void ClearScreen() override;
  void SetColor(uint8_t attr) override;
  void GotoXY(int column, int row) override;
  int WhereY() override;
  int WhereX() override;
  void ClearToEndOfRow() override;
  void Write(std::string_view text) override;
  bool KeyPressed() override;
  int ReadKey() override;
  bool InputEnded() override;
  void Delay(uint32_t ms) override;
  void Beep() override;
  bool WantsRedraw() override;
  void Flush() override;
  void Restore() override;

  bool DrawsOnTerminal() const { return screen_ != nullptr; }

 private:
  void MaybeDraw();
  void DrawNow();
  void Put(std::string_view bytes);

  int out_fd_;
  std::unique_ptr<AnsiScreen> screen_;  // set when the output is a terminal
  PlainScreen plain_;
  KeyReader keys_;
  int in_fd_;
  bool input_is_terminal_;  // the bell of plain-line output rings there then
  int64_t last_draw_ms_ = 0;
  int64_t last_refresh_ms_ = 0;  // without a terminal: when WantsRedraw last said true
  bool polled_ = false;          // a caller asks WantsRedraw
  bool frame_due_ = false;       // the answer it was given, until the next draw
  bool line_ended_ = false;
};

}  // namespace velmora
