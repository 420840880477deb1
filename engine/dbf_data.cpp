#include "engine/dbf_data.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/dbase7_format.h"
#include "engine/engine_state.h"
#include "engine/foxpro_format.h"
#include "engine/memo_file_fpt.h"
#include "engine/short_text.h"

namespace velmora {

void TDbfData::InitData(std::string_view name) {
  HasMemo = Version == 0x83 || Version == 0x8B || Version == 0xF5 || Version == kDbase7MemoVersion;
  Deleted = false;
  if (Version == 0x83) {
    Memo = TMemoFile3::Create(name, Version);
  } else if (Version == 0x8B || Version == kDbase7MemoVersion) {
    Memo = TMemoFile4::Create(name, Version);
  } else if (IsFoxProVersion(Version)) {
    // The version byte 0xF5 or the header's memo flag announce the file; without either a file
    // that is there is read all the same.
    const bool announced =
        Version == kFoxProMemoVersion || (Header[kHeaderFlagsByte] & kHeaderHasMemo) != 0;
    Memo = TMemoFileFpt::Create(name, Version, announced);
    // Unannounced, the file is needed all the same when a record names a memo block in it.
    if (!Memo && RecordsNameMemoBlocks()) Memo = TMemoFileFpt::Create(name, Version, true);
    HasMemo = Memo != nullptr;
  } else if (std::any_of(Fields.begin(), Fields.end(),
                         [this](const TFieldDesc& d) { return IsMemoField(d); })) {
    // A version byte without the memo bit over memo fields: a .DBT that is there is read all the
    // same, and a missing one is needed when a record names a memo block in it.
    Memo = TMemoFile4::CreateByHeader(name);
    if (!Memo && RecordsNameMemoBlocks()) Memo = TMemoFile3::Create(name, 0x83);
    HasMemo = Memo != nullptr;
  }
  OrderNum = -1;
  CurIndex = nullptr;
  IndexSlots.fill(nullptr);
  Buffered = false;
  CacheBuf.reset();
  CacheSize = 0;
  CacheStart = -1;
}

bool TDbfData::RecordsNameMemoBlocks() {
  std::vector<const TFieldDesc*> memo_fields;
  for (const TFieldDesc& d : Fields) {
    if (IsMemoField(d)) memo_fields.push_back(&d);
  }
  if (memo_fields.empty()) return false;
  Buffered = false;
  OpenExisting(1);
  bool named = false;
  for (int32_t n = 1; n <= NumRecs && !named && FileVar.IsOpen; ++n) {
    ReadRecord(n);
    if (Eof) break;
    for (const TFieldDesc* d : memo_fields) named = named || MemoPointer(*d) > 0;
  }
  TBlockFile::Close();
  // The table is left as opening leaves it: no record read.
  CurRec = 0;
  Eof = Bof = Deleted = false;
  std::fill(RecBuf.begin(), RecBuf.end() - 1, ' ');
  return named;
}

void TDbfData::DropMemo() {
  if (HasMemo && Memo) {
    TMemoFile* memo = Memo;
    Memo = nullptr;
    memo->Done();
  }
  HasMemo = false;
}

void TDbfData::Activate() {
  TDbfFields::Activate();
  if (HasMemo && Memo) Memo->Open();
}

void TDbfData::Close() {
  if (HasMemo && Memo) Memo->Close();
  CacheBuf.reset();
  CacheSize = 0;
  TDbfFields::Close();
}

void TDbfData::Go(int32_t n) {
  Eof = false;
  Bof = false;
  const bool is_code = n >= goLast && n <= goNext;
  // Once goFirst or goLast has read its record, a hidden one is passed by stepping inward from
  // that end.
  const int32_t step = n == goFirst ? goNext : n == goLast ? goPrior : n;
  int32_t pass = n;
  for (;;) {
    if (!Eof && !Bof) ReadRecord(pass);
    // A positive record number is accepted even when Visible would reject the record.
    const bool found = step > 0 || Visible();
    if (found || Eof || Bof) return;
    // A number below 1 was reported by ReadRecord; trying it again would never end.
    if (!is_code) return;
    pass = step;
  }
}

void TDbfData::Skip(int32_t n) {
  if (n == 0) return;
  const int32_t step = n > 0 ? goNext : goPrior;
  int64_t target = static_cast<int64_t>(CurRec) + n;
  Eof = target > NumRecs;
  Bof = target < 1;
  if (target < 1) target = 1;
  if (target > NumRecs) target = NumRecs;
  const int32_t t = static_cast<int32_t>(target);
  if (Eof) {
    Go(t);
    // Go has cleared the flag, so it is set again: from record 5 of 8, Skip(10) aims at 15, lands
    // on 8 and ends with Eof.
    Eof = true;
    return;
  }
  if (Bof) {
    Go(t);
    Bof = true;
    return;
  }
  // The distance counts hidden records too; only a hidden target is left, in the direction of the
  // skip.
  Go(t);
  while (!Visible() && !Eof && !Bof) Go(step);
}

void TDbfData::LoadMemoField(std::string_view name) {
  const TFieldDesc* d = FindField(name);
  if (!d || !IsMemoField(*d)) {
    Error(ecWrongFieldType, toLoadMemo);
    return;
  }
  if (Memo) Memo->LoadMemo(MemoPointer(*d));
}

bool TDbfData::IsMemoField(const TFieldDesc& d) const {
  return d.Type == 'M' || (IsFoxProVersion(Version) && IsMemoFileType(d.Type));
}

int32_t TDbfData::MemoPointer(const TFieldDesc& d) const {
  const TFieldBytes bytes = FieldBytes(d);
  const std::string_view stored(reinterpret_cast<const char*>(RecBuf.data()) + bytes.start,
                                bytes.count);
  // FoxPro tables may hold the block number as 4 binary bytes.
  if (IsFoxProVersion(Version) && stored.size() == 4) {
    // The value is taken as unsigned and capped at 2147483647, so a set top bit cannot give a
    // negative block number.
    return static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(StoredInt32(stored)),
                                                   std::numeric_limits<int32_t>::max()));
  }
  return TextToInt(stored);
}

int32_t TDbfData::CountMemoLines() {
  return Memo ? Memo->LineCount() : 0;
}

std::string TDbfData::GetMemoLine(int32_t j) {
  std::string text;
  if (!Memo) return text;
  // The memo counts lines from 0; the smallest integer is mapped to -1 because subtracting 1 from
  // it would overflow.
  const int32_t index = j > std::numeric_limits<int32_t>::min() ? j - 1 : -1;
  Memo->GetLine(index, text);
  return text;
}

// No key is found here, and the current record stays where it is.
bool TDbfData::Seek(std::string_view) {
  return false;
}
bool TDbfData::SeekNear(std::string_view) {
  return false;
}

}  // namespace velmora
