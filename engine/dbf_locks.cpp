// The table's byte-range locks: record, append and whole-table regions above the lock offset
// base, nested by LockDepth. The block file holds one region at a time; asking again for the
// held region succeeds without a platform call, so nesting only counts. On a file that is not
// shared every lock succeeds and nothing is locked.
#include <cstdint>

#include "engine/dbf_file.h"

namespace velmora {

namespace {

// Record, append and table regions lie from here on, above every byte of a table below 1 GiB.
constexpr uint64_t kLockBase = 0x40000000;
constexpr uint64_t kTableLockLength = 0x3FFFFFFF;

// One try of the region (`offset`, `length`); true when it is held afterwards.
bool TryLock(TDbfFile& t, uint64_t offset, uint64_t length) {
  if (!t.Shared) return true;
  if (!t.Locked) t.LockDepth = 0;
  const int32_t rc = t.HeaderLocked ? 0 : t.LockRegion(offset, length);
  if (rc != 0) return false;
  ++t.LockDepth;
  return true;
}

}  // namespace

bool TDbfFile::LockRecord() {
  const int64_t at = static_cast<int64_t>(HeaderLen) +
                     (static_cast<int64_t>(CurRec) - 1) * static_cast<int64_t>(RecLen);
  return TryLock(*this, kLockBase + static_cast<uint64_t>(at), static_cast<uint64_t>(RecLen));
}

bool TDbfFile::LockAppend() {
  const int64_t size = SizeInRecs();
  const bool fresh = Shared && !Locked && !HeaderLocked;
  if (!TryLock(*this, kLockBase + static_cast<uint64_t>(size), static_cast<uint64_t>(RecLen) + 1))
    return false;
  // The region is named by the file length read before the lock was granted. Another process
  // may have appended and released its lock in between; this region then no longer guards the end
  // of the file, and a second appender could hold the region of the new length at the same time.
  if (fresh && SizeInRecs() != size) {
    Unlock();
    LockDepth = 0;
    return false;
  }
  return true;
}

bool TDbfFile::LockTable() {
  HeaderLocked = TryLock(*this, kLockBase, kTableLockLength);
  return HeaderLocked;
}

void TDbfFile::ReleaseLock() {
  if (!Locked) {
    LockDepth = 0;
    return;
  }
  if (--LockDepth > 0) return;
  Unlock();
  if (CommitMode == cmOnUnlock) WriteHeader();
  HeaderLocked = false;
}

}  // namespace velmora
