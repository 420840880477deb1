// The table of open files: small FileHandle numbers (from 1) for the Windows HANDLEs of the
// files that WinEnv opened. The table owns nothing; WinEnv closes a HANDLE before it releases
// its number. Numbers of closed files are reused.
#pragma once

#include <vector>

#include "platform/env.h"
#include "platform/win32/win_api.h"

namespace velmora::win32 {

class HandleTable {
 public:
  // A new number for `h`.
  FileHandle Add(HANDLE h);
  // The HANDLE of number `f`, or INVALID_HANDLE_VALUE when `f` is not open.
  HANDLE Get(FileHandle f) const;
  // Forgets number `f`; returns its HANDLE, or INVALID_HANDLE_VALUE when `f` was not open.
  HANDLE Remove(FileHandle f);

 private:
  std::vector<HANDLE> slots_;  // slot i holds number i + 1
};

}  // namespace velmora::win32
