/*
 * Turns the bytes of the record last read into RecBuf into text, numbers, day numbers and logical
 * values, without touching the file. A request by name first finds a descriptor, and a typed or
 * display request then goes on by its Num. The getters by number cut the field's bytes out of
 * RecBuf and convert them on each call, so results follow the current buffer. Num and Pos must
 * have been assigned when the table was opened, or lookups by name and the byte ranges come out
 * wrong.
 */
#include "engine/dbf_fields.h"

#include <algorithm>

#include "engine/dates.h"
#include "engine/engine_state.h"
#include "engine/short_text.h"

namespace velmora {

TFieldDesc* TDbfFields::FieldAt(int32_t i) {
  // The check against Fields.size() matters after ReleaseBuffers, which empties Fields but leaves
  // NumFields as it was.
  if (i < 1 || i > NumFields || static_cast<size_t>(i) > Fields.size()) return nullptr;
  return &Fields[static_cast<size_t>(i) - 1];
}

TFieldDesc* TDbfFields::FindField(std::string_view name) {
  // The exact stored name first: of two fields "M" and "m", each is found by its own name.
  for (int32_t i = 1; i <= NumFields; ++i) {
    TFieldDesc* d = FieldAt(i);
    if (d && FieldNameStr(d->Name, TFieldDesc::kNameBytes) == name) return d;
  }
  // Then letters of either case and trailing blanks on either side make no difference.
  const std::string wanted = TrimRight(UpperStr(name));
  for (int32_t i = 1; i <= NumFields; ++i) {
    TFieldDesc* d = FieldAt(i);
    if (d && TrimRight(UpperStr(FieldNameStr(d->Name, TFieldDesc::kNameBytes))) == wanted) return d;
  }
  return nullptr;
}

TFieldDesc* TDbfFields::TypedLookup(std::string_view name, char type) {
  TFieldDesc* d = FindField(name);
  if (!d) {
    Error(ecNoSuchField, toFieldRequest);
    return nullptr;
  }
  // A field of another type is still returned after the report, so if Error returns, the caller
  // goes on to convert that field. The match is exact: an F field does not pass as N.
  if (d->Type != type) Error(ecWrongFieldType, toFieldRequest);
  return d;
}

TDbfFields::TFieldBytes TDbfFields::FieldBytes(const TFieldDesc& d) const {
  // The byte at RecLen is the end mark.
  const int64_t start = d.Pos;
  // With Pos 8, Len 10 and RecLen 12 the end is min(18, 12) = 12, which leaves 4 bytes.
  const int64_t end = std::min<int64_t>(start + d.Len, RecLen);
  if (start < 1 || start >= end || RecBuf.size() < static_cast<size_t>(end)) return {};
  return {static_cast<size_t>(start), static_cast<size_t>(end - start)};
}

std::string TDbfFields::StoredText(const TFieldDesc& d) const {
  const TFieldBytes bytes = FieldBytes(d);
  return std::string(reinterpret_cast<const char*>(RecBuf.data() + bytes.start), bytes.count);
}

std::string TDbfFields::GetFieldName(int32_t i) {
  const TFieldDesc* d = FieldAt(i);
  return d ? FieldNameStr(d->Name, FieldNameMax) : std::string();
}

char TDbfFields::GetFieldType(int32_t i) {
  const TFieldDesc* d = FieldAt(i);
  return d ? d->Type : '\0';
}

uint8_t TDbfFields::FieldLength(int32_t i) {
  // The limit is applied before the cast: a width of 300 gives 255, where a bare cast would wrap
  // to 44.
  return static_cast<uint8_t>(std::min<uint16_t>(FieldWidth(i), 255));
}

uint16_t TDbfFields::FieldWidth(int32_t i) {
  const TFieldDesc* d = FieldAt(i);
  return d ? d->Len : 0;
}

uint8_t TDbfFields::FieldDecimals(int32_t i) {
  const TFieldDesc* d = FieldAt(i);
  return d ? d->Dec : 0;
}

std::string TDbfFields::GetRaw(int32_t i) {
  const TFieldDesc* d = FieldAt(i);
  return d ? StoredText(*d) : std::string();
}

long double TDbfFields::GetNumber(int32_t i) {
  const TFieldDesc* d = FieldAt(i);
  if (!d) return 0;
  long double binary = 0;
  // Binary fields must be tried first, because their bytes are not digits that TextToReal could
  // read.
  if (BinaryNumber(*d, &binary)) return binary;
  return TextToReal(StoredText(*d));
}

int32_t TDbfFields::GetDate(int32_t i) {
  const TFieldDesc* d = FieldAt(i);
  if (!d) return 0;
  // Negative results become 0, so callers need only test for a day above 0.
  return std::max(TextToDateNum(StoredText(*d)), 0);
}

bool TDbfFields::GetLogical(int32_t i) {
  const TFieldDesc* d = FieldAt(i);
  if (!d) return false;
  const std::string s = StoredText(*d);
  return TextIsTrue(s);
}

std::string TDbfFields::GetText(int32_t i) {
  const TFieldDesc* d = FieldAt(i);
  if (!d) return {};
  std::string s = TrimRight(StoredText(*d));
  switch (d->Type) {
    case 'D': {
      const int32_t day = GetDate(i);
      if (day > 0) return DateToText(day);
      return CenturyOn ? "00/00/0000" : "00/00/00";
    }
    case 'L':
      return BoolToText(TextIsTrue(s));
    case 'M':
      // This compares text, not numbers: a blank field trims to an empty string, which sorts below
      // "0" and gives the lower-case form, while "12" sorts above it.
      return TrimLeft(s) > "0" ? "---MEMO---" : "---memo---";
    case 'N':
    case 'F':
      return TrimLeft(s);
    default:
      // Other types, C among them, keep their leading blanks.
      return s;
  }
}

std::string TDbfFields::GetRawByName(std::string_view name) {
  const TFieldDesc* d = FindField(name);
  return d ? StoredText(*d) : std::string();
}

std::string TDbfFields::GetTextByName(std::string_view name) {
  const TFieldDesc* d = FindField(name);
  // Going through the number reaches the virtual GetText, so an override also serves requests by
  // name.
  return d ? GetText(d->Num) : std::string();
}

long double TDbfFields::GetNumberByName(std::string_view name) {
  const TFieldDesc* d = TypedLookup(name, 'N');
  return d ? GetNumber(d->Num) : 0;
}

int32_t TDbfFields::GetDateByName(std::string_view name) {
  const TFieldDesc* d = TypedLookup(name, 'D');
  return d ? GetDate(d->Num) : 0;
}

bool TDbfFields::GetLogicalByName(std::string_view name) {
  const TFieldDesc* d = TypedLookup(name, 'L');
  return d ? GetLogical(d->Num) : false;
}

}  // namespace velmora
