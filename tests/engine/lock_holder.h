// Byte-range locks seen from another process: a child process opens a file through the Env in
// force and locks a region there, so that a test can hold a region against the process under
// test, or look from outside whether a region is free. HolderProcess runs a separate program
// (the table lock holder) as the child instead, talking to it through its stdin and stdout.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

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

// A program started as a child process. Its stdout is read line by line; its stdin stays open
// until Release, which closes it and waits for the child to end.
class HolderProcess {
 public:
  HolderProcess(const std::string& program, const std::vector<std::string>& args) {
    int in[2], out[2];
    // Close-on-exec, so that a second child does not keep the first one's pipes open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_fd_ = in[1];
    stdout_fd_ = out[0];
  }
  ~HolderProcess() { Release(); }
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

  // The next line the child writes, without its line end ("" once its stdout is closed).
  std::string ReadLine() {
    std::string line;
    char c;
    while (stdout_fd_ >= 0 && read(stdout_fd_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // Closes the child's stdin and waits until it has ended; its exit code, or -1 when it did not
  // end normally. Later calls return the same code.
  int Release() {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    stdin_fd_ = -1;
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    if (stdout_fd_ >= 0) close(stdout_fd_);
    stdout_fd_ = -1;
    return exit_code_;
  }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int exit_code_ = -1;
};

}  // namespace velmora::testing
