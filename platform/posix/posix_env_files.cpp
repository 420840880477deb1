// PosixEnv: open files, reads and writes at offsets, locks.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/posix/errno_map.h"
#include "platform/posix/held_temporaries.h"
#include "platform/posix/mapped_reader.h"
#include "platform/posix/name_resolve.h"
#include "platform/posix/posix_env.h"
#include "platform/posix/range_lock.h"
#include "platform/posix/run_mark.h"
#include "platform/posix/terminal_state.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

int Failure(IoKind kind = IoKind::kOther) {
  return RunErrorFromErrno(errno, kind);
}

}  // namespace

PosixEnv::PosixEnv() {
  EnsureStandardDescriptors();
  // A write past the file size limit (ulimit -f) then fails with EFBIG, a full disk, instead of
  // killing the process with its temporaries left.
  signal(SIGXFSZ, SIG_IGN);
}

int PosixEnv::OpenFile(std::string_view name, uint8_t mode, FileHandle* handle) {
  *handle = 0;
  int access;
  switch (mode & 0x03) {
    case omRead:
      access = O_RDONLY;
      break;
    case omWrite:
      access = O_WRONLY;
      break;
    case omReadWrite:
      access = O_RDWR;
      break;
    default:
      return reInvalidAccess;
  }
  // The sharing bits (mode & 0x70) have no POSIX counterpart and are not enforced.
  std::string path = ResolveName(name);
  if (path.empty()) return reFileNotFound;
  int fd = open(path.c_str(), access | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? NotFoundResult(path) : Failure();
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return reAccessDenied;
  }
  ForgetReader(fd);
  *handle = fd;
  return 0;
}

int PosixEnv::CreateFile(std::string_view name, FileHandle* handle) {
  *handle = 0;
  std::string path = ResolveName(name);
  if (path.empty()) return rePathNotFound;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno == ENOENT ? NotFoundResult(path) : Failure();
  ForgetReader(fd);
  *handle = fd;
  return 0;
}

int PosixEnv::CreateTemporary(std::string_view beside, std::string* name, FileHandle* handle) {
  *handle = 0;
  const std::string beside_path = ResolveDirectoryOf(beside);
  const std::string tag = RunMark();
  for (uint32_t serial = 1; serial <= 10000; ++serial) {
    std::string path = TemporaryName(beside_path, tag, serial);
    const EndingSignalsBlocked blocked;  // no signal between the creation and the entry on the list
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno == ENOENT ? NotFoundResult(path) : Failure();
    HoldTemporary(FullPath(path));
    ForgetReader(fd);
    *handle = fd;
    *name = std::move(path);
    return 0;
  }
  return reFileExists;
}

int PosixEnv::CloseFile(FileHandle handle) {
  if (handle <= 0) return reInvalidHandle;
  ForgetReader(handle);
  // After EINTR the descriptor is gone on Linux: closing again could close another file.
  if (close(handle) != 0 && errno != EINTR) return Failure(IoKind::kWrite);
  return 0;
}

// Reads go through the file's mapped window (mapped_reader.h): no system call per record.
int PosixEnv::ReadAt(FileHandle handle, uint64_t offset, void* buf, uint32_t count, uint32_t* got) {
  *got = 0;
  if (offset > kMaxOffset) return reInvalidParameter;
  if (handle < 0) return reInvalidHandle;
  return ReaderFor(handle).Read(offset, buf, count, got);
}

int PosixEnv::WriteAt(FileHandle handle, uint64_t offset, const void* buf, uint32_t count,
                      uint32_t* put) {
  *put = 0;
  if (offset > kMaxOffset || count > kMaxOffset - offset) return reInvalidParameter;
  const auto* at = static_cast<const char*>(buf);
  while (*put < count) {
    ssize_t n = pwrite(handle, at + *put, count - *put, static_cast<off_t>(offset + *put));
    if (n < 0 && errno == EINTR) continue;
    // A full disk or a file at its size limit: the write is short, the caller sees *put.
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;
    // A file opened for reading only refuses writes: access denied, as on the other systems.
    if (n < 0 && errno == EBADF && (fcntl(handle, F_GETFL) & O_ACCMODE) == O_RDONLY)
      return reAccessDenied;
    if (n < 0) return Failure(IoKind::kWrite);
    if (n == 0) break;
    *put += static_cast<uint32_t>(n);
  }
  return 0;
}

int PosixEnv::FileSize(FileHandle handle, uint64_t* size) {
  *size = 0;
  struct stat st;
  if (fstat(handle, &st) != 0) return Failure();
  *size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int PosixEnv::Truncate(FileHandle handle, uint64_t size) {
  if (size > kMaxOffset) return reInvalidParameter;
  FileResized(handle);
  while (ftruncate(handle, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return Failure(IoKind::kWrite);
  }
  return 0;
}

int PosixEnv::Sync(FileHandle handle) {
  if (fsync(handle) != 0) return Failure(IoKind::kWrite);
  return 0;
}

int PosixEnv::LockRange(FileHandle handle, uint64_t offset, uint64_t length, uint32_t wait_ms) {
  return LockFileRange(handle, offset, length, wait_ms);
}

int PosixEnv::UnlockRange(FileHandle handle, uint64_t offset, uint64_t length) {
  return UnlockFileRange(handle, offset, length);
}

}  // namespace velmora
