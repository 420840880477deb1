// The Env of the Windows build, over the Win32 API ("A" functions, so names are bytes in the
// ANSI code page). Files are opened with CreateFileA and the sharing bits of the open mode,
// read and written at 64-bit offsets, and locked with LockFile, which fails at once; a lock
// with a wait retries until the wait is over. Error numbers are the Windows ones (win_error.h).
// The Windows file system ignores letter case by itself, so names are passed on as given.
// Temporary files are made with CREATE_NEW under a tag of the process id; ReplaceFile is
// MoveFileExA with MOVEFILE_REPLACE_EXISTING, the read-only attribute of the file it replaces
// taken off first (and put back when the move fails). Temporaries are held for removal by the
// console control handler (win_temporaries.h) until renamed or deleted. LockDirectory is a
// named mutex of the session, named after the directory's full path in capitals.
#pragma once

#include "platform/env.h"
#include "platform/win32/win_handles.h"

namespace velmora::win32 {

class WinEnv : public Env {
 public:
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
  int CreateTemporary(std::string_view beside, std::string* name, FileHandle* handle) override;
  int ReplaceFile(std::string_view from, std::string_view to) override;
  int LockDirectory(std::string_view dir, int* token) override;
  void UnlockDirectory(int token) override;

  int LockRange(FileHandle handle, uint64_t offset, uint64_t length, uint32_t wait_ms) override;
  int UnlockRange(FileHandle handle, uint64_t offset, uint64_t length) override;

  std::string ErrorMessage(int code) override;
  void Today(int* year, int* month, int* day, int* day_of_week) override;
  uint64_t LargestFreeBlock() override;

 private:
  int Opened(HANDLE h, FileHandle* handle);

  HandleTable files_;
  HandleTable directory_locks_;  // the mutexes of LockDirectory
};

}  // namespace velmora::win32
