// The two consoles of the Windows build. WinConsole draws on a console screen buffer through
// the console API; positions are relative to the visible window, colours are the buffer's text
// attributes, and Restore puts back the attribute of the start. PlainConsole serves an output
// that is no console (GetConsoleMode fails): a PlainScreen whose lines go to the output handle
// with WriteFile, nothing but the lines themselves. Both take their keys from a KeySource.
#pragma once

#include <memory>

#include "platform/console.h"
#include "platform/plain_screen.h"
#include "platform/win32/win_api.h"
#include "platform/win32/win_keys.h"

namespace velmora::win32 {

class WinConsole : public Console {
 public:
  WinConsole(HANDLE out, std::unique_ptr<KeySource> keys);

  void ClearScreen() override;
  void SetColor(uint8_t attr) override;
  void GotoXY(int column, int row) override;
  int WhereY() override;
  int WhereX() override;
  void ClearToEndOfRow() override;
  void Write(std::string_view text) override;
  bool KeyPressed() override { return keys_->Pressed(); }
  int ReadKey() override { return keys_->Read(); }
  bool InputEnded() override { return keys_->Ended(); }
  void Delay(uint32_t ms) override { Sleep(ms); }
  void Beep() override;
  void Flush() override {}
  void Restore() override;

 private:
  CONSOLE_SCREEN_BUFFER_INFO Info();

  HANDLE out_;
  std::unique_ptr<KeySource> keys_;
  WORD start_attr_ = 7;
};

class PlainConsole : public Console {
 public:
  PlainConsole(HANDLE out, std::unique_ptr<KeySource> keys);
  ~PlainConsole() override { screen_.Flush(); }

  void ClearScreen() override { screen_.ClearScreen(); }
  void SetColor(uint8_t) override {}
  void GotoXY(int column, int row) override { screen_.GotoXY(column, row); }
  int WhereY() override { return screen_.WhereY(); }
  int WhereX() override { return screen_.WhereX(); }
  void ClearToEndOfRow() override { screen_.ClearToEndOfRow(); }
  void Write(std::string_view text) override { screen_.Write(text); }
  bool KeyPressed() override { return keys_->Pressed(); }
  int ReadKey() override { return keys_->Read(); }
  bool InputEnded() override { return keys_->Ended(); }
  void Delay(uint32_t ms) override { Sleep(ms); }
  void Beep() override;
  void Flush() override { screen_.Flush(); }
  void Restore() override { screen_.Flush(); }

 private:
  std::unique_ptr<KeySource> keys_;
  PlainScreen screen_;
};

}  // namespace velmora::win32
