/*
 * Keeps one platform file per object and turns record positions into byte transfers on it. Init
 * binds a name and mode, OpenExisting or CreateNew then obtains the handle and record size, and
 * later reads and writes first ask CheckOpen. SeekOffset scales the position, Transfer moves the
 * bytes, and Check stores the result in Status before handing a failure to the virtual Error.
 * FileVar.IsOpen alone decides whether the file counts as open.
 */
#include "engine/block_file.h"

#include <algorithm>
#include <string>

#include "engine/error_place.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr size_t kMaxFileName = 80;
// The platform's code for a seek to a negative offset.
constexpr int32_t kNegativeSeek = 131;
// Largest single platform transfer; longer runs are moved in pieces.
constexpr int64_t kMaxTransfer = 0x40000000;
constexpr uint8_t kEntryMask = faReadOnly | faHidden | faSysFile | faArchive;

bool FindFileEntry(std::string_view name, DirEntry* entry) {
  *entry = DirEntry{};
  if (name.empty()) return false;
  // A failed search may have written to the entry, so it is cleared again: AssignName reads attr
  // without testing Exists.
  if (CurrentEnv()->FindEntry(name, kEntryMask, entry) == 0) return true;
  *entry = DirEntry{};
  return false;
}

}  // namespace

void TBlockFile::Init(std::string_view name, uint8_t mode) {
  Mode = mode;
  // Set before AssignName, which reads Shared when a read-only file forces another Mode.
  Shared = mode > 8;
  AssignName(name);
  Handle = 0;
  RecSize = 0;
  Locked = false;
  CommitMode = cmNever;
  auto& files = OpenFiles();
  if (files.size() == files.capacity()) files.reserve(files.capacity() + 16);
  files.push_back(this);
}

TBlockFile::~TBlockFile() {
  auto& files = OpenFiles();
  files.erase(std::remove(files.begin(), files.end(), this), files.end());
}

void TBlockFile::Done() {
  // Bound to this class on purpose of the call: a descendant's own Close does not run from here.
  TBlockFile::Close();
  auto& files = OpenFiles();
  files.erase(std::remove(files.begin(), files.end(), this), files.end());
  // The object must come from new, and the caller must not touch it after this call.
  delete this;
}

bool TBlockFile::CheckOpen(int32_t op) {
  if (FileVar.IsOpen) return true;
  Check(reFileNotOpen, op);
  return false;
}

void TBlockFile::Check(int result, int32_t op) {
  Status = result;
  // Error is virtual and an override may return, so callers still need their own way out after a
  // failure.
  if (Status != 0) Error(Status, op);
}

int64_t TBlockFile::SeekOffset(int64_t pos, int32_t op) {
  if (pos < 0) {
    Check(kNegativeSeek, op);
    return -1;
  }
  // A RecSize of 0, as before the first open, counts as 1, so positions are then plain bytes.
  // Position 5 with 32-byte records gives offset 160.
  return pos * std::max<int64_t>(RecSize, 1);
}

int TBlockFile::Transfer(bool write, int64_t offset, void* buf, int32_t count) {
  // Widened before multiplying, because count times RecSize can exceed 32 bits. A negative count
  // moves nothing.
  int64_t bytes = static_cast<int64_t>(std::max(count, 0)) * std::max(RecSize, 1);
  int64_t done = 0;
  int rc = 0;
  while (rc == 0 && done < bytes) {
    uint32_t piece = static_cast<uint32_t>(std::min<int64_t>(bytes - done, kMaxTransfer));
    uint32_t moved = 0;
    char* at = static_cast<char*>(buf) + done;
    rc = write ? CurrentEnv()->WriteAt(FileVar.Handle, offset + done, at, piece, &moved)
               : CurrentEnv()->ReadAt(FileVar.Handle, offset + done, at, piece, &moved);
    done += moved;
    // A short piece ends the run even with rc 0; at the end of a file the loop would otherwise
    // repeat forever. Reading 3 records of 100 bytes where 250 remain gives TransferredBytes 250
    // and Transferred 2.
    if (moved < piece) break;
  }
  TransferredBytes = done;
  // Most transfers count bytes: no division for them.
  Transferred = static_cast<int32_t>(RecSize <= 1 ? done : done / RecSize);
  // A write that moves fewer bytes than asked has found the disk full.
  if (write && rc == 0 && done < bytes) rc = reDiskFull;
  return rc;
}

