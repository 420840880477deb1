/*
 * Takes and releases byte-range locks with non-blocking fcntl calls. Both entry points build their
 * request through FillRange, and locking repeats the attempt against a monotonic deadline until
 * the conflict clears or the time is up.
 */
#include "platform/posix/range_lock.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/posix/errno_map.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

bool FillRange(struct flock* fl, short type, uint64_t offset, uint64_t length) {
  // Subtracting avoids the wrap-around that offset + length could have in 64 bits.
  if (offset > kMaxOffset || length > kMaxOffset - offset) return false;
  *fl = {};
  fl->l_type = type;
  fl->l_whence = SEEK_SET;
  fl->l_start = static_cast<off_t>(offset);
  fl->l_len = static_cast<off_t>(length);
  fl->l_pid = 0;  // required for open-file-description locks
  return true;
}

int64_t NowMillis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int LockFileRange(int fd, uint64_t offset, uint64_t length, uint32_t wait_ms) {
  // To fcntl a length of 0 means up to the end of the file, so an empty range must not reach it.
  if (length == 0) return 0;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return RunErrorFromErrno(errno);
  short type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  struct flock fl;
  if (!FillRange(&fl, type, offset, length)) return reInvalidParameter;
  const int64_t deadline = NowMillis() + wait_ms;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) return RunErrorFromErrno(errno);
    int64_t left = deadline - NowMillis();
    // Checked after an attempt, so a wait of 0 still tries once. A wait of 25 ms sleeps about 10,
    // 10 and 5 ms, then tries a last time.
    if (left <= 0) return reLockViolation;
    timespec pause{0, static_cast<long>(left < 10 ? left : 10) * 1000000L};
    nanosleep(&pause, nullptr);
  }
}

int UnlockFileRange(int fd, uint64_t offset, uint64_t length) {
  if (length == 0) return 0;
  struct flock fl;
  if (!FillRange(&fl, F_UNLCK, offset, length)) return reInvalidParameter;
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return RunErrorFromErrno(errno);
  }
  return 0;
}

}  // namespace velmora
