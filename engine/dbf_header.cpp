// Rewriting the header of a table (version byte, date of the last update, record count) under
// the lock of its 8 bytes, tried 1001 times before it gives up with Error(5, 1201): when a changed
// table is closed, when a lock is released in commit mode 3, and on Commit.
#include <cstdint>

#include "engine/byte_order.h"
#include "engine/dates.h"
#include "engine/dbf_file.h"
#include "engine/lock_tries.h"
#include "platform/runtime.h"

namespace velmora {

void TDbfFile::WriteHeader() {
  bool locked_here = false;
  if (Shared && !HeaderLocked) {
    if (!RetryLock([this] { return LockBytes(Handle, 0, 8) == 0; })) {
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

}  // namespace velmora
