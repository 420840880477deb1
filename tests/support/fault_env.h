// An EnvWrapper that counts the calls of each kind, can run a hook before each, and fails
// chosen ones: the Nth call of a kind (counted from when the fault was armed), or the next N,
// returns the chosen error number without reaching the wrapped Env, or, for WriteAt, writes only
// the first bytes and reports the short count without a failure (a full disk). With Persist the
// fault stays for every later call of that kind too. Count-down fault tests arm N = 1, 2, ...
// until a run completes without Fired(). The calls without a kind (CurrentDir, FullPath,
// LockDirectory, UnlockDirectory, RemoveEndedTemporaries, ErrorMessage, Today, LargestFreeBlock)
// only pass through.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/env_wrapper.h"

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

class FaultEnv final : public EnvWrapper {
 public:
  explicit FaultEnv(Env* base) : EnvWrapper(base) {}

  // Hook runs before each call with a kind is counted and reaches the wrapped Env (or fails):
  // a test changes the files under the running code there. nullptr: no hook.
  using Hook = std::function<void(EnvCall kind)>;
  void SetHook(Hook hook) { hook_ = std::move(hook); }

  // Fails the Nth next call of Kind with Code (N from 1).
  void FailNth(EnvCall kind, int n, int code, bool persist = false);
  // Fails each of the next Count calls of Kind with Code.
  void FailNext(EnvCall kind, int count, int code);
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
  int LockRange(FileHandle handle, uint64_t offset, uint64_t length, uint32_t wait_ms) override;
  int UnlockRange(FileHandle handle, uint64_t offset, uint64_t length) override;

 private:
  // Runs the hook and counts the call; true when the armed fault strikes it.
  bool Strikes(EnvCall kind);

  Hook hook_;
  std::array<int, static_cast<size_t>(EnvCall::kCount)> calls_{};
  bool armed_ = false;
  bool fired_ = false;
  bool short_write_ = false;
  EnvCall kind_ = EnvCall::kWriteAt;
  int strike_from_ = 0;  // the values of Calls(kind_) that strike, both ends included
  int strike_to_ = 0;
  int code_ = 0;
  uint32_t keep_ = 0;
};

}  // namespace velmora::testing
