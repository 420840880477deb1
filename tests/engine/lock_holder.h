// Byte-range locks seen from another process: a child process opens a file through the Env in
// force and locks a region there, so that a test can hold a region against the process under
// test, or look from outside whether a region is free.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace velmora::testing {

class LockHolder {
 public:
  // Starts the child and returns once it has tried the lock. With Hold false the child ends at
  // once; with Hold true it keeps the region until Release or destruction.
  LockHolder(const std::string& path, uint64_t offset, uint64_t length, bool hold = true) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      FileHandle h = 0;
      int rc = CurrentEnv()->OpenFile(path, omReadWrite | omDenyNone, &h);
      if (rc == 0) rc = CurrentEnv()->LockRange(h, offset, length, 0);
      unsigned char b = static_cast<unsigned char>(rc);
      if (write(up[1], &b, 1) != 1) _exit(1);
      if (hold) (void)!read(down[0], &b, 1);
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    release_fd_ = down[1];
    unsigned char b = 255;
    if (read(up[0], &b, 1) == 1) result_ = b;
    close(up[0]);
    if (!hold) Release();
  }
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // The child's lock result: 0 when it got the region.
  int result() const { return result_; }

  // Lets the child end and waits until it has.
  void Release() {
    if (release_fd_ >= 0) close(release_fd_);
    release_fd_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  int result_ = -1;
};

// The lock result another process gets for the region right now (0: the region is free).
inline int LockResultElsewhere(const std::string& path, uint64_t offset, uint64_t length) {
  return LockHolder(path, offset, length, false).result();
}

}  // namespace velmora::testing
