// Where the Windows console takes its keys from. A console input handle gives key presses
// (KeyPressed/ReadKey as in the console contract; an extended key reads as 0 followed by its
// scan code; Shift, Ctrl and the like alone are no key). Any other standard input (a file, a
// pipe, none) gives its bytes as keys, and Ended says once that no byte can come any more.
#pragma once

#include <memory>

#include "platform/win32/win_api.h"

namespace velmora::win32 {

class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual bool Pressed() = 0;
  // Waits for a key if none is waiting; 0 once the input has ended.
  virtual int Read() = 0;
  virtual bool Ended() = 0;
};

// The key source for standard input handle `in`: console keys when `in` is a console, else bytes.
std::unique_ptr<KeySource> MakeKeySource(HANDLE in);
// Key presses of console input handle `in`.
std::unique_ptr<KeySource> MakeConsoleKeys(HANDLE in);

}  // namespace velmora::win32
