// The operating-system services of the engine and the converter: files at byte offsets,
// byte-range locks, directory search with attribute bits, the current directory, the clock and
// free memory. One implementation per target (posix/, win32/); tests put an in-memory or a
// fault-injecting one in its place with SetEnv.
//
// Every operation that can fail returns 0 or a run-time error number (2 file not found,
// 3 path not found, 5 access denied, 32 sharing violation, 33 lock violation, 103 file not
// open, ...). Names use the target's separators (Windows: "\" and "/"; POSIX: "/" only, "\" and
// ":" being ordinary characters there); on targets whose file system is case-sensitive a name
// that does not exist as written resolves to an entry of its directory that matches without
// regard to ASCII case (platform/posix/name_resolve.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Attribute bits of a directory entry.
enum FileAttr : uint8_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeId = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faAnyFile = 0x3F,
};

struct DirEntry {
  std::string name;  // bare name, no directory, in the case the file system holds
  uint8_t attr = 0;
  uint64_t size = 0;
};

// Handle of an open file; 0 is never a valid handle.
using FileHandle = int32_t;

// Open modes: bits 0-1 access (0 read, 1 write, 2 read and write), bits 4-6 sharing
// (0x00 compatibility, 0x10 deny all, 0x20 deny write, 0x30 deny read, 0x40 deny none).
enum OpenMode : uint8_t {
  omRead = 0x00,
  omWrite = 0x01,
  omReadWrite = 0x02,
  omShareCompat = 0x00,
  omDenyAll = 0x10,
  omDenyWrite = 0x20,
  omDenyRead = 0x30,
  omDenyNone = 0x40,
};

class Env {
 public:
  virtual ~Env() = default;

  // Directory search. `pattern` is a directory part plus a name that may hold * and ?
  // (matched without regard to ASCII case, as DOS does: "*.dbf" finds CUST.DBF and cust.dbf).
  // Entries whose attribute bits are all within `mask` are delivered (regular files always carry
  // faArchive; directories need faDirectory in `mask`; volume labels never come). The "." and ".."
  // entries are never delivered. An empty list is no failure.
  virtual int FindFiles(std::string_view pattern, uint8_t mask, std::vector<DirEntry>* out) = 0;
  // The entry for one exact name (case-insensitively resolved), if its attributes fit `mask`.
  // Returns 0 and fills *entry, or reFileNotFound / rePathNotFound.
  virtual int FindEntry(std::string_view name, uint8_t mask, DirEntry* entry) = 0;

  virtual int ChangeDir(std::string_view dir) = 0;
  virtual std::string CurrentDir() = 0;
  // The full path of `name`, as the platform expands it against the current directory.
  virtual std::string FullPath(std::string_view name) = 0;
  // Sets the attribute bits of a file (read-only is the only bit POSIX can keep).
  virtual int SetAttributes(std::string_view name, uint8_t attr) = 0;

