// An Env that forwards to the default one and fails chosen calls: the Nth WriteAt (counted from
// 1) fails with disk full or writes short.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/runtime.h"

namespace velmora::testing {

class FailingEnv : public Env {
 public:
  FailingEnv() : base_(DefaultEnv()) { SetEnv(this); }
  ~FailingEnv() override { SetEnv(nullptr); }

  int fail_write = 0;        // WriteAt call to fail; 0: none
  bool short_write = false;  // the failing call writes half and reports no error
  int writes = 0;

  int FindFiles(std::string_view p, uint8_t m, std::vector<DirEntry>* o) override {
    return base_->FindFiles(p, m, o);
  }
  int FindEntry(std::string_view n, uint8_t m, DirEntry* e) override {
    return base_->FindEntry(n, m, e);
  }
  int ChangeDir(std::string_view d) override { return base_->ChangeDir(d); }
  std::string CurrentDir() override { return base_->CurrentDir(); }
  std::string FullPath(std::string_view n) override { return base_->FullPath(n); }
  int SetAttributes(std::string_view n, uint8_t a) override { return base_->SetAttributes(n, a); }
  int OpenFile(std::string_view n, uint8_t m, FileHandle* h) override {
    return base_->OpenFile(n, m, h);
  }
  int CreateFile(std::string_view n, FileHandle* h) override { return base_->CreateFile(n, h); }
  int CloseFile(FileHandle h) override { return base_->CloseFile(h); }
  int ReadAt(FileHandle h, uint64_t o, void* b, uint32_t c, uint32_t* g) override {
    return base_->ReadAt(h, o, b, c, g);
  }
  int WriteAt(FileHandle h, uint64_t o, const void* b, uint32_t c, uint32_t* p) override {
    if (++writes == fail_write) {
      if (!short_write) {
        *p = 0;
        return reDiskFull;
      }
      return base_->WriteAt(h, o, b, c / 2, p);
    }
    return base_->WriteAt(h, o, b, c, p);
  }
  int FileSize(FileHandle h, uint64_t* s) override { return base_->FileSize(h, s); }
  int Truncate(FileHandle h, uint64_t s) override { return base_->Truncate(h, s); }
  int Sync(FileHandle h) override { return base_->Sync(h); }
  int RenameFile(std::string_view f, std::string_view t) override {
    return base_->RenameFile(f, t);
  }
  int DeleteFile(std::string_view n) override { return base_->DeleteFile(n); }
  int LockRange(FileHandle h, uint64_t o, uint64_t l, uint32_t w) override {
    return base_->LockRange(h, o, l, w);
  }
  int UnlockRange(FileHandle h, uint64_t o, uint64_t l) override {
    return base_->UnlockRange(h, o, l);
  }
  std::string ErrorMessage(int c) override { return base_->ErrorMessage(c); }
  void Today(int* y, int* m, int* d, int* w) override { base_->Today(y, m, d, w); }
  uint64_t LargestFreeBlock() override { return base_->LargestFreeBlock(); }

 private:
  Env* base_;
};

}  // namespace velmora::testing
