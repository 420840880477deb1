// The one translation of POSIX errno values into run-time error numbers, and the message text of
// those numbers.
//
//   ENOENT -> 2; ENOTDIR, ENAMETOOLONG, ELOOP -> 3; EMFILE, ENFILE -> 4;
//   EACCES, EPERM, EISDIR, ETXTBSY, ENOTEMPTY, EBUSY -> 5; EBADF -> 6; ENOMEM -> 8;
//   EXDEV -> 17 (not the same device); EROFS -> 19 (read-only file system);
//   ENOSPC, EDQUOT, EFBIG -> 39 (disk full);
//   EEXIST -> 80; EINVAL, EOVERFLOW -> 87; EIO -> 100 when reading, 101 when writing, else 5;
//   ENOLCK (a file system without region locks) -> 1.
//   A lock request that meets a conflicting lock (EAGAIN, EACCES) -> 33; see range_lock.h.
//   Any other errno E -> kErrnoBase + E, so that no failure is lost or mistaken for another;
//   its message is the system's text for E.
#pragma once

#include <string>

namespace velmora {

constexpr int kErrnoBase = 10000;

enum class IoKind { kOther, kRead, kWrite };

int RunErrorFromErrno(int err, IoKind kind = IoKind::kOther);

// The message text for a run-time error number of this platform.
std::string RunErrorMessage(int code);

}  // namespace velmora