  // Opens an existing file with the access and sharing bits of `mode`.
  virtual int OpenFile(std::string_view name, uint8_t mode, FileHandle* handle) = 0;
  // Creates a file, or empties an existing one, open for reading and writing.
  virtual int CreateFile(std::string_view name, FileHandle* handle) = 0;
  virtual int CloseFile(FileHandle handle) = 0;
  // Reads up to `count` bytes at `offset`; reading at or past the end is no failure (then
  // `*got` < `count`).
  virtual int ReadAt(FileHandle handle, uint64_t offset, void* buf, uint32_t count,
                     uint32_t* got) = 0;
  // Writes `count` bytes at `offset`; *put may be short (a full disk) without a failure.
  virtual int WriteAt(FileHandle handle, uint64_t offset, const void* buf, uint32_t count,
                      uint32_t* put) = 0;
  virtual int FileSize(FileHandle handle, uint64_t* size) = 0;
  virtual int Truncate(FileHandle handle, uint64_t size) = 0;
  // Writes the file's buffers through to the disk.
  virtual int Sync(FileHandle handle) = 0;
  virtual int RenameFile(std::string_view from, std::string_view to) = 0;
  virtual int DeleteFile(std::string_view name) = 0;
  // Creates a new empty file, open for reading and writing, in the directory of `beside` under the
  // name `TemporaryName(beside, ...)` with a tag that no other process uses; *name receives it.
  // Only a name where no entry stood is taken: nothing at a name is opened, emptied or followed.
  // The platform's implementations remove such a file when a signal ends the process, until it is
  // renamed (ReplaceFile) or deleted. By default a name is tried with FindEntry, then made with
  // CreateFile.
  virtual int CreateTemporary(std::string_view beside, std::string* name, FileHandle* handle);
  // Renames `from` to `to` in one step, replacing the entry `to` (a file, a read-only one too, or a
  // symbolic link, FIFO or device entry, which is never written through); a reader of `to` finds
  // the old file or the new one. A directory at `to` is a failure (5). By default the entry `to` is
  // deleted first, then `from` renamed.
  virtual int ReplaceFile(std::string_view from, std::string_view to);
  // An exclusive lock, among the processes of this machine, on the directory `dir` ("" or "." the
  // current one), held from a 0 result until UnlockDirectory with *token: whoever holds it may
  // make several changes there that others must not see halfway. Waits for another holder. By
  // default nothing is locked.
  virtual int LockDirectory(std::string_view dir, int* token);
  virtual void UnlockDirectory(int token);
  // Removes the temporary files for the file `beside` that runs of this program which have ended
  // left behind (a run killed by a signal that cannot be caught): only what the platform can
  // tell for certain was made on this machine since its last start by a process that no longer
  // runs. Call it holding the lock of `beside`'s directory, and create the next temporary
  // there before letting go, so that no run's new file is taken for an ended run's. By default
  // nothing is removed.
  virtual void RemoveEndedTemporaries(std::string_view beside);

  // An exclusive lock on `length` bytes at `offset` that belongs to this open file. A conflicting
  // lock held elsewhere is waited for up to `wait_ms` milliseconds (0: one try), then the result is
  // reLockViolation.
  virtual int LockRange(FileHandle handle, uint64_t offset, uint64_t length, uint32_t wait_ms) = 0;
  virtual int UnlockRange(FileHandle handle, uint64_t offset, uint64_t length) = 0;

  // The system's message text for an error number from this Env.
  virtual std::string ErrorMessage(int code) = 0;

  // The current local date; `day_of_week` 0 is Sunday.
  virtual void Today(int* year, int* month, int* day, int* day_of_week) = 0;
  // The size of the largest free block of memory, in bytes.
  virtual uint64_t LargestFreeBlock() = 0;
};

// The name of a temporary file for the file `beside`: `beside`'s name followed by ".~", `tag` (the
// platform's mark of the process, letters, digits and "-"), "-" and `serial` in decimal, with
// `beside`'s name cut so that the name is at most 255 characters. No pattern of the form "*.ext"
// that would match an output or a table ("*.Sql", "*.Dmp", "*.dbf") matches it.
std::string TemporaryName(std::string_view beside, std::string_view tag, uint32_t serial);

// A system message on one line: each run of blanks, tabs and line breaks inside it becomes one
// blank, and the runs at its ends are removed.
std::string FoldMessage(std::string_view message);

// The message text of the Env in force for `code` as it reads behind a colon in a sentence: on one
// line (FoldMessage), without the full stops at its end, and with a capital first letter lowered
// when a small letter follows it ("Disk full" becomes "disk full", "DOS" stays).
std::string ErrorReason(int code);

// The Env of this target, made on first use.
Env* DefaultEnv();
// The Env in force: the default unless replaced.
Env* CurrentEnv();
// Replaces the Env in force (nullptr restores the default). The caller keeps ownership.
void SetEnv(Env* env);

}  // namespace velmora
