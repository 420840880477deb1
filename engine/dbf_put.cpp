// Storing values into the record buffer, the deletion mark, and lines into the memo to be saved.
// Nothing here writes to the file except DeleteRecord and RecallRecord, which write the current
// record through WriteRecord.
//
// Text is stored by the field's type letter: "C", "D" and "L" left-aligned and cut after the
// field length; every other type right-aligned, keeping the last field-length characters. A
// field whose descriptor reaches past the record length gets only the bytes that lie inside the
// record, the same bytes that reading hands out.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/dates.h"
#include "engine/dbf_data.h"
#include "engine/dbf_fields.h"
#include "engine/engine_state.h"
#include "engine/short_text.h"

namespace velmora {

namespace {

bool IsLeftAligned(char type) {
  return type == 'C' || type == 'D' || type == 'L';
}

}  // namespace

void TDbfFields::StoreText(const TFieldDesc& d, std::string_view text) {
  // Padded to the whole field, which may be longer than the short texts of short_text.h.
  std::string stored(d.Len, ' ');
  const size_t n = std::min(text.size(), stored.size());
  if (IsLeftAligned(d.Type)) {
    std::memcpy(stored.data(), text.data(), n);
  } else {
    std::memcpy(stored.data() + stored.size() - n, text.data() + text.size() - n, n);
  }
  const TFieldBytes bytes = FieldBytes(d);
  if (bytes.count > 0) std::memcpy(RecBuf.data() + bytes.start, stored.data(), bytes.count);
}

void TDbfFields::BlankRecord() {
  if (RecLen < 1 || RecBuf.size() < static_cast<size_t>(RecLen)) return;
  std::memset(RecBuf.data(), ' ', static_cast<size_t>(RecLen));
}

void TDbfFields::PutRaw(int32_t i, std::string_view text) {
  if (const TFieldDesc* d = FieldAt(i)) StoreText(*d, text);
}

bool TDbfFields::PutNumber(int32_t i, long double value) {
  const TFieldDesc* d = FieldAt(i);
  if (!d) return false;
  const std::string text = NumToText(value, d->Len, d->Dec);
  // Cut to the field, a number would read as another one.
  if (!std::isfinite(value) || text.size() > d->Len) {
    StoreText(*d, std::string(d->Len, '*'));
    return false;
  }
  StoreText(*d, text);
  return true;
}

void TDbfFields::PutDate(int32_t i, int32_t day) {
  if (const TFieldDesc* d = FieldAt(i)) StoreText(*d, DateToStamp(day));
}

void TDbfFields::PutLogical(int32_t i, bool value) {
  if (const TFieldDesc* d = FieldAt(i)) StoreText(*d, BoolToText(value));
}

void TDbfFields::PutText(int32_t i, std::string_view text) {
  const TFieldDesc* d = FieldAt(i);
  if (!d) return;
  // A text that is no valid date gives -1, stored as a blank date.
  StoreText(*d, d->Type == 'D' ? DateToStamp(TextToDate(text)) : std::string(text));
}

void TDbfFields::PutRawByName(std::string_view name, std::string_view text) {
  if (const TFieldDesc* d = FindField(name)) PutRaw(d->Num, text);
}

void TDbfFields::PutTextByName(std::string_view name, std::string_view text) {
  if (const TFieldDesc* d = FindField(name)) PutText(d->Num, text);
}

bool TDbfFields::PutNumberByName(std::string_view name, long double value) {
  const TFieldDesc* d = TypedLookup(name, 'N');
  return d && PutNumber(d->Num, value);
}

void TDbfFields::PutDateByName(std::string_view name, int32_t day) {
  if (const TFieldDesc* d = TypedLookup(name, 'D')) PutDate(d->Num, day);
}

void TDbfFields::PutLogicalByName(std::string_view name, bool value) {
  if (const TFieldDesc* d = TypedLookup(name, 'L')) PutLogical(d->Num, value);
}

bool TDbfFields::CheckCurrentRecord() {
  if (CurRec >= 1 && CurRec <= NumRecs) return true;
  // Writing record 0 would append the buffer as a new record.
  Error(ecRecordBelowOne, toWriteRecord);
  return false;
}

void TDbfFields::DeleteRecord() {
  if (!CheckCurrentRecord()) return;
  Deleted = true;
  if (!RecBuf.empty()) RecBuf[0] = '*';
  WriteRecord(CurRec);
}

void TDbfFields::RecallRecord() {
  if (!CheckCurrentRecord()) return;
  Deleted = false;
  if (!RecBuf.empty()) RecBuf[0] = ' ';
  WriteRecord(CurRec);
}

void TDbfData::InsertMemoLine(int32_t j, std::string_view text) {
  if (!Memo) return;
  Memo->InsertLine(j > std::numeric_limits<int32_t>::min() ? j - 1 : -1, text);
}

}  // namespace velmora
