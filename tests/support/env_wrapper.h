// An Env that forwards every call to another one, so that a test Env overrides just the calls it
// watches or fails and leaves the rest to the wrapped services (FaultEnv is one).
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace velmora::testing {

// Hands arguments, out-parameters and return values between a caller and another Env without
// changing them. The target pointer is the only state, so file handles, directory lock tokens and
// error numbers are the target's own and mean the same on either object. A subclass overrides a
// call, does its own work there, and can still reach the real service through the inherited method
// or target().
class EnvWrapper : public Env {
 public:
  // The target is borrowed: it is neither checked nor deleted here, so it must be non-null and
  // outlive the wrapper.
  explicit EnvWrapper(Env* target) : target_(target) {}
  Env* target() const { return target_; }

  int FindFiles(std::string_view p, uint8_t m, std::vector<DirEntry>* o) override {
    return target_->FindFiles(p, m, o);
  }
  int FindEntry(std::string_view n, uint8_t m, DirEntry* e) override {
    return target_->FindEntry(n, m, e);
  }
  int ChangeDir(std::string_view d) override { return target_->ChangeDir(d); }
  std::string CurrentDir() override { return target_->CurrentDir(); }
  std::string FullPath(std::string_view n) override { return target_->FullPath(n); }
  int SetAttributes(std::string_view n, uint8_t a) override { return target_->SetAttributes(n, a); }
  int OpenFile(std::string_view n, uint8_t m, FileHandle* h) override {
    return target_->OpenFile(n, m, h);
  }
  int CreateFile(std::string_view n, FileHandle* h) override { return target_->CreateFile(n, h); }
  int CloseFile(FileHandle h) override { return target_->CloseFile(h); }
  int ReadAt(FileHandle h, uint64_t o, void* b, uint32_t c, uint32_t* g) override {
    return target_->ReadAt(h, o, b, c, g);
  }
  int WriteAt(FileHandle h, uint64_t o, const void* b, uint32_t c, uint32_t* p) override {
    return target_->WriteAt(h, o, b, c, p);
  }
  int FileSize(FileHandle h, uint64_t* s) override { return target_->FileSize(h, s); }
  int Truncate(FileHandle h, uint64_t s) override { return target_->Truncate(h, s); }
  int Sync(FileHandle h) override { return target_->Sync(h); }
  int RenameFile(std::string_view f, std::string_view t) override {
    return target_->RenameFile(f, t);
  }
  int DeleteFile(std::string_view n) override { return target_->DeleteFile(n); }
  // The target does the whole job, so a file it creates on the way does not come back through this
  // object's CreateFile. A subclass that watches file creation must override this call as well, as
  // FaultEnv does; the same holds for ReplaceFile and RenameFile.
  int CreateTemporary(std::string_view n, std::string* t, FileHandle* h) override {
    return target_->CreateTemporary(n, t, h);
  }
  int ReplaceFile(std::string_view f, std::string_view t) override {
    return target_->ReplaceFile(f, t);
  }
  int LockDirectory(std::string_view d, int* t) override { return target_->LockDirectory(d, t); }
  void UnlockDirectory(int t) override { target_->UnlockDirectory(t); }
  void RemoveEndedTemporaries(std::string_view b) override { target_->RemoveEndedTemporaries(b); }
  // A wait of w milliseconds is spent inside the target; nothing is retried here.
  int LockRange(FileHandle h, uint64_t o, uint64_t l, uint32_t w) override {
    return target_->LockRange(h, o, l, w);
  }
  int UnlockRange(FileHandle h, uint64_t o, uint64_t l) override {
    return target_->UnlockRange(h, o, l);
  }
  std::string ErrorMessage(int c) override { return target_->ErrorMessage(c); }
  void Today(int* y, int* m, int* d, int* w) override { target_->Today(y, m, d, w); }
  uint64_t LargestFreeBlock() override { return target_->LargestFreeBlock(); }

 private:
  Env* target_;
};

}  // namespace velmora::testing
