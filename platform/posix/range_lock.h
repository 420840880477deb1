// Byte-range locks that belong to an open file, as on Windows and OS/2: Linux open-file-
// description locks (F_OFD_SETLK), so two opens of one file conflict even within one process
// and a lock is released by the last close of its descriptor or the end of its process. A lock is
// exclusive (F_WRLCK); on a file open for reading only it is a read lock (F_RDLCK), the only
// kind such a descriptor may take. An empty range locks nothing and succeeds.
#pragma once

#include <cstdint>

namespace velmora {

// 0, reLockViolation (33) when a conflicting lock was held for the whole of `wait_ms` (0: one
// try), or the run-time number of another failure.
int LockFileRange(int fd, uint64_t offset, uint64_t length, uint32_t wait_ms);
int UnlockFileRange(int fd, uint64_t offset, uint64_t length);

}  // namespace velmora
