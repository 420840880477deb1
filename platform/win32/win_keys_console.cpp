// Keys from a console input handle, read as key-down events.
#include "platform/win32/win_keys.h"

namespace velmora::win32 {

namespace {

bool IsModifier(WORD vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

bool IsKey(const INPUT_RECORD& r) {
  return r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown &&
         !IsModifier(r.Event.KeyEvent.wVirtualKeyCode);
}

class ConsoleKeys : public KeySource {
 public:
  explicit ConsoleKeys(HANDLE in) : in_(in) {}

  bool Pressed() override {
    if (pending_scan_ >= 0) return true;
    // Events that are no key press are taken off the queue so they cannot hide one behind them.
    for (;;) {
      INPUT_RECORD r;
      DWORD n = 0;
      if (!PeekConsoleInputA(in_, &r, 1, &n) || n == 0) return false;
      if (IsKey(r)) return true;
      ReadConsoleInputA(in_, &r, 1, &n);
    }
  }

  int Read() override {
    if (pending_scan_ >= 0) {
      int scan = pending_scan_;
      pending_scan_ = -1;
      return scan;
    }
    for (;;) {
      INPUT_RECORD r;
      DWORD n = 0;
      if (!ReadConsoleInputA(in_, &r, 1, &n)) return 0;
      if (n == 0 || !IsKey(r)) continue;
      unsigned char c = static_cast<unsigned char>(r.Event.KeyEvent.uChar.AsciiChar);
      if (c != 0) return c;
      pending_scan_ = r.Event.KeyEvent.wVirtualScanCode & 0xFF;
      return 0;
    }
  }

  bool Ended() override { return false; }

 private:
  HANDLE in_;
  int pending_scan_ = -1;  // the second half of an extended key
};

}  // namespace

std::unique_ptr<KeySource> MakeConsoleKeys(HANDLE in) {
  return std::make_unique<ConsoleKeys>(in);
}

}  // namespace velmora::win32
