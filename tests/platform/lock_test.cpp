// Byte-range locks between processes: a child holds a lock, the parent meets it.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "gtest/gtest.h"
#include "platform/posix/posix_env.h"
#include "platform/runtime.h"
#include "tests/support/dbf_builder.h"

namespace velmora {
namespace {

// Sets byte-range locks held by separate processes, and by separate open files, against each
// other. A forked child takes a lock and answers over a pipe; the parent then tries overlapping
// ranges through its own handle and checks the result and the time taken. Since the parent waits
// for each answer, a test must see locked() before it relies on a conflict. This offset lies far
// beyond the 64 bytes of the test file, as a lock needs no data beneath it.
constexpr uint64_t kRecordLock = 0x40000000ull + 100;

// A child process that opens Path, locks [offset, offset+length) and then obeys one-byte
// commands: 'u' unlocks (answering 'U'), 'x' exits without unlocking.
class LockHolder {
 public:
  LockHolder(const std::string& path, uint64_t offset, uint64_t length) {
    EXPECT_EQ(pipe(to_child_), 0);
    EXPECT_EQ(pipe(from_child_), 0);
    pid_ = fork();
    if (pid_ == 0) {
      // The child opens the file for itself. Sharing a handle opened before the fork would mean
      // sharing one open file, and the two sides would not conflict.
      PosixEnv env;
      FileHandle h = 0;
      char answer = 'E';
      if (env.OpenFile(path, omReadWrite | omDenyNone, &h) == 0 &&
          env.LockRange(h, offset, length, 0) == 0) {
        answer = 'L';
      }
      Send(from_child_[1], answer);
      char command;
      while (read(to_child_[0], &command, 1) == 1) {
        if (command == 'u') Send(from_child_[1], env.UnlockRange(h, offset, length) ? 'E' : 'U');
        if (command == 'x') break;
      }
      _exit(0);
    }
    locked_ = Receive() == 'L';
  }
  ~LockHolder() { Exit(); }
  bool locked() const { return locked_; }
  bool Unlock() {
    Send(to_child_[1], 'u');
    return Receive() == 'U';
  }
  // Waits for the child to be gone, so its lock has been released on return. Setting pid_ to 0
  // lets the destructor run after an explicit call without repeating any of this.
  void Exit() {
    if (pid_ <= 0) return;
    Send(to_child_[1], 'x');
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
    for (int fd : {to_child_[0], to_child_[1], from_child_[0], from_child_[1]}) close(fd);
  }

 private:
  static void Send(int fd, char c) { EXPECT_EQ(write(fd, &c, 1), 1); }
  // Gives 0 when nothing can be read, which is neither 'L' nor 'U' and so counts as failure.
  char Receive() {
    char c = 0;
    return read(from_child_[0], &c, 1) == 1 ? c : 0;
  }
  int to_child_[2];
  int from_child_[2];
  pid_t pid_ = 0;
  bool locked_ = false;
};

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFileBytes(path_, testing::Bytes(64, 'x'));
    ASSERT_EQ(env_.OpenFile(path_, omReadWrite | omDenyNone, &handle_), 0);
  }
  void TearDown() override { env_.CloseFile(handle_); }
  int64_t TimedLock(uint64_t offset, uint64_t length, uint32_t wait_ms, int* result) {
    auto start = std::chrono::steady_clock::now();
    *result = env_.LockRange(handle_, offset, length, wait_ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  }

  testing::TempDir dir_;
  // Built from dir_, which must therefore stay declared before it.
  std::string path_ = dir_ / "T.DBF";
  PosixEnv env_;
  FileHandle handle_ = 0;
};

TEST_F(LockTest, ConflictFailsAtOnceOrAfterTheWait) {
  LockHolder holder(path_, kRecordLock, 10);
  ASSERT_TRUE(holder.locked());
  int result = 0;
  // One shared byte is enough for a conflict, and a wait of 0 has to fail without delay.
  EXPECT_LT(TimedLock(kRecordLock + 5, 1, 0, &result), 200);
  EXPECT_EQ(result, reLockViolation);
  int64_t waited = TimedLock(kRecordLock, 10, 1000, &result);
  EXPECT_EQ(result, reLockViolation);
  // The lower bound sits a little under the 1000 ms asked for, to allow for timer rounding.
  EXPECT_GE(waited, 950);
  EXPECT_LT(waited, 3000);
  // The held range ends before offset + 10, so that byte is the first free one.
  EXPECT_EQ(env_.LockRange(handle_, kRecordLock + 10, 5, 0), 0) << "adjacent bytes are free";
  EXPECT_EQ(env_.UnlockRange(handle_, kRecordLock + 10, 5), 0);

  ASSERT_TRUE(holder.Unlock());
  EXPECT_EQ(env_.LockRange(handle_, kRecordLock, 10, 0), 0);
  EXPECT_EQ(env_.UnlockRange(handle_, kRecordLock, 10), 0);
}

TEST_F(LockTest, LockDiesWithItsProcess) {
  LockHolder holder(path_, 0, 8);
  ASSERT_TRUE(holder.locked());
  int result = 0;
  TimedLock(0, 8, 0, &result);
  EXPECT_EQ(result, reLockViolation);
  holder.Exit();
  EXPECT_EQ(env_.LockRange(handle_, 0, 8, 0), 0);
}

TEST_F(LockTest, LocksBelongToTheOpenFileNotTheProcess) {
  FileHandle second = 0, reader = 0;
  ASSERT_EQ(env_.OpenFile(path_, omReadWrite | omDenyNone, &second), 0);
  ASSERT_EQ(env_.LockRange(handle_, 0, 8, 0), 0);
  EXPECT_EQ(env_.LockRange(handle_, 0, 8, 0), 0);  // the same open file: no conflict
  // Byte 4 lies within the locked bytes 0 to 7, and the second open file is refused although it
  // belongs to the same process.
  EXPECT_EQ(env_.LockRange(second, 4, 1, 0), reLockViolation);
  EXPECT_EQ(env_.CloseFile(second), 0);

  // A file open for reading takes the lock it can (a read lock), and it conflicts with writers.
  ASSERT_EQ(env_.OpenFile(path_, omRead, &reader), 0);
  // Bytes 16 to 19 are used because 0 to 7 are still locked through handle_.
  EXPECT_EQ(env_.LockRange(reader, 16, 4, 0), 0);
  EXPECT_EQ(env_.LockRange(handle_, 16, 4, 0), reLockViolation);
  EXPECT_EQ(env_.UnlockRange(reader, 16, 4), 0);
  EXPECT_EQ(env_.LockRange(handle_, 16, 4, 0), 0);
  env_.CloseFile(reader);

  EXPECT_EQ(env_.LockRange(handle_, 0, 0, 0), 0);  // empty range: nothing to lock
  // The largest 64-bit offset plus 2 wraps round to 1, so the range is refused as a bad parameter
  // and not as a conflict.
  EXPECT_EQ(env_.LockRange(handle_, ~0ull, 2, 0), reInvalidParameter);
}

}  // namespace
}  // namespace velmora