void TBlockFile::CloseForReopen() {
  if (!FileVar.IsOpen) return;
  CurrentEnv()->CloseFile(FileVar.Handle);
  FileVar.IsOpen = false;
  FileVar.Handle = 0;
  Locked = false;
}

void TBlockFile::FinishOpen(int rc, FileHandle h, int32_t rec_size, int32_t op) {
  if (rc == 0) {
    FileVar.Handle = h;
    FileVar.IsOpen = true;
    FileVar.RecSize = rec_size;
  }
  Check(rc, op);
  Position = 0;
  RecSize = rec_size;
  // After a failed open this copies 0, since FileVar.Handle is set only on success.
  Handle = FileVar.Handle;
  if (!Shared) return;
  // A file system without region locks answers the probe with 1.
  if (LockRegion(0, 1) == reInvalidFunction) {
    Shared = false;
  } else {
    // If another holder's lock defeated the probe, Locked is false and Unlock returns 0, which
    // clears the lock error from Status.
    Status = Unlock();
  }
}

void TBlockFile::WriteAtEnd(const void* buf, int32_t count, int32_t back) {
  if (!CheckOpen(bfWriteAtEnd)) return;
  const int64_t old_bytes = SizeInBytes();
  const int64_t rec = std::max<int64_t>(RecSize, 1);
  int64_t start = old_bytes / rec - back;
  int64_t offset = SeekOffset(start, bfWriteAtEnd);
  if (offset < 0) return;
  // The records past the old end are written first, the `back` records before it only once the
  // file has grown: a write that fails or falls short is undone by cutting the file back to its
  // old length, and leaves the file as it was.
  const int32_t over = std::clamp(back, 0, std::max(count, 0));
  auto* from = static_cast<char*>(const_cast<void*>(buf));
  int rc = 0;
  int64_t moved = 0;
  // With RecSize 1, an old length of 1000, back 1 and count 33, start is 999 and over is 1: bytes
  // 1 to 32 of the buffer go to offset 1000 first, then byte 0 goes to 999.
  if (over < count) {
    rc = Transfer(true, offset + over * rec, from + over * rec, count - over);
    moved = TransferredBytes;
  }
  if (rc == 0 && over > 0) {
    rc = Transfer(true, offset, from, over);
    moved += TransferredBytes;
  }
  if (rc != 0) {
    CurrentEnv()->Truncate(FileVar.Handle, static_cast<uint64_t>(old_bytes));
    moved = 0;
  }
  TransferredBytes = moved;
  Transferred = static_cast<int32_t>(moved / rec);
  Position = start + count;
  Check(rc, bfWriteAtEnd);
  if (CommitMode == cmEveryWrite || CommitMode == cmAppendOnly) Commit();
}

void TBlockFile::AssignName(std::string_view name) {
  // FileName is the shortened copy used in error texts; the platform calls use the whole name in
  // FileVar.Name.
  FileName = std::string(name.substr(0, kMaxFileName));
  Exists = FindFileEntry(name, &DirEntryFound);
  if (DirEntryFound.attr & faReadOnly) Mode = Shared ? (omRead | omDenyWrite) : omRead;
  FileVar.Name = std::string(name);
  Status = 0;
  Position = 0;
}

void TBlockFile::Close() {
  if (!FileVar.IsOpen) return;
  // Must come before the handle is closed, because Unlock needs it and may also commit under
  // cmOnUnlock.
  if (Locked) Unlock();
  int rc = CurrentEnv()->CloseFile(FileVar.Handle);
  FileVar.IsOpen = false;
  FileVar.Handle = 0;
  // Closing the file gives back every region it held.
  Locked = false;
  // Reported last, when the object is already marked closed, so an error handler that calls Close
  // again does not close the handle twice.
  Check(rc, bfClose);
}

void TBlockFile::EraseFile() {
  if (Shared) return Check(reAccessDenied, bfEraseFile);
  Check(CurrentEnv()->DeleteFile(FileVar.Name), bfEraseFile);
}

void TBlockFile::Error(int32_t code, int32_t op) {
  const std::string place = ErrorPlace(code, op, FileName);
  RunError(code, place.c_str());
}

int64_t TBlockFile::SizeInBytes() {
  if (!CheckOpen(bfSizeInRecs)) return 0;
  uint64_t size = 0;
  Check(CurrentEnv()->FileSize(FileVar.Handle, &size), bfSizeInRecs);
  if (Status != 0) return 0;
  return static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX));
}

