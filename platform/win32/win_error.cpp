#include "platform/win32/win_error.h"

#include "platform/runtime.h"
#include "platform/win32/win_api.h"

namespace velmora::win32 {

int32_t RunErrorFromWin(uint32_t code) {
  switch (code) {
    case ERROR_SUCCESS:
      // A call that failed without saying why is still a failure.
      return reAccessDenied;
    case ERROR_INVALID_HANDLE:
      return reFileNotOpen;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return reDiskFull;
    default:
      // Numbers beyond 31 bits do not occur for Win32 errors; keep the value positive.
      return static_cast<int32_t>(code & 0x7FFFFFFF);
  }
}

int32_t LastRunError() {
  return RunErrorFromWin(GetLastError());
}

}  // namespace velmora::win32
