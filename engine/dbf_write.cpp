// Changing a table file: writing the record buffer as an existing record or appending it as a
// new one, and rewriting the header (version byte, date of the last update, record count).
// Record writes and appends lock their region first, the header rewrite the 8 header bytes;
// each lock is tried 1001 times before the operation gives up with Error(5, 120x). A failed
// write (a short one too: the disk is full) is reported and ends the operation: a failed append
// leaves the file as it was, and the header, its record count and the current record are
// changed only after the record is on disk.
#include <algorithm>
#include <cstdint>

#include "engine/byte_order.h"
#include "engine/dates.h"
#include "engine/dbf_file.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr int kLockTries = 1001;

// Tries Lock once and then up to 1000 more times, without a pause; true once a try succeeds.
template <typename Lock>
bool Retry(Lock lock) {
  for (int i = 0; i < kLockTries; ++i)
    if (lock()) return true;
  return false;
}

}  // namespace

void TDbfFile::WriteHeader() {
  bool locked_here = false;
  if (Shared && !HeaderLocked) {
    if (!Retry([this] { return LockBytes(Handle, 0, 8) == 0; })) {
      Error(reAccessDenied, toWriteHeader);
      return;
    }
    locked_here = true;
  }
  int32_t year = 0, month = 0, day = 0, day_of_week = 0;
  GetToday(year, month, day, day_of_week);
  // Years after 2155 do not fit: the byte keeps the year - 1900 modulo 256.
  Header[1] = static_cast<uint8_t>(year - 1900);
  Header[2] = static_cast<uint8_t>(month);
  Header[3] = static_cast<uint8_t>(day);
  NumRecs = CountRecords();
  PutLe32(Header + 4, static_cast<uint32_t>(NumRecs));
  WriteAt(0, Header, 8);
  const bool written = Status == 0;
  if (locked_here) UnlockBytes(Handle, 0, 8);
  // A header not written is still to be written when the table is closed.
  if (written) State = tsOpen;
}

void TDbfFile::Commit() {
  const uint8_t mode = CommitMode;
  CommitMode = cmNever;
  WriteHeader();
  CommitMode = mode;
  TBlockFile::Commit();
}

void TDbfFile::WriteRecord(int32_t n) {
  if (n > NumRecs || n < 1) {
    AppendRecord();
    return;
  }
  if (RecLen < 1 || RecBuf.size() < static_cast<size_t>(RecLen) + 1) return;
  const int32_t kept = CurRec;
  CurRec = n;
  if (!Retry([this] { return LockRecord(); })) {
    // Put back before reporting, so that CurRec is unchanged also when the report ends the run.
    CurRec = kept;
    Error(reAccessDenied, toWriteRecord);
    return;
  }
  State = tsChanged;
  WriteAt(static_cast<int64_t>(HeaderLen) + (static_cast<int64_t>(n) - 1) * RecLen, RecBuf.data(),
          RecLen);
  ReleaseLock();
}

void TDbfFile::WriteCurrent() {
  WriteRecord(CurRec);
}

void TDbfFile::AppendRecord() {
  if (RecLen < 1 || RecBuf.size() < static_cast<size_t>(RecLen) + 1) return;
  if (!Retry([this] { return LockAppend(); })) {
    Error(reAccessDenied, toAppend);
    return;
  }
  State = tsChanged;
  const int64_t size = SizeInRecs();
  const int64_t back = (size - HeaderLen) % RecLen;
  // The number the new record gets in the file. It is NumRecs + 1 unless another process
  // appended since NumRecs was counted; then that count would name another process's record.
  const int64_t appended = (size - HeaderLen) / RecLen + 1;
  WriteAtEnd(RecBuf.data(), RecLen + 1, static_cast<int32_t>(back));
  const bool written = Status == 0;
  ReleaseLock();
  if (!written) return;
  CurRec = static_cast<int32_t>(std::clamp<int64_t>(appended, 1, INT32_MAX));
  WriteHeader();
}

}  // namespace velmora
