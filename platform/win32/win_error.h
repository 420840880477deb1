// Windows error numbers as run-time error numbers. The run-time numbers of this system are the
// Windows ones (2 file not found, 3 path not found, 5 access denied, 32 sharing violation,
// 33 lock violation ...), so most pass through unchanged; the mapping only makes sure that a
// failure never reads as success and that a stale handle reads as "file not open".
#pragma once

#include <cstdint>

namespace velmora::win32 {

// The run-time number for Windows error `code` (as GetLastError returns it); never 0.
int32_t RunErrorFromWin(uint32_t code);
// RunErrorFromWin of GetLastError().
int32_t LastRunError();

}  // namespace velmora::win32
