// TBlockFile: the base of every file the engine opens (the table file and the memo file). A file
// is read and written in records of RecSize bytes addressed by record position; every failure is
// reported through the virtual Error with a run-time code and the engine error number of the
// operation (11xx); one byte region at a time can be locked when the file is shared. Every live
// object is listed in OpenFiles, so that regions still locked are released at the end of the
// run. There is no buffering here: each transfer is one call on the platform's file.
//
// Positions are 64-bit so that byte offsets of large tables never overflow; a position of -1
// means the current Position, any other negative position fails as a negative seek (131).
// Objects are made by a descendant's factory and end with Done(), which closes the file and
// deletes the object; the destructor only makes sure it has left OpenFiles. An operation on a
// file that is not open reports 103. Reading past the end is no failure: Transferred counts the
// whole records read, TransferredBytes the bytes (the rest of the buffer is left as it was). A
// write that moves fewer bytes than asked is a failure with the disk-full code (39). WriteAtEnd
// overwrites the records before the old end only after those past it have been written, and a
// failed one cuts the file back to its old length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace velmora {

// Engine error numbers of the block file operations, passed to Error as `op`.
enum BlockFileOp : int32_t {
  bfReadAt = 1101,
  bfWriteAt = 1102,
  bfClose = 1103,
  bfEraseFile = 1104,
  bfSizeInRecs = 1105,
  bfRenameFile = 1106,
  bfOpenExisting = 1107,
  bfCreateNew = 1108,
  bfTruncateAt = 1109,
  bfCommit = 1111,
  bfWriteAtEnd = 1112,
};

enum CommitModeCode : uint8_t {
  cmNever = 0,
  cmEveryWrite = 1,
  cmAppendOnly = 2,
  cmOnUnlock = 3,
};

// The runtime's file variable: the platform file bound to a name.
struct TFileVar {
  std::string Name;  // the whole name, as bound
  FileHandle Handle = 0;
  bool IsOpen = false;
  int32_t RecSize = 0;
};

class TBlockFile {
 public:
  TBlockFile(const TBlockFile&) = delete;
  TBlockFile& operator=(const TBlockFile&) = delete;

  // The operations of every block file; memo files and tables replace some of them.
  virtual void Done();
  virtual void WriteAtEnd(const void* buf, int32_t count, int32_t back);
  virtual void AssignName(std::string_view name);
  virtual void Close();
  virtual void EraseFile();
  virtual void Error(int32_t code, int32_t op);
  virtual int64_t SizeInRecs();
  virtual void Commit();
  virtual int32_t LockAll();
  virtual int32_t LockRegion(uint64_t offset, uint64_t length);
  virtual void ReadAt(int64_t pos, void* buf, int32_t count);
  virtual void RenameFile(std::string_view new_name);
  virtual void OpenExisting(int32_t rec_size);
  virtual void CreateNew(int32_t rec_size);
  virtual void SetCommitMode(uint8_t value);
  virtual void TruncateAt(int64_t pos);
  virtual int32_t Unlock();
  virtual void WriteAt(int64_t pos, const void* buf, int32_t count);

  virtual ~TBlockFile();

  // The file's length in bytes; a failure is reported as SizeInRecs's (1105) and gives 0.
  int64_t SizeInBytes();

  FileHandle Handle = 0;
  int32_t Status = 0;
  bool Exists = false;
  std::string FileName;  // at most 80 characters
  int64_t Position = 0;
  int32_t RecSize = 0;
  bool Shared = false;
  uint8_t Mode = 0;
  TFileVar FileVar;
  DirEntry DirEntryFound;  // all zero when none was found
  uint8_t CommitMode = cmNever;
  int32_t Transferred = 0;
  int64_t TransferredBytes = 0;  // bytes that the last read or write really moved
  bool Locked = false;
  uint64_t LockOffset = 0;
  uint64_t LockLength = 0;

 protected:
  TBlockFile() = default;
  // The constructor's steps: Mode, Shared, AssignName, registration in OpenFiles.
  void Init(std::string_view name, uint8_t mode);

 private:
  // Reports 103 through Error when the file is not open; true when it is.
  bool CheckOpen(int32_t op);
  // Stores `result` in Status and reports it through Error when it is not 0.
  void Check(int result, int32_t op);
  // Byte offset of record `pos`, or -1 for a negative position (reported as a negative seek).
  int64_t SeekOffset(int64_t pos, int32_t op);
  // Moves `count` records between `buf` and the file at byte `offset`; sets Transferred and
  // TransferredBytes and returns the platform's result.
  int Transfer(bool write, int64_t offset, void* buf, int32_t count);
  // Closes a file still open before it is opened again.
  void CloseForReopen();
  // The steps after the platform's open or create: Status, Position, RecSize, Handle, probe.
  void FinishOpen(int rc, FileHandle h, int32_t rec_size, int32_t op);
};

// Every live TBlockFile; the registry owns none of them.
std::vector<TBlockFile*>& OpenFiles();

// An exclusive lock on `length` bytes at `offset` of an open file: 0 or the platform's error
// number. The Windows profile tries once; the OS/2 profile waits up to 1000 ms for a conflicting
// lock.
int32_t LockBytes(FileHandle handle, uint64_t offset, uint64_t length);
int32_t UnlockBytes(FileHandle handle, uint64_t offset, uint64_t length);
// Releases every region still held by a live block file (the end-of-run step).
void ReleaseAllLocks();
// Creates the registry and registers ReleaseAllLocks as an end-of-run step. Idempotent.
void StartBlockFiles();

}  // namespace velmora
