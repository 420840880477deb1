#include "engine/dbf_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "engine/byte_order.h"
#include "engine/dates.h"
#include "engine/dbase7_format.h"
#include "engine/engine_state.h"
#include "engine/error_place.h"
#include "engine/short_text.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr uint8_t kTableMode = omReadWrite | omDenyNone;  // 0x42

bool IsTableVersion(uint8_t v) {
  return v == 0x03 || v == 0x83 || v == 0x8B || IsFoxProVersion(v) || IsDbase7Version(v);
}

constexpr uint8_t kDescriptorEnd = 0x0D;
constexpr uint8_t kEndMark = 0x1A;

// The type letters of the dialects: the letters, and FoxPro's and Harbour's signs for
// _NullFlags, date-times, auto-increment numbers, modification times and row versions.
bool IsDialectType(char type) {
  return (type >= 'A' && type <= 'Z') || type == '0' || type == '@' || type == '+' || type == '=' ||
         type == '^';
}

// A stored name as a message shows it: bytes outside printable ASCII as "?".
std::string ShownName(std::string name) {
  for (char& c : name) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return name;
}

// Where a descriptor's parts lie: the header's size (the first descriptor's offset), the
// descriptor's size, and the offsets of its name, type letter, length and decimal count.
struct TDescriptorLayout {
  size_t first;
  size_t size;
  size_t name_size;
  size_t type_at;
  size_t length_at;
  size_t decimals_at;
  int name_chars;  // what GetFieldName gives of a name at most
};

// dBase III, dBase IV and FoxPro: the 11th name byte is never part of the name asked for.
constexpr TDescriptorLayout kDescriptors32 = {32, 32, 11, 11, 16, 17, 10};
constexpr TDescriptorLayout kDescriptors48 = {
    kDbase7HeaderLen, kDbase7DescriptorLen, 32, 32, 33, 34, 32};

const TDescriptorLayout& LayoutOf(uint8_t version) {
  return IsDbase7Version(version) ? kDescriptors48 : kDescriptors32;
}

}  // namespace

bool TDbfFile::InitFile(std::string_view name) {
  std::string file_name = std::string(name) + DefaultTableExt;
  if (file_name.size() > kShortText) file_name.resize(kShortText);
  TBlockFile::Init(file_name, kTableMode);
  if (!Exists) {
    State = tsMissing;
    Error(reFileNotFound, toOpen);
    return false;
  }
  OpenExisting(1);
  // Status may hold the lock probe's 1 (no region locks here): only a file that did not open
  // stops the opening.
  if (!FileVar.IsOpen) return false;
  if (!ReadHeader()) return false;
  NumRecs = CountRecords();
  CurRec = 0;
  Eof = false;
  Bof = false;
  if (!ReadDescriptors()) return false;
  TBlockFile::Close();
  RecBuf.assign(static_cast<size_t>(RecLen) + 1, ' ');
  RecBuf[RecLen] = kEndMark;
  HeaderLocked = false;
  LockDepth = 0;
  State = tsClosed;
  NumberFields();
  return true;
}

bool TDbfFile::ReadHeader() {
  ReadAt(0, Header, sizeof Header);
  if (Status != 0) return false;
  const bool whole = Transferred == static_cast<int32_t>(sizeof Header);
  if (!IsTableVersion(Header[0])) return Refuse(kNoVersionReason);
  // Lengths that cannot describe a table would make the descriptor block, the record count or
  // the record buffer meaningless: such a file is refused as not being a table.
  if (!whole) return Refuse("fewer than 32 header bytes");
  HeaderLen = GetLe16(Header + 8);
  RecLen = GetLe16(Header + 10);
  const int64_t size = SizeInRecs();
  const auto least = static_cast<int32_t>(LayoutOf(Header[0]).first + 1);
  if (HeaderLen < least) {
    return Refuse("header length " + std::to_string(HeaderLen) + " below " + std::to_string(least));
  }
  if (RecLen < 1) return Refuse("record length 0");
  if (HeaderLen > size) {
    return Refuse("header length " + std::to_string(HeaderLen) + " beyond the file's " +
                  std::to_string(size) + " bytes");
  }
  LanguageDriverName.clear();
  if (IsDbase7Version(Header[0])) {
    uint8_t name[kDbase7DriverNameLen] = {};
    ReadAt(kDbase7DriverNameAt, name, sizeof name);
    if (Status != 0) return false;
    LanguageDriverName = FieldNameStr(name, sizeof name);
  }
  Version = Header[0];
  return true;
}

bool TDbfFile::Refuse(std::string_view reason) {
  Version = 0;
  const TReportingReason reporting(reason);
  Error(ecNotATable, toOpen);
  return false;
}

