// An Env that forwards every call to another Env and fails one chosen call: the Nth call of a
// kind (counted from when the fault was armed) returns the chosen error number without reaching
// the wrapped Env, or, for WriteAt, writes only the first bytes and reports the short count
// without a failure (a full disk). With Persist the fault stays for every later call of that
// kind too. Count-down fault tests arm N = 1, 2, ... until a run completes without Fired().
#pragma once

#include <array>
#include <cstdint>

#include "platform/env.h"

namespace velmora::testing {

enum class EnvCall {
  kFindFiles,
  kFindEntry,
  kChangeDir,
  kSetAttributes,
  kOpenFile,
  kCreateFile,
  kCloseFile,
  kReadAt,
  kWriteAt,
  kFileSize,
  kTruncate,
  kSync,
  kRenameFile,
  kDeleteFile,
  kLockRange,
  kUnlockRange,
  kCount,
};

class FaultEnv final : public Env {
 public:
  explicit FaultEnv(Env* base) : base_(base) {}

  // Fails the Nth next call of Kind with Code (N from 1).
  void FailNth(EnvCall kind, int n, int code, bool persist = false);
  // Makes the Nth next WriteAt write only Keep bytes (fewer than asked) and report no failure.
  void ShortWriteNth(int n, uint32_t keep, bool persist = false);
  void Disarm() { armed_ = false; }
  // Whether the armed fault has happened.
  bool Fired() const { return fired_; }
  // Calls of Kind since construction (failed ones included).
  int Calls(EnvCall kind) const { return calls_[static_cast<size_t>(kind)]; }

  int FindFiles(std::string_view pattern, uint8_t mask, std::vector<DirEntry>* out) override;
  int FindEntry(std::string_view name, uint8_t mask, DirEntry* entry) override;
  int ChangeDir(std::string_view dir) override;
  std::string CurrentDir() override { return base_->CurrentDir(); }
  std::string FullPath(std::string_view name) override { return base_->FullPath(name); }
  int SetAttributes(std::string_view name, uint8_t attr) override;
  int OpenFile(std::string_view name, uint8_t mode, FileHandle* handle) override;
  int CreateFile(std::string_view name, FileHandle* handle) override;
  int CloseFile(FileHandle handle) override;
  int ReadAt(FileHandle handle, uint64_t offset, void* buf, uint32_t count, uint32_t* got) override;
  int WriteAt(FileHandle handle, uint64_t offset, const void* buf, uint32_t count,
              uint32_t* put) override;
  int FileSize(FileHandle handle, uint64_t* size) override;
  int Truncate(FileHandle handle, uint64_t size) override;
  int Sync(FileHandle handle) override;
  int RenameFile(std::string_view from, std::string_view to) override;
  int DeleteFile(std::string_view name) override;
  // Counted as kCreateFile and kRenameFile.
  int CreateTemporary(std::string_view beside, std::string* name, FileHandle* handle) override;
  int ReplaceFile(std::string_view from, std::string_view to) override;
  int LockDirectory(std::string_view dir, int* token) override {
    return base_->LockDirectory(dir, token);
  }
  void UnlockDirectory(int token) override { base_->UnlockDirectory(token); }
  int LockRange(FileHandle handle, uint64_t offset, uint64_t length, uint32_t wait_ms) override;
  int UnlockRange(FileHandle handle, uint64_t offset, uint64_t length) override;
  std::string ErrorMessage(int code) override { return base_->ErrorMessage(code); }
  void Today(int* year, int* month, int* day, int* day_of_week) override {
    base_->Today(year, month, day, day_of_week);
  }
  uint64_t LargestFreeBlock() override { return base_->LargestFreeBlock(); }

 private:
  // Counts the call; true when the armed fault strikes it.
  bool Strikes(EnvCall kind);

  Env* base_;
  std::array<int, static_cast<size_t>(EnvCall::kCount)> calls_{};
  bool armed_ = false;
  bool fired_ = false;
  bool persist_ = false;
  bool short_write_ = false;
  EnvCall kind_ = EnvCall::kWriteAt;
  int strike_at_ = 0;  // the value of Calls(kind_) that strikes
  int code_ = 0;
  uint32_t keep_ = 0;
};

}  // namespace velmora::testing