int64_t TBlockFile::SizeInRecs() {
  // A trailing partial record is not counted: 1050 bytes in records of 100 give 10.
  return SizeInBytes() / std::max(RecSize, 1);
}

void TBlockFile::Commit() {
  if (!CheckOpen(bfCommit)) return;
  Check(CurrentEnv()->Sync(Handle), bfCommit);
}

int32_t TBlockFile::LockAll() {
  // The region is fixed at the present size, so records appended later lie outside it. Calling
  // this again after such growth, with the lock still held, asks for another length and gets
  // reLockViolation.
  return LockRegion(0, SizeInRecs() * std::max(RecSize, 1));
}

// Results go to Status and the return value, not through Error, so a caller can try again after a
// conflict.
int32_t TBlockFile::LockRegion(uint64_t offset, uint64_t length) {
  if (!Shared) {
    Status = reInvalidFunction;
  } else if (Locked) {
    // Locks do not nest: repeating the held region succeeds without a new platform call, and a
    // single Unlock releases it.
    Status = (offset == LockOffset && length == LockLength) ? 0 : reLockViolation;
  } else {
    LockOffset = offset;
    LockLength = length;
    Status = LockBytes(Handle, offset, length);
    Locked = Status == 0;
  }
  return Status;
}

void TBlockFile::ReadAt(int64_t pos, void* buf, int32_t count) {
  if (pos == -1) pos = Position;
  if (!CheckOpen(bfReadAt)) return;
  int64_t offset = SeekOffset(pos, bfReadAt);
  if (offset < 0) return;
  int rc = Transfer(false, offset, buf, count);
  // Position advances by the count asked for, not the count moved: 5 records asked at 10 leave it
  // at 15 even if the file ended after 2.
  Position = pos + count;
  Check(rc, bfReadAt);
}

void TBlockFile::RenameFile(std::string_view new_name) {
  if (Shared) return Check(reAccessDenied, bfRenameFile);
  Status = CurrentEnv()->RenameFile(FileVar.Name, new_name);
  // On failure the old name stays bound, so later calls still reach the existing file.
  if (Status == 0) FileVar.Name = std::string(new_name);
  FileName = std::string(new_name.substr(0, kMaxFileName));
  if (Status != 0) Error(Status, bfRenameFile);
}

void TBlockFile::OpenExisting(int32_t rec_size) {
  CloseForReopen();
  FileHandle h = 0;
  int rc = CurrentEnv()->OpenFile(FileVar.Name, Mode, &h);
  FinishOpen(rc, h, rec_size, bfOpenExisting);
}

void TBlockFile::CreateNew(int32_t rec_size) {
  CloseForReopen();
  FileHandle h = 0;
  int rc = CurrentEnv()->CreateFile(FileVar.Name, &h);
  FinishOpen(rc, h, rec_size, bfCreateNew);
}

void TBlockFile::SetCommitMode(uint8_t value) {
  CommitMode = value;
}

void TBlockFile::TruncateAt(int64_t pos) {
  if (Shared) return Check(reAccessDenied, bfTruncateAt);
  if (pos == -1) pos = Position;
  if (!CheckOpen(bfTruncateAt)) return;
  int64_t offset = SeekOffset(pos, bfTruncateAt);
  if (offset < 0) return;
  Check(CurrentEnv()->Truncate(FileVar.Handle, offset), bfTruncateAt);
}

int32_t TBlockFile::Unlock() {
  if (!Locked) return 0;
  int32_t result = UnlockBytes(Handle, LockOffset, LockLength);
  // A failed release keeps Locked set, so a later Unlock tries the same region again.
  Locked = result != 0;
  if (CommitMode == cmOnUnlock) Commit();
  return result;
}

void TBlockFile::WriteAt(int64_t pos, const void* buf, int32_t count) {
  if (pos == -1) pos = Position;
  if (!CheckOpen(bfWriteAt)) return;
  int64_t offset = SeekOffset(pos, bfWriteAt);
  if (offset < 0) return;
  int rc = Transfer(true, offset, const_cast<void*>(buf), count);
  Position = pos + count;
  Check(rc, bfWriteAt);
  // Unlike WriteAtEnd, this does not commit under cmAppendOnly.
  if (CommitMode == cmEveryWrite) Commit();
}

}  // namespace velmora