bool TDbfFile::ReadDescriptors() {
  const TDescriptorLayout& layout = LayoutOf(Version);
  const int32_t block_len = HeaderLen - static_cast<int32_t>(layout.first) - 1;
  NumFields = block_len / static_cast<int32_t>(layout.size);
  std::vector<uint8_t> block(static_cast<size_t>(block_len), 0);
  if (block_len > 0) {
    ReadAt(static_cast<int64_t>(layout.first), block.data(), block_len);
    if (Status != 0) return false;
  }
  // The descriptors end at the terminator; what follows it (a back-link, padding) is no field.
  for (int32_t i = 0; i < NumFields; ++i) {
    if (block[layout.size * static_cast<size_t>(i)] == kDescriptorEnd) {
      NumFields = i;
      break;
    }
  }
  Fields.assign(static_cast<size_t>(NumFields), TFieldDesc{});
  FieldBits.clear();
  if (IsVisualFoxProVersion(Version)) FieldBits.resize(static_cast<size_t>(NumFields));
  for (int32_t i = 0; i < NumFields; ++i) {
    const uint8_t* desc = block.data() + layout.size * static_cast<size_t>(i);
    TFieldDesc& d = Fields[static_cast<size_t>(i)];
    std::memcpy(d.Name, desc, layout.name_size);
    d.Type = static_cast<char>(desc[layout.type_at]);
    d.Len = desc[layout.length_at];
    d.Dec = desc[layout.decimals_at];
    if (!FieldBits.empty()) FieldBits[i].flags = desc[kDescriptorFlagsByte];
  }
  FieldNameMax = layout.name_chars;
  for (int32_t i = 0; i < NumFields; ++i) {
    const TFieldDesc& d = Fields[static_cast<size_t>(i)];
    if (IsDialectType(d.Type)) continue;
    char type[8];
    std::snprintf(type, sizeof type, "0x%02X", static_cast<uint8_t>(d.Type));
    return Refuse("field " + std::to_string(i + 1) + " " +
                  ShownName(FieldNameStr(d.Name, FieldNameMax)) + " has the type byte " + type +
                  " of no dBase dialect");
  }
  WidenLongCharFields();
  return true;
}

void TDbfFile::WidenLongCharFields() {
  int64_t short_len = 1;
  int64_t long_len = 1;
  for (const TFieldDesc& d : Fields) {
    short_len += d.Len;
    long_len += d.Len + (d.Type == 'C' ? 256 * d.Dec : 0);
  }
  // Only the record length tells the long reading from a short field with decimals.
  if (long_len == short_len || long_len != RecLen) return;
  for (TFieldDesc& d : Fields) {
    if (d.Type != 'C' || d.Dec == 0) continue;
    d.Len = static_cast<uint16_t>(d.Len + 256 * d.Dec);
    d.Dec = 0;
  }
}

void TDbfFile::NumberFields() {
  int32_t pos = 1;
  for (int32_t i = 0; i < NumFields; ++i) {
    Fields[i].Num = static_cast<int16_t>(i + 1);
    Fields[i].Pos = pos;
    pos += Fields[i].Len;
  }
  if (!FieldBits.empty()) TakeSystemFields();
}

void TDbfFile::TakeSystemFields() {
  std::vector<TFieldDesc> kept;
  std::vector<TFieldBits> bits;
  for (size_t i = 0; i < Fields.size(); ++i) {
    if (FieldBits[i].flags & ffSystem) {
      if (Fields[i].Type == kNullFlagsType && NullFlagsPos == 0) {
        NullFlagsPos = Fields[i].Pos;
        NullFlagsLen = Fields[i].Len;
      }
      continue;
    }
    kept.push_back(Fields[i]);
    bits.push_back(FieldBits[i]);
  }
  int16_t next_bit = 0;
  bool variable = false;
  for (size_t i = 0; i < kept.size(); ++i) {
    kept[i].Num = static_cast<int16_t>(i + 1);
    if (kept[i].Type == 'V' || kept[i].Type == 'Q') {
      bits[i].length_bit = next_bit++;
      variable = true;
    }
    if (bits[i].flags & ffNullable) bits[i].null_bit = next_bit++;
  }
  // Some writers give every field the bit of its place instead; their _NullFlags is then longer
  // than the bits above need, and holds one for each field.
  const int64_t needed = (next_bit + 7) / 8;
  const int64_t one_each = (static_cast<int64_t>(kept.size()) + 7) / 8;
  if (!variable && NullFlagsLen > needed && NullFlagsLen == one_each) {
    for (size_t i = 0; i < kept.size(); ++i) {
      if (bits[i].flags & ffNullable) bits[i].null_bit = static_cast<int16_t>(i);
    }
  }
  Fields = std::move(kept);
  FieldBits = std::move(bits);
  NumFields = static_cast<int32_t>(Fields.size());
}

