// Changing a table file: writing the record buffer as an existing record or appending it as a
// new one, which rewrites the header (dbf_header.cpp). Record writes and appends lock their
// region first; each lock is tried 1001 times before the operation gives up with Error(5, 120x).
// A failed write (a short one too: the disk is full) is reported and ends the operation: a
// failed append leaves the file as it was, and the header, its record count and the current
// record are changed only after the record is on disk.
#include <algorithm>
#include <cstdint>

#include "engine/dbf_file.h"
#include "engine/lock_tries.h"
#include "platform/runtime.h"

namespace velmora {

void TDbfFile::WriteRecord(int32_t n) {
  if (n > NumRecs || n < 1) {
    AppendRecord();
    return;
  }
  if (RecLen < 1 || RecBuf.size() < static_cast<size_t>(RecLen) + 1) return;
  const int32_t kept = CurRec;
  CurRec = n;
  if (!RetryLock([this] { return LockRecord(); })) {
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
  if (!RetryLock([this] { return LockAppend(); })) {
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
