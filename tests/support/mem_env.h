// An Env that keeps its files and directories in memory, for engine and converter tests that
// need no disk (and fuzzers). Names: "\" and "/" separate, names compare without regard to
// ASCII case (as on DOS), "." and ".." work, the root is "/" and the current directory starts
// there. Attributes are stored as set (directories carry faDirectory, new files faArchive);
// a read-only file cannot be opened for writing, created over, renamed or deleted (5), but
// ReplaceFile replaces it.
// Byte-range locks conflict between different handles; nothing else runs while a request
// waits, so a conflicting request fails at once with 33 whatever wait_ms says; an unlock must
// name a range exactly as it was locked (else 33). Closing a handle drops its locks.
// The date and the free memory are settable. Directory search delivers entries sorted by name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace velmora::testing {

class MemEnv final : public Env {
 public:
  MemEnv();

  // Test set-up and inspection. Paths as for the Env calls; parents are made as needed.
  void AddFile(std::string_view path, std::string_view bytes, uint8_t attr = faArchive);
  void AddDir(std::string_view path);
  bool Exists(std::string_view path) const;
  // The file's contents ("" when there is none).
  std::string Contents(std::string_view path) const;
  uint8_t Attributes(std::string_view path) const;  // 0 when there is none
  void SetToday(int year, int month, int day, int day_of_week);
  void SetLargestFreeBlock(uint64_t bytes) { free_block_ = bytes; }
  int OpenHandleCount() const { return static_cast<int>(handles_.size()); }
  int LockCount() const;

  int FindFiles(std::string_view pattern, uint8_t mask, std::vector<DirEntry>* out) override;
  int FindEntry(std::string_view name, uint8_t mask, DirEntry* entry) override;
  int ChangeDir(std::string_view dir) override;
  std::string CurrentDir() override { return cwd_; }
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
  int ReplaceFile(std::string_view from, std::string_view to) override;
  int LockRange(FileHandle handle, uint64_t offset, uint64_t length, uint32_t wait_ms) override;
  int UnlockRange(FileHandle handle, uint64_t offset, uint64_t length) override;
  std::string ErrorMessage(int code) override;
  void Today(int* year, int* month, int* day, int* day_of_week) override;
  uint64_t LargestFreeBlock() override { return free_block_; }

 private:
  struct Node {
    std::string name;  // as created
    uint8_t attr = 0;
    std::shared_ptr<std::string> data;  // files only
  };
  struct Lock {
    const std::string* file;
    FileHandle owner;
    uint64_t offset;
    uint64_t length;
  };
  struct Open {
    std::shared_ptr<std::string> data;
    uint8_t access;  // 0 read, 1 write, 2 both
  };

  static std::string Key(std::string_view full_path);
  static std::string Parent(const std::string& full_path);
  Node* Find(std::string_view name);
  const Node* Find(std::string_view name) const;
  bool ParentIsDir(const std::string& full_path) const;
  Open* Handle(FileHandle handle);

  std::map<std::string, Node> nodes_;  // by Key of the full path
  std::map<FileHandle, Open> handles_;
  std::vector<Lock> locks_;
  std::string cwd_ = "/";
  FileHandle next_handle_ = 1;
  int today_[4] = {2024, 1, 1, 1};
  uint64_t free_block_ = 1 << 20;
};

}  // namespace velmora::testing
