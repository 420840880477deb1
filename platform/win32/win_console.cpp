// WinConsole: the console screen buffer, the choice of the default console, and the program's
// standard output.
#include "platform/win32/win_console.h"

#include <algorithm>

#include "platform/runtime.h"
#include "platform/win32/win_error.h"

namespace velmora::win32 {

// Sends screen output to a console buffer or a plain output handle and writes the program's byte
// output apart from both. DefaultConsole picks the class once, from whether the handle answers
// GetConsoleMode, and hands it the keys. WinConsole keeps no cursor or window state: its position
// and clearing methods ask Info() anew, so they follow a window that was scrolled or resized. The
// attribute read at construction is the one ClearScreen fills with and Restore sets again.
WinConsole::WinConsole(HANDLE out, std::unique_ptr<KeySource> keys)
    : out_(out), keys_(std::move(keys)) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out_, &info)) start_attr_ = info.wAttributes;
}

CONSOLE_SCREEN_BUFFER_INFO WinConsole::Info() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // On failure the zeroed cursor and an 80 by 25 window stand in, so WhereX and WhereY give 1 and
  // no caller has to check.
  if (!GetConsoleScreenBufferInfo(out_, &info)) {
    info.dwSize = {80, 25};
    info.srWindow = {0, 0, 79, 24};
    info.wAttributes = start_attr_;
  }
  return info;
}

void WinConsole::ClearScreen() {
  CONSOLE_SCREEN_BUFFER_INFO info = Info();
  const SHORT top = info.srWindow.Top;
  const DWORD rows = static_cast<DWORD>(info.srWindow.Bottom - top + 1);
  // Whole buffer rows are cleared, not just the visible columns: a window on rows 10 to 34 of an
  // 80-column buffer gives 25 * 80 = 2000 cells. Rows above the window keep their text.
  const DWORD cells = rows * static_cast<DWORD>(info.dwSize.X);
  const COORD origin = {0, top};
  DWORD done = 0;
  FillConsoleOutputCharacterA(out_, ' ', cells, origin, &done);
  FillConsoleOutputAttribute(out_, start_attr_, cells, origin, &done);
  SetConsoleCursorPosition(out_, {info.srWindow.Left, top});
}

void WinConsole::SetColor(uint8_t attr) {
  SetConsoleTextAttribute(out_, attr);
}

void WinConsole::GotoXY(int column, int row) {
  CONSOLE_SCREEN_BUFFER_INFO info = Info();
  // Positions count from 1 inside the window: with Left 0 and Top 100, GotoXY(5, 3) goes to buffer
  // cell (4, 102). Values below 1 count as 1.
  int x = info.srWindow.Left + (column < 1 ? 1 : column) - 1;
  int y = info.srWindow.Top + (row < 1 ? 1 : row) - 1;
  // The limit is the buffer, not the window, because SetConsoleCursorPosition refuses a cell
  // outside the buffer.
  if (x >= info.dwSize.X) x = info.dwSize.X - 1;
  if (y >= info.dwSize.Y) y = info.dwSize.Y - 1;
  SetConsoleCursorPosition(out_, {static_cast<SHORT>(x), static_cast<SHORT>(y)});
}

int WinConsole::WhereX() {
  CONSOLE_SCREEN_BUFFER_INFO info = Info();
  return info.dwCursorPosition.X - info.srWindow.Left + 1;
}

int WinConsole::WhereY() {
  CONSOLE_SCREEN_BUFFER_INFO info = Info();
  return info.dwCursorPosition.Y - info.srWindow.Top + 1;
}

void WinConsole::ClearToEndOfRow() {
  CONSOLE_SCREEN_BUFFER_INFO info = Info();
  // Both ends count: cursor at 70 and right edge at 79 give 10 cells. The result is zero or less
  // when the cursor stands right of the window.
  const int cells = info.srWindow.Right - info.dwCursorPosition.X + 1;
  if (cells <= 0) return;
  DWORD done = 0;
  FillConsoleOutputCharacterA(out_, ' ', static_cast<DWORD>(cells), info.dwCursorPosition, &done);
  FillConsoleOutputAttribute(out_, info.wAttributes, static_cast<DWORD>(cells),
                             info.dwCursorPosition, &done);
}

void WinConsole::Write(std::string_view text) {
  while (!text.empty()) {
    DWORD n = 0;
    DWORD chunk = text.size() > 0x4000 ? 0x4000 : static_cast<DWORD>(text.size());
    // A call may take only part of the chunk, so the loop advances by n; stopping at n == 0 keeps
    // it from running forever.
    if (!WriteConsoleA(out_, text.data(), chunk, &n, nullptr) || n == 0) return;
    text.remove_prefix(n);
  }
}

void WinConsole::Beep() {
  MessageBeep(0xFFFFFFFF);
}

void WinConsole::Restore() {
  SetConsoleTextAttribute(out_, start_attr_);
}

PlainConsole::PlainConsole(HANDLE out, std::unique_ptr<KeySource> keys)
    : keys_(std::move(keys)), screen_([out](std::string_view line) {
        while (!line.empty()) {
          DWORD n = 0;
          if (!WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &n, nullptr) ||
              n == 0) {
            return;
          }
          line.remove_prefix(n);
        }
      }) {}

void PlainConsole::Beep() {
  MessageBeep(0xFFFFFFFF);
}

}  // namespace velmora::win32

namespace velmora {

namespace {
// Read only while DefaultConsole builds the console, so it must be set before the first call
// there.
bool g_on_standard_error = false;
}

void PutConsoleOnStandardError() {
  g_on_standard_error = true;
}

int WriteStandardOutput(std::string_view bytes) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD n = 0;
    // WriteFile takes a 32-bit count, so larger output goes out in pieces of at most 1 GiB.
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(out, bytes.data(), chunk, &n, nullptr)) return win32::LastRunError();
    // Success with no byte written would repeat endlessly; it is reported as a full disk.
    if (n == 0) return reDiskFull;
    bytes.remove_prefix(n);
  }
  return 0;
}

Console* DefaultConsole() {
  // Built on the first call and owned here; callers must not delete the pointer. Its destruction
  // at normal exit flushes a PlainConsole.
  static std::unique_ptr<Console> console = [] {
    HANDLE out = GetStdHandle(g_on_standard_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    std::unique_ptr<win32::KeySource> keys = win32::MakeKeySource(GetStdHandle(STD_INPUT_HANDLE));
    DWORD mode = 0;
    std::unique_ptr<Console> c;
    if (out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleMode(out, &mode)) {
      c = std::make_unique<win32::WinConsole>(out, std::move(keys));
    } else {
      c = std::make_unique<win32::PlainConsole>(out, std::move(keys));
    }
    return c;
  }();
  return console.get();
}

}  // namespace velmora
