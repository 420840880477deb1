// An Env that forwards every call to another Env and first runs a hook with the kind of call,
// so that a test can change the files under the running code at a chosen moment: another
// process appending to a table, truncating it, or removing a directory. The hook runs before
// the call reaches the wrapped Env.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "tests/support/fault_env.h"

namespace velmora::testing {

// Sends the file operations through Before, which runs the hook to its end on the calling thread
// and then hands back the wrapped Env for the same call, so the operation meets whatever the hook
// changed. Arguments, handles and result codes pass through untouched. The hook learns just the
// kind of call, not the file or offset, so one that wants the third read has to count for itself.
// CurrentDir, FullPath, the directory locks, ErrorMessage, Today and LargestFreeBlock bypass the
// hook.
class HookEnv final : public Env {
 public:
  using Hook = std::function<void(EnvCall kind)>;
  // The wrapped Env is not owned and has to outlive this object. The hook must be callable: an
  // empty std::function throws std::bad_function_call at the first hooked operation.
  HookEnv(Env* base, Hook hook) : base_(base), hook_(std::move(hook)) {}

  int FindFiles(std::string_view p, uint8_t m, std::vector<DirEntry>* o) override {
    return Before(EnvCall::kFindFiles)->FindFiles(p, m, o);
  }
  int FindEntry(std::string_view n, uint8_t m, DirEntry* e) override {
    return Before(EnvCall::kFindEntry)->FindEntry(n, m, e);
  }
  int ChangeDir(std::string_view d) override { return Before(EnvCall::kChangeDir)->ChangeDir(d); }
  std::string CurrentDir() override { return base_->CurrentDir(); }
  std::string FullPath(std::string_view n) override { return base_->FullPath(n); }
  int SetAttributes(std::string_view n, uint8_t a) override {
    return Before(EnvCall::kSetAttributes)->SetAttributes(n, a);
  }
  int OpenFile(std::string_view n, uint8_t m, FileHandle* h) override {
    return Before(EnvCall::kOpenFile)->OpenFile(n, m, h);
  }
  int CreateFile(std::string_view n, FileHandle* h) override {
    return Before(EnvCall::kCreateFile)->CreateFile(n, h);
  }
  int CloseFile(FileHandle h) override { return Before(EnvCall::kCloseFile)->CloseFile(h); }
  int ReadAt(FileHandle h, uint64_t o, void* b, uint32_t c, uint32_t* g) override {
    return Before(EnvCall::kReadAt)->ReadAt(h, o, b, c, g);
  }
  int WriteAt(FileHandle h, uint64_t o, const void* b, uint32_t c, uint32_t* p) override {
    return Before(EnvCall::kWriteAt)->WriteAt(h, o, b, c, p);
  }
  int FileSize(FileHandle h, uint64_t* s) override {
    return Before(EnvCall::kFileSize)->FileSize(h, s);
  }
  int Truncate(FileHandle h, uint64_t s) override {
    return Before(EnvCall::kTruncate)->Truncate(h, s);
  }
  int Sync(FileHandle h) override { return Before(EnvCall::kSync)->Sync(h); }
  int RenameFile(std::string_view f, std::string_view t) override {
    return Before(EnvCall::kRenameFile)->RenameFile(f, t);
  }
  int DeleteFile(std::string_view n) override {
    return Before(EnvCall::kDeleteFile)->DeleteFile(n);
  }
  // Counts as kCreateFile too: a CreateFile followed by a CreateTemporary gives the hook that kind
  // twice, with nothing to tell them apart.
  int CreateTemporary(std::string_view n, std::string* t, FileHandle* h) override {
    return Before(EnvCall::kCreateFile)->CreateTemporary(n, t, h);
  }
  // Shares kRenameFile with RenameFile, so a hook waiting for that kind sees both.
  int ReplaceFile(std::string_view f, std::string_view t) override {
    return Before(EnvCall::kRenameFile)->ReplaceFile(f, t);
  }
  int LockDirectory(std::string_view d, int* t) override { return base_->LockDirectory(d, t); }
  void UnlockDirectory(int t) override { base_->UnlockDirectory(t); }
  int LockRange(FileHandle h, uint64_t o, uint64_t l, uint32_t w) override {
    return Before(EnvCall::kLockRange)->LockRange(h, o, l, w);
  }
  int UnlockRange(FileHandle h, uint64_t o, uint64_t l) override {
    return Before(EnvCall::kUnlockRange)->UnlockRange(h, o, l);
  }
  std::string ErrorMessage(int c) override { return base_->ErrorMessage(c); }
  void Today(int* y, int* m, int* d, int* w) override { base_->Today(y, m, d, w); }
  uint64_t LargestFreeBlock() override { return base_->LargestFreeBlock(); }

 private:
  // An exception thrown by the hook leaves the operation undone. A hook that works on files should
  // use the wrapped Env directly, since a hooked call made through this object would enter the
  // hook again.
  Env* Before(EnvCall kind) {
    hook_(kind);
    return base_;
  }

  Env* base_;
  Hook hook_;
};

}  // namespace velmora::testing
