// Changing a table: header rewriting, and the record writing, lock and value-storing operations.
// Only WriteHeader and Commit do their work here; the others are placeholders that change
// nothing and lock nothing, since the reading side never calls them.
#include <cstdint>

#include "engine/dates.h"
#include "engine/dbf_fields.h"
#include "engine/dbf_file.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr int kLockTries = 1001;

}  // namespace

void TDbfFile::WriteHeader() {
  bool locked_here = false;
  if (Shared && !HeaderLocked) {
    int32_t rc = -1;
    for (int i = 0; i < kLockTries && rc != 0; ++i) rc = LockBytes(Handle, 0, 8);
    if (rc != 0) {
      Error(reAccessDenied, toWriteHeader);
      return;
    }
    locked_here = true;
  }
  int32_t year = 0, month = 0, day = 0, day_of_week = 0;
  GetToday(year, month, day, day_of_week);
  Header[1] = static_cast<uint8_t>(year - 1900);  // wraps after 2155
  Header[2] = static_cast<uint8_t>(month);
  Header[3] = static_cast<uint8_t>(day);
  NumRecs = CountRecords();
  const uint32_t count = static_cast<uint32_t>(NumRecs);
  for (int i = 0; i < 4; ++i) Header[4 + i] = static_cast<uint8_t>(count >> (8 * i));
  WriteAt(0, Header, 8);
  if (locked_here) UnlockBytes(Handle, 0, 8);
  State = tsOpen;
}

void TDbfFile::Commit() {
  const uint8_t mode = CommitMode;
  CommitMode = cmNever;
  WriteHeader();
  CommitMode = mode;
  TBlockFile::Commit();
}

void TDbfFile::AppendRecord() {}
bool TDbfFile::LockAppend() {
  return false;
}
bool TDbfFile::LockTable() {
  return false;
}
void TDbfFile::ReleaseLock() {}
bool TDbfFile::LockRecord() {
  return false;
}
void TDbfFile::WriteRecord(int32_t) {}
void TDbfFile::WriteCurrent() {
  WriteRecord(CurRec);
}

void TDbfFields::BlankRecord() {}
void TDbfFields::PutDateByName(std::string_view, int32_t) {}
void TDbfFields::PutDate(int32_t, int32_t) {}
void TDbfFields::DeleteRecord() {}
void TDbfFields::PutRawByName(std::string_view, std::string_view) {}
void TDbfFields::PutRaw(int32_t, std::string_view) {}
void TDbfFields::PutLogicalByName(std::string_view, bool) {}
void TDbfFields::PutLogical(int32_t, bool) {}
void TDbfFields::PutNumberByName(std::string_view, long double) {}
void TDbfFields::PutNumber(int32_t, long double) {}
void TDbfFields::PutTextByName(std::string_view, std::string_view) {}
void TDbfFields::PutText(int32_t, std::string_view) {}
void TDbfFields::RecallRecord() {}

}  // namespace velmora
