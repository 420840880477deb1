// An Env for fuzz targets that need the clock but no files: Today always gives 15 June 2003
// (a Sunday); every file, directory and lock service fails with a run-time error number.
// Install() makes it the Env in force for the rest of the process.
#pragma once

#include "platform/env.h"

namespace velmora::fuzzing {

class ClockEnv : public Env {
 public:
  // The one instance, installed with SetEnv on the first call.
  static ClockEnv& Install();

  int FindFiles(std::string_view pattern, uint8_t mask, std::vector<DirEntry>* out) override;
  int FindEntry(std::string_view name, uint8_t mask, DirEntry* entry) override;
  int ChangeDir(std::string_view dir) override;
  std::string CurrentDir() override;
  std::string FullPath(std::string_view name) override;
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
  int LockRange(FileHandle handle, uint64_t offset, uint64_t length, uint32_t wait_ms) override;
  int UnlockRange(FileHandle handle, uint64_t offset, uint64_t length) override;
  std::string ErrorMessage(int code) override;
  void Today(int* year, int* month, int* day, int* day_of_week) override;
  uint64_t LargestFreeBlock() override;
};

}  // namespace velmora::fuzzing
