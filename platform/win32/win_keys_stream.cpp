// Keys from a standard input that is no console: its bytes, read one at a time.
#include "platform/win32/win_keys.h"

namespace velmora::win32 {

namespace {

class StreamKeys : public KeySource {
 public:
  explicit StreamKeys(HANDLE in) : in_(in), pipe_(GetFileType(in) == FILE_TYPE_PIPE) {
    if (in_ == INVALID_HANDLE_VALUE || in_ == nullptr) ended_ = true;
  }

  bool Pressed() override {
    if (have_ || ended_) return have_;
    if (pipe_) {
      // A pipe is asked how much it holds, so that an empty one does not block.
      DWORD avail = 0;
      if (PeekNamedPipe(in_, nullptr, 0, nullptr, &avail, nullptr)) {
        if (avail == 0) return false;
      } else if (DWORD e = GetLastError(); e == ERROR_BROKEN_PIPE || e == ERROR_NO_DATA) {
        ended_ = true;  // the writer closed its end
        return false;
      } else {
        pipe_ = false;  // a pipe that cannot be asked (wine's) is read like a file
      }
    }
    Fill();
    return have_;
  }

  int Read() override {
    if (!have_ && !ended_) Fill();
    if (!have_) return 0;
    have_ = false;
    return byte_;
  }

  bool Ended() override {
    if (!have_ && !ended_ && !pipe_) Fill();
    if (!have_ && !ended_ && pipe_) Pressed();
    return ended_ && !have_;
  }

 private:
  // Reads one byte, waiting for it on a pipe; end of input or a failure ends the keys.
  void Fill() {
    unsigned char c = 0;
    DWORD n = 0;
    if (!ReadFile(in_, &c, 1, &n, nullptr) || n == 0) {
      ended_ = true;
      return;
    }
    byte_ = c;
    have_ = true;
  }

  HANDLE in_;
  bool pipe_;
  bool ended_ = false;
  bool have_ = false;
  unsigned char byte_ = 0;
};

}  // namespace

std::unique_ptr<KeySource> MakeKeySource(HANDLE in) {
  DWORD mode = 0;
  if (in != INVALID_HANDLE_VALUE && in != nullptr && GetConsoleMode(in, &mode)) {
    return MakeConsoleKeys(in);
  }
  return std::make_unique<StreamKeys>(in);
}

}  // namespace velmora::win32
