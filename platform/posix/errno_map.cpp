/*
 * Turns errno values into run-time error numbers and those numbers into text, without keeping
 * state. Several errno values share one number, so the message can't tell them apart: EPERM and
 * EBUSY both read "Access denied". An errno without a case of its own travels as kErrnoBase plus
 * its value, and RunErrorMessage subtracts the base again.
 */
#include "platform/posix/errno_map.h"

#include <cerrno>
#include <cstring>

#include "platform/runtime.h"

namespace velmora {

// Never yields reLockViolation: EACCES becomes reAccessDenied here and EAGAIN takes the default
// branch, so a caller that locks must recognise a conflict before it asks for this translation.
int RunErrorFromErrno(int err, IoKind kind) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return reFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return rePathNotFound;
    case EMFILE:
    case ENFILE:
      return reTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case ENOTEMPTY:
    case EBUSY:
      return reAccessDenied;
    case ENOLCK:
      return reInvalidFunction;
    case EBADF:
      return reInvalidHandle;
    case ENOMEM:
      return reNotEnoughMemory;
    case EXDEV:
      return 17;
    case EROFS:
      return 19;  // the number of a write-protected medium on Windows
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return reDiskFull;
    case EEXIST:
      return reFileExists;
    case EINVAL:
    case EOVERFLOW:
      return reInvalidParameter;
    case EIO:
      if (kind == IoKind::kRead) return reDiskReadError;
      if (kind == IoKind::kWrite) return reDiskWriteError;
      return reAccessDenied;
    default:
      return kErrnoBase + err;
  }
}

// Also has texts for numbers that RunErrorFromErrno never returns, such as reSharingViolation and
// reFileNotOpen.
std::string RunErrorMessage(int code) {
  switch (code) {
    case 0:
      return "No error";
    case reInvalidFunction:
      return "Invalid function number";
    case reFileNotFound:
      return "File not found";
    case rePathNotFound:
      return "Path not found";
    case reTooManyFiles:
      return "Too many open files";
    case reAccessDenied:
      return "Access denied";
    case reInvalidHandle:
      return "Invalid file handle";
    case reNotEnoughMemory:
      return "Not enough memory";
    case reInvalidAccess:
      return "Invalid file access code";
    case 17:
      return "Not the same device";
    case 19:
      return "Read-only file system";
    case reNoMoreFiles:
      return "No more files";
    case reSharingViolation:
      return "Sharing violation";
    case reLockViolation:
      return "Lock violation";
    case reDiskFull:
      return "Disk full";
    case reFileExists:
      return "File exists";
    case reInvalidParameter:
      return "Invalid parameter";
    case reDiskReadError:
      return "Disk read error";
    case reDiskWriteError:
      return "Disk write error";
    case reFileNotOpen:
      return "File not open";
    default:
      break;
  }
  // Code 10110 gives the system's text for errno 110, while 10000 itself and 14096 upwards fall
  // through to the unknown text. The returned string is a copy, so a later strerror call can't
  // change it.
  if (code > kErrnoBase && code < kErrnoBase + 4096) return std::strerror(code - kErrnoBase);
  return "Unknown error " + std::to_string(code);
}

}  // namespace velmora
