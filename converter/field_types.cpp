#include "converter/field_types.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "converter/field_list.h"
#include "converter/record_writer.h"
#include "converter/value_format.h"
#include "engine/foxpro_format.h"
#include "engine/work_areas.h"

namespace velmora {

namespace {

// The largest Decimal every server takes: 65 digits, 30 of them behind the point (MySQL; MariaDB
// takes 38 decimals).
constexpr int kMaxDecimalDigits = 65;
constexpr int kMaxDecimalScale = 30;

// Julian day numbers of 0001-01-01 and 9999-12-31.
constexpr int64_t kFirstDay = 1721426;
constexpr int64_t kLastDay = 5373484;

// Column types.

// A text known when the program is built, as a template argument.
template <size_t N>
struct FixedText {
  char text[N];
  constexpr FixedText(const char (&from)[N]) { std::copy_n(from, N, text); }
};

// The column type kText, with the field's length for each "#" in it.
template <FixedText kText>
std::string Column(const TFieldInfo& field) {
  std::string column;
  for (const char* p = kText.text; *p != '\0'; ++p) {
    if (*p == '#') {
      column += std::to_string(field.length);
    } else {
      column += *p;
    }
  }
  return column;
}

std::string NumberColumn(const TFieldInfo& field) {
  return NumberColumnType(field.length, field.decimals);
}

// Blank tests.

bool IsBlankText(std::string_view stored) {
  return TrimControl(stored).empty();
}

// A logical value that is not known: blank, or "?" (the stored text trimmed).
bool IsUnknownLogical(std::string_view stored) {
  const std::string_view text = TrimControl(stored);
  return text.empty() || text == "?";
}

// A date-time of day 0, or of a day outside the years 1 to 9999.
bool IsEmptyDateTime(std::string_view stored) {
  const int64_t day = static_cast<uint32_t>(StoredInt32(stored.substr(0, 4)));
  return day < kFirstDay || day > kLastDay;
}

// Value writers.

char* PutDigits(char* at, int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + width;
}

// Whether stored is eight digits.
bool EightDigits(std::string_view stored) {
  if (stored.size() != 8) return false;
  uint64_t word;
  std::memcpy(&word, stored.data(), 8);
  // Every byte a digit: its high half is 3, and adding 6 to its low half keeps it below 16.
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
  constexpr uint64_t kThrees = 0x3030303030303030ULL;
  return (word & kHigh) == kThrees && ((word + 0x0606060606060606ULL) & kHigh) == kThrees;
}

// The trimmed text, converted.
char* WriteText(TRecordWriter& w, char* at, const TColumn& c) {
  at = w.Quote(at);
  at = w.PutText(at, TrimControl(w.Stored(c)));
  return w.Quote(at);
}

char* WriteNumber(TRecordWriter& w, char* at, const TColumn& c) {
  const std::string_view stored = w.Stored(c);
  if (char* end = PutNumber(at, c.bound, stored, c.decimals)) return end;
  // A number with a large exponent.
  return w.PutLong(at, NumberValue(stored, c.decimals), c);
}

// The longest date text: the longest stored text and the two dashes.
constexpr size_t kMaxDateText = 255 + 2;

// The date as text: the trimmed text with "-" made the 5th and the 8th character, or appended
// where the text is too short for the place; empty stays empty. Eight digits, and a text of
// blanks and control bytes only, are the usual ones. A damaged date is escaped as bytes, so that
// it cannot end its quotes.
char* PutDate(TRecordWriter& w, char* at, std::string_view stored) {
  if (EightDigits(stored)) {
    std::memcpy(at, stored.data(), 4);
    at[4] = '-';
    std::memcpy(at + 5, stored.data() + 4, 2);
    at[7] = '-';
    std::memcpy(at + 8, stored.data() + 6, 2);
    return at + 10;
  }
  stored = TrimControl(stored);
  char date[kMaxDateText + kByteBlockSize];
  size_t n = std::min(stored.size(), kMaxDateText - 2);
  if (n > 0) std::memcpy(date, stored.data(), n);  // an empty view may hold no pointer
  for (size_t position : {size_t{4}, size_t{7}}) {
    if (n == 0) break;
    if (n >= position) {
      std::memmove(date + position + 1, date + position, n - position);
      date[position] = '-';
    } else {
      date[n] = '-';
    }
    ++n;
  }
  std::memset(date + n, 0, kByteBlockSize);
  return w.PutBytes(at, std::string_view(date, n));
}

char* WriteDate(TRecordWriter& w, char* at, const TColumn& c) {
  const std::string_view stored = w.Stored(c);
  if (w.number_dates() && EightDigits(stored) && stored[0] != '0') {
    // The number YYYYMMDD, which the server takes as that date (or, as it does the text, as no
    // date) and reads faster; a year below 1000 would be read otherwise.
    std::memcpy(at, stored.data(), 8);
    return at + 8;
  }
  at = w.Quote(at);
  at = PutDate(w, at, stored);
  return w.Quote(at);
}

// T or F, else the trimmed text.
char* WriteLogical(TRecordWriter& w, char* at, const TColumn& c) {
  const std::string_view stored = w.Stored(c);
  at = w.Quote(at);
  if (stored.size() == 1) {
    at = w.PutLogicalByte(at, static_cast<uint8_t>(stored[0]));
  } else if (const auto logical = LogicalValue(stored)) {
    *at++ = *logical;
  } else {
    at = w.PutText(at, TrimControl(stored));
  }
  return w.Quote(at);
}

char* WriteMemo(TRecordWriter& w, char* at, const TColumn& c) {
  return w.PutMemo(at, c, false);
}

// A FoxPro memo says in its block whether it is text, a picture or an object; the last two are
// written as their bytes.
char* WriteTypedMemo(TRecordWriter& w, char* at, const TColumn& c) {
  const int32_t block_type = c.memo_readable ? MemoBlockType(c.number) : -1;
  return w.PutMemo(at, c, block_type >= 0 && block_type != fbText);
}

char* WriteMemoBytes(TRecordWriter& w, char* at, const TColumn& c) {
  return w.PutMemo(at, c, true);
}

constexpr size_t kInt32Text = 11;     // -2147483648
constexpr size_t kDoubleText = 24;    // -2.2250738585072014e-308
constexpr size_t kCurrencyText = 21;  // -922337203685477.5808
constexpr size_t kDateTimeText = 25;  // 'YYYY-MM-DD HH:MM:SS.mmm'

char* WriteInt32(TRecordWriter& w, char* at, const TColumn& c) {
  return std::to_chars(at, at + kInt32Text, StoredInt32(w.Stored(c))).ptr;
}

char* WriteDouble(TRecordWriter& w, char* at, const TColumn& c) {
  const double d = StoredDouble(w.Stored(c));
  // No column value stands for a damaged NaN or infinity.
  if (!std::isfinite(d)) {
    *at = '0';
    return at + 1;
  }
  return std::to_chars(at, at + kDoubleText, d).ptr;
}

// The ten-thousandths, exactly.
char* WriteCurrency(TRecordWriter& w, char* at, const TColumn& c) {
  const int64_t v = StoredInt64(w.Stored(c));
  const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (v < 0) *at++ = '-';
  at = std::to_chars(at, at + kCurrencyText, magnitude / 10000).ptr;
  *at++ = '.';
  return PutDigits(at, static_cast<int64_t>(magnitude % 10000), 4);
}

// 'YYYY-MM-DD HH:MM:SS' with ".mmm" behind when there are milliseconds; an empty value (day 0)
// or a day outside the years 1 to 9999 gives '' (nothing in a dump).
char* WriteDateTime(TRecordWriter& w, char* at, const TColumn& c) {
  const std::string_view stored = w.Stored(c);
  const int64_t day = static_cast<uint32_t>(StoredInt32(stored.substr(0, 4)));
  int64_t ms = stored.size() >= 8 ? static_cast<uint32_t>(StoredInt32(stored.substr(4, 4))) : 0;
  at = w.Quote(at);
  if (day >= kFirstDay && day <= kLastDay) {
    // Julian day number to the Gregorian calendar.
    const int64_t a = day + 32044;
    const int64_t b = (4 * a + 3) / 146097;
    const int64_t cc = a - 146097 * b / 4;
    const int64_t d = (4 * cc + 3) / 1461;
    const int64_t e = cc - 1461 * d / 4;
    const int64_t m = (5 * e + 2) / 153;
    const int64_t dd = e - (153 * m + 2) / 5 + 1;
    const int64_t mm = m + 3 - 12 * (m / 10);
    const int64_t yy = 100 * b + d - 4800 + m / 10;
    ms = std::min<int64_t>(ms, 86399999);
    at = PutDigits(at, yy, 4);
    *at++ = '-';
    at = PutDigits(at, mm, 2);
    *at++ = '-';
    at = PutDigits(at, dd, 2);
    *at++ = ' ';
    at = PutDigits(at, ms / 3600000, 2);
    *at++ = ':';
    at = PutDigits(at, ms / 60000 % 60, 2);
    *at++ = ':';
    at = PutDigits(at, ms / 1000 % 60, 2);
    if (ms % 1000 != 0) {
      *at++ = '.';
      at = PutDigits(at, ms % 1000, 3);
    }
  }
  return w.Quote(at);
}

// A varchar value: as long as the engine says (FieldValueLength), converted or as bytes.
std::string_view VarValue(const TRecordWriter& w, const TColumn& c) {
  const std::string_view stored = w.Stored(c);
  return stored.substr(0, std::min(stored.size(), static_cast<size_t>(FieldValueLength(c.number))));
}

char* WriteVarText(TRecordWriter& w, char* at, const TColumn& c) {
  at = w.Quote(at);
  at = w.PutText(at, VarValue(w, c));
  return w.Quote(at);
}

char* WriteVarBytes(TRecordWriter& w, char* at, const TColumn& c) {
  at = w.Quote(at);
  at = w.PutBytes(at, VarValue(w, c));
  return w.Quote(at);
}

// All bytes, unchanged.
char* WriteBytes(TRecordWriter& w, char* at, const TColumn& c) {
  at = w.Quote(at);
  at = w.PutBytes(at, w.Stored(c));
  return w.Quote(at);
}

using enum ValueKind;

constexpr uint8_t kFoxPro = FamilyBit(TableFamily::kFoxPro);
constexpr uint8_t kNotFoxPro = kEveryFamily & ~kFoxPro;

// Quotes and at most 4 bytes for each stored byte (an escape, or a character converted to
// UTF-8).
constexpr OutputBound kEscapedBound = {2, 4, 0};
// The opening quote; the rest of the value is streamed.
constexpr OutputBound kStreamedBound = {1, 0, 0};
// A sign, a carry of the rounding and a point beside the digits (see PutNumber).
constexpr OutputBound kNumberBound = {3, 1, 1};
// Quotes and the escaped text with its two dashes.
constexpr OutputBound kDateBound = {2 + 4 * 2, 4, 0};

// Each row: families, letter, shortest and longest length, flags set and clear, kind, column
// type, bound, blank test and writer (the fields of TFieldType).
// clang-format off
constexpr TFieldType kFieldTypes[] = {
  {kFoxPro,      'I',        4,   4,        0,        0,        kInt32,     Column<"Int default 0">,             {kInt32Text},    nullptr,          WriteInt32},
  {kFoxPro,      '+',        4,   4,        0,        0,        kInt32,     Column<"Int default 0">,             {kInt32Text},    nullptr,          WriteInt32},
  {kFoxPro,      'B',        8,   8,        0,        0,        kDouble,    Column<"Double default 0">,          {kDoubleText},   nullptr,          WriteDouble},
  {kFoxPro,      'O',        8,   8,        0,        0,        kDouble,    Column<"Double default 0">,          {kDoubleText},   nullptr,          WriteDouble},
  {kFoxPro,      'Y',        8,   8,        0,        0,        kCurrency,  Column<"Decimal(19,4) default 0">,   {kCurrencyText}, nullptr,          WriteCurrency},
  {kFoxPro,      'T',        8,   8,        0,        0,        kDateTime,  Column<"DateTime(3)">,               {kDateTimeText}, IsEmptyDateTime,  WriteDateTime},
  {kFoxPro,      '@',        8,   8,        0,        0,        kDateTime,  Column<"DateTime(3)">,               {kDateTimeText}, IsEmptyDateTime,  WriteDateTime},
  {kFoxPro,      'V',        0,   kLongest, ffBinary, 0,        kVarBinary, Column<"VarBinary(#) default ''">,   kEscapedBound,   nullptr,          WriteVarBytes},
  {kFoxPro,      'V',        0,   kLongest, 0,        ffBinary, kVarText,   Column<"VarChar(#) default ''">,     kEscapedBound,   nullptr,          WriteVarText},
  {kFoxPro,      'Q',        0,   kLongest, 0,        0,        kVarBinary, Column<"VarBinary(#) default ''">,   kEscapedBound,   nullptr,          WriteVarBytes},
  {kFoxPro,      'C',        0,   kLongest, ffBinary, 0,        kBinary,    Column<"Binary(#) default ''">,      kEscapedBound,   nullptr,          WriteBytes},
  {kFoxPro,      'M',        0,   kLongest, ffBinary, 0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,          WriteMemoBytes},
  {kFoxPro,      'M',        0,   kLongest, 0,        ffBinary, kMemo,      Column<"MediumText default ''">,     kStreamedBound,  nullptr,          WriteTypedMemo},
  {kFoxPro,      'G',        0,   kLongest, 0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,          WriteMemoBytes},
  {kFoxPro,      'P',        0,   kLongest, 0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,          WriteMemoBytes},
  {kFoxPro,      'W',        0,   kLongest, 0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,          WriteMemoBytes},
  {kNotFoxPro,   'M',        0,   kLongest, 0,        0,        kMemo,      Column<"MediumText default ''">,     kStreamedBound,  nullptr,          WriteMemo},
  {kEveryFamily, 'N',        0,   kLongest, 0,        0,        kNumber,    NumberColumn,                        kNumberBound,    IsBlankText,      WriteNumber},
  {kEveryFamily, 'F',        0,   kLongest, 0,        0,        kNumber,    NumberColumn,                        kNumberBound,    IsBlankText,      WriteNumber},
  {kEveryFamily, 'D',        0,   kLongest, 0,        0,        kDate,      Column<"Date default '0000-00-00'">, kDateBound,      IsBlankText,      WriteDate},
  {kEveryFamily, 'L',        0,   kLongest, 0,        0,        kLogical,   Column<"Enum('T','F')">,             kEscapedBound,   IsUnknownLogical, WriteLogical},
  // C, and every letter above that the field's length or flags did not take: longer than the
  // 255 bytes of a Char, a VarChar.
  {kEveryFamily, kAnyLetter, 256, kLongest, 0,        0,        kCharacter, Column<"VarChar(#) default ''">,     kEscapedBound,   nullptr,          WriteText},
  {kEveryFamily, kAnyLetter, 0,   kLongest, 0,        0,        kCharacter, Column<"Char(#) default ''">,        kEscapedBound,   nullptr,          WriteText},
};
// clang-format on

bool Matches(const TFieldType& row, const TFieldInfo& field) {
  return (row.families & FamilyBit(field.family)) != 0 &&
         (row.letter == kAnyLetter || row.letter == field.type) && field.length >= row.min_length &&
         field.length <= row.max_length && (field.flags & row.flags_set) == row.flags_set &&
         (field.flags & row.flags_clear) == 0;
}

}  // namespace

TableFamily FamilyOfVersion(uint8_t version) {
  if (IsFoxProVersion(version)) return TableFamily::kFoxPro;
  if (version == 0x04 || version == 0x8C) return TableFamily::kDBase7;
  return TableFamily::kDBase3;
}

std::span<const TFieldType> FieldTypes() {
  return kFieldTypes;
}

const TFieldType& FieldTypeOf(const TFieldInfo& field) {
  for (const TFieldType& row : kFieldTypes) {
    if (Matches(row, field)) return row;
  }
  return kFieldTypes[std::size(kFieldTypes) - 1];
}

ValueKind ValueKindOf(const TFieldInfo& field) {
  return FieldTypeOf(field).kind;
}

std::string FieldColumnType(const TFieldInfo& field) {
  return FieldTypeOf(field).column_type(field);
}

bool ColumnIsNullable(const TFieldInfo& field) {
  return (field.flags & ffNullable) != 0;
}

std::string NumberColumnType(uint16_t length, uint8_t decimals) {
  const std::string len = std::to_string(length);
  if (decimals == 0 && length < 10) return "Int(" + len + ") default 0";
  if (decimals == 0 && length < 19) return "BigInt(" + len + ") default 0";
  // Every number the field's width holds: writers store large values with fewer decimals than
  // declared, so up to `length` digits stand in front of the point.
  const int precision = length + decimals;
  if (precision <= kMaxDecimalDigits && decimals <= kMaxDecimalScale) {
    return "Decimal(" + std::to_string(precision) + "," + std::to_string(decimals) + ") default 0";
  }
  return "Double default 0";
}

}  // namespace velmora
