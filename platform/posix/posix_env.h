// The Env of a POSIX (Linux) process. Handles are the file descriptors themselves (0, 1 and 2
// are kept open, so no file gets handle 0). POSIX has no sharing modes: the sharing bits of an
// open mode are accepted and have no effect; byte-range locks (range_lock.h) are the only guard
// between processes. Names resolve as name_resolve.h says; errors translate as errno_map.h says.
//
// Directory search: bare names, in sorted order (a pattern without wildcards delivers the one entry
// it resolves to); a regular file carries faArchive, a directory faDirectory, a name beginning with
// "." faHidden, and an entry the user may not write, or that has no write permission bit at all,
// faReadOnly. Other kinds of entry (devices, pipes, sockets, dangling links) are not delivered.
//
// Temporary files are made with O_EXCL under the run's mark (run_mark.h: the machine and the
// process id), held for removal by an ending signal (held_temporaries.h) until ReplaceFile or
// DeleteFile; RemoveEndedTemporaries takes away those of ended runs. ReplaceFile is rename(2).
// The name of a file made by them is taken as written (only its directory part is resolved).
// LockDirectory is flock(2) on the directory itself, so it leaves no file behind.
#pragma once

#include "platform/env.h"

namespace velmora {

class PosixEnv final : public Env {
 public:
  PosixEnv();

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
  void RemoveEndedTemporaries(std::string_view beside) override;
  int LockRange(FileHandle handle, uint64_t offset, uint64_t length, uint32_t wait_ms) override;
  int UnlockRange(FileHandle handle, uint64_t offset, uint64_t length) override;
  std::string ErrorMessage(int code) override;
  void Today(int* year, int* month, int* day, int* day_of_week) override;
  uint64_t LargestFreeBlock() override;
};

}  // namespace velmora