void TDbfFile::ReleaseBuffers() {
  RecBuf.clear();
  RecBuf.shrink_to_fit();
  read_buf_.clear();
  read_buf_.shrink_to_fit();
  Fields.clear();
  Fields.shrink_to_fit();
  FieldBits.clear();
  FieldBits.shrink_to_fit();
}

void TDbfFile::Activate() {
  if (State == tsClosed) {
    OpenExisting(1);
    State = tsOpen;
    CurRec = 0;
    LockDepth = 0;
    // Closing released every region, the whole-table lock too.
    HeaderLocked = false;
  }
}

int32_t TDbfFile::CountRecords() {
  if (RecLen < 1) return 0;
  const int64_t size = SizeInRecs();
  int64_t n = (size - HeaderLen) / RecLen;
  // A record of one byte is only its deletion mark: a last byte 0x1A is the end-of-file mark.
  if (RecLen == 1 && n > 0 && FirstByteIsEndMark(size - 1)) --n;
  // Bytes behind the end mark may fill records of their own: a record past the stored count that
  // begins with the mark ends the table there. The record checked is the one where a read found
  // the mark (end_mark_rec_), else the first record past the stored count.
  const int64_t stored = StoredRecordCount();
  const int64_t mark = end_mark_rec_ > stored ? end_mark_rec_ : stored + 1;
  if (n >= mark && FirstByteIsEndMark(HeaderLen + (mark - 1) * RecLen)) n = mark - 1;
  return static_cast<int32_t>(std::clamp<int64_t>(n, 0, std::numeric_limits<int32_t>::max()));
}

int64_t TDbfFile::StoredRecordCount() const {
  return GetLe32(Header + 4);
}

bool TDbfFile::FirstByteIsEndMark(int64_t pos) {
  if (!FileVar.IsOpen) return false;
  const int64_t position = Position;
  uint8_t byte = 0;
  TBlockFile::ReadAt(pos, &byte, 1);
  Position = position;
  return Transferred == 1 && byte == kEndMark;
}

void TDbfFile::ReadRecord(int32_t n) {
  if (NumRecs == 0) {
    Eof = true;
    Bof = true;
    return;
  }
  Eof = false;
  Bof = false;
  int64_t target = n;
  switch (n) {
    case goNext:
      target = static_cast<int64_t>(CurRec) + 1;
      // A one-byte end-of-file mark would read as a record of length 1: past the known count
      // only counting the records of the file again tells whether there is a next one.
      if (RecLen == 1 && target > NumRecs) {
        NumRecs = CountRecords();
        if (target > NumRecs) {
          Eof = true;
          return;
        }
      }
      break;
    case goPrior:
      // Before the first read (CurRec 0) there is no prior record either: Bof, nothing read.
      target = static_cast<int64_t>(CurRec) - 1;
      if (target < 1) {
        Bof = true;
        return;
      }
      break;
    case goFirst:
      target = 1;
      break;
    case goLast:
      NumRecs = CountRecords();
      target = NumRecs;
      if (target < 1) {  // the file shrank to no records since it was opened
        Eof = true;
        Bof = true;
        return;
      }
      break;
    default:
      if (n < 1) {
        Error(ecRecordBelowOne, toReadRecord);
        return;
      }
      if (target > NumRecs) {
        NumRecs = CountRecords();
        if (target > NumRecs) {
          Eof = true;
          return;
        }
      }
  }
  if (target > std::numeric_limits<int32_t>::max() || RecLen < 1 ||
      RecBuf.size() < static_cast<size_t>(RecLen) + 1) {
    Eof = true;
    return;
  }
  // A short read may still have filled part of the buffer: read aside, so that at the end of
  // the table RecBuf keeps the last record that was read.
  read_buf_.resize(static_cast<size_t>(RecLen));
  for (;;) {
    const int64_t pos =
        static_cast<int64_t>(HeaderLen) + (target - 1) * static_cast<int64_t>(RecLen);
    ReadAt(pos, read_buf_.data(), RecLen);
    if (Transferred < RecLen) {
      Eof = true;
      return;
    }
    if (target <= StoredRecordCount() || read_buf_[0] != kEndMark) break;
    // The table ends before this record; the last one is the record in front of it.
    end_mark_rec_ = target;
    NumRecs = static_cast<int32_t>(target - 1);
    if (n != goLast || target <= 1) {
      Eof = true;
      if (n == goLast) Bof = true;
      return;
    }
    --target;
  }
  std::memcpy(RecBuf.data(), read_buf_.data(), read_buf_.size());
  CurRec = static_cast<int32_t>(target);
  Deleted = RecBuf[0] == '*';
}

void TDbfFile::Close() {
  CloseFile();
}

void TDbfFile::CloseFile() {
  if (State == tsClosed) return;
  if (State == tsChanged) WriteHeader();
  TBlockFile::Close();
  State = tsClosed;
}

}  // namespace velmora
