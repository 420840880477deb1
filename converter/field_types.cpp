#include "converter/field_types.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "converter/field_list.h"
#include "converter/record_writer.h"
#include "converter/value_format.h"
#include "engine/foxpro_format.h"
#include "engine/stored_values.h"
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

// A logical value that is neither true nor false: blank, "?", or any other text.
bool IsUnknownLogical(std::string_view stored) {
  return !LogicalValue(stored).has_value();
}

bool IsDayInRange(int64_t day) {
  return day >= kFirstDay && day <= kLastDay;
}

// A date-time of day 0, or of a day outside the years 1 to 9999.
bool IsEmptyDateTime(std::string_view stored) {
  return !IsDayInRange(StoredLeStamp(stored).day);
}

bool IsEmptyOrderedStamp(std::string_view stored) {
  return !IsDayInRange(StoredOrderedStamp(stored).day);
}

// dBase 7's empty value.
bool IsZeroBytes(std::string_view stored) {
  return StoredIsZero(stored);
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

// T or F, else nothing: the server would take a digit for the number of an enum's value.
char* WriteLogical(TRecordWriter& w, char* at, const TColumn& c) {
  const std::string_view stored = w.Stored(c);
  at = w.Quote(at);
  if (stored.size() == 1) {
    at = w.PutLogicalByte(at, static_cast<uint8_t>(stored[0]));
  } else if (const auto logical = LogicalValue(stored)) {
    *at++ = *logical;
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
constexpr size_t kInt64Text = 20;     // -9223372036854775808, 18446744073709551615
constexpr size_t kDoubleText = 24;    // -2.2250738585072014e-308
constexpr size_t kCurrencyText = 21;  // -922337203685477.5808
constexpr size_t kDateTimeText = 25;  // 'YYYY-MM-DD HH:MM:SS.mmm'

char* WriteInt32(TRecordWriter& w, char* at, const TColumn& c) {
  return std::to_chars(at, at + kInt32Text, StoredInt32(w.Stored(c))).ptr;
}

// Harbour's I of 1 to 8 bytes.
char* WriteLeInt(TRecordWriter& w, char* at, const TColumn& c) {
  return std::to_chars(at, at + kInt64Text, StoredLeInt(w.Stored(c))).ptr;
}

char* WriteCounter(TRecordWriter& w, char* at, const TColumn& c) {
  return std::to_chars(at, at + kInt64Text, StoredLeCounter(w.Stored(c))).ptr;
}

// dBase 7's I and +; bytes all 0 are its empty value, 0.
char* WriteOrderedInt32(TRecordWriter& w, char* at, const TColumn& c) {
  const std::string_view stored = w.Stored(c);
  const int32_t v = StoredIsZero(stored) ? 0 : StoredOrderedInt32(stored);
  return std::to_chars(at, at + kInt32Text, v).ptr;
}

// The shortest text that reads back as d; 0 for a NaN or an infinity, which no column value
// stands for.
char* PutDouble(char* at, double d) {
  if (!std::isfinite(d) || d == 0) {
    *at = '0';
    return at + 1;
  }
  return std::to_chars(at, at + kDoubleText, d).ptr;
}

char* WriteDouble(TRecordWriter& w, char* at, const TColumn& c) {
  return PutDouble(at, StoredDouble(w.Stored(c)));
}

// dBase 7's O, as javadbf writes it into other tables too (whose negative values it stores with
// the sign bit flipped alone: they read as other numbers); bytes all 0 are 0.
char* WriteOrderedDouble(TRecordWriter& w, char* at, const TColumn& c) {
  const std::string_view stored = w.Stored(c);
  return PutDouble(at, StoredIsZero(stored) ? 0 : StoredOrderedDouble(stored));
}

// The number an F field stores: blanks and NUL bytes around it (padding, as for N), an optional
// sign, digits with an optional point (at least one digit), an optional exponent; anything else
// is 0, and so is a number beyond a double.
double FloatValue(std::string_view stored) {
  std::string_view text = stored;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  size_t p = text.empty() || text[0] != '-' ? 0 : 1;
  size_t digits = 0;
  for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) ++digits;
  if (p < text.size() && text[p] == '.') {
    for (++p; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) ++digits;
  }
  if (digits == 0) return 0;
  if (p < text.size() && (text[p] == 'E' || text[p] == 'e')) {
    ++p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    const size_t exponent = p;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
    if (p == exponent) return 0;
  }
  if (p != text.size()) return 0;
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  return ec == std::errc() && end == text.data() + text.size() ? d : 0;
}

char* WriteFloat(TRecordWriter& w, char* at, const TColumn& c) {
  return PutDouble(at, FloatValue(w.Stored(c)));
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
char* PutStamp(TRecordWriter& w, char* at, TStoredStamp stamp) {
  const int64_t day = stamp.day;
  at = w.Quote(at);
  if (IsDayInRange(day)) {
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
    const int64_t ms = std::clamp<int64_t>(stamp.ms, 0, 86399999);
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

char* WriteDateTime(TRecordWriter& w, char* at, const TColumn& c) {
  return PutStamp(w, at, StoredLeStamp(w.Stored(c)));
}

char* WriteOrderedStamp(TRecordWriter& w, char* at, const TColumn& c) {
  return PutStamp(w, at, StoredOrderedStamp(w.Stored(c)));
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
constexpr uint8_t kDBase7 = FamilyBit(TableFamily::kDBase7);
constexpr uint8_t kNotFoxPro = kEveryFamily & ~kFoxPro;
// FoxPro's binary values, which Harbour and other writers also put into tables marked dBase III.
constexpr uint8_t kLittleEndian = kEveryFamily & ~kDBase7;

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
  {kDBase7,       'I',        4,   4,        0,        0,        kInt32,     Column<"Int default 0">,             {kInt32Text},    IsZeroBytes,         WriteOrderedInt32},
  {kDBase7,       '+',        4,   4,        0,        0,        kInt32,     Column<"Int default 0">,             {kInt32Text},    IsZeroBytes,         WriteOrderedInt32},
  {kDBase7,       '@',        8,   8,        0,        0,        kDateTime,  Column<"DateTime(3)">,               {kDateTimeText}, IsEmptyOrderedStamp, WriteOrderedStamp},
  {kEveryFamily,  'O',        8,   8,        0,        0,        kDouble,    Column<"Double default 0">,          {kDoubleText},   IsZeroBytes,         WriteOrderedDouble},
  {kLittleEndian, 'I',        1,   4,        0,        0,        kInt32,     Column<"Int default 0">,             {kInt32Text},    nullptr,             WriteLeInt},
  {kLittleEndian, 'I',        8,   8,        0,        0,        kInt64,     Column<"BigInt default 0">,          {kInt64Text},    nullptr,             WriteLeInt},
  {kLittleEndian, '+',        4,   4,        0,        0,        kInt32,     Column<"Int default 0">,             {kInt32Text},    nullptr,             WriteInt32},
  {kLittleEndian, '^',        8,   8,        0,        0,        kInt64,     Column<"BigInt unsigned default 0">, {kInt64Text},    nullptr,             WriteCounter},
  {kLittleEndian, 'B',        8,   8,        0,        0,        kDouble,    Column<"Double default 0">,          {kDoubleText},   nullptr,             WriteDouble},
  {kLittleEndian, 'Y',        8,   8,        0,        0,        kCurrency,  Column<"Decimal(19,4) default 0">,   {kCurrencyText}, nullptr,             WriteCurrency},
  {kLittleEndian, 'T',        8,   8,        0,        0,        kDateTime,  Column<"DateTime(3)">,               {kDateTimeText}, IsEmptyDateTime,     WriteDateTime},
  {kLittleEndian, '@',        8,   8,        0,        0,        kDateTime,  Column<"DateTime(3)">,               {kDateTimeText}, IsEmptyDateTime,     WriteDateTime},
  {kLittleEndian, '=',        8,   8,        0,        0,        kDateTime,  Column<"DateTime(3)">,               {kDateTimeText}, IsEmptyDateTime,     WriteDateTime},
  {kFoxPro,       'V',        0,   kLongest, ffBinary, 0,        kVarBinary, Column<"VarBinary(#) default ''">,   kEscapedBound,   nullptr,             WriteVarBytes},
  {kFoxPro,       'V',        0,   kLongest, 0,        ffBinary, kVarText,   Column<"VarChar(#) default ''">,     kEscapedBound,   nullptr,             WriteVarText},
  {kFoxPro,       'Q',        0,   kLongest, 0,        0,        kVarBinary, Column<"VarBinary(#) default ''">,   kEscapedBound,   nullptr,             WriteVarBytes},
  // A Binary column holds at most 255 bytes.
  {kFoxPro,       'C',        256, kLongest, ffBinary, 0,        kBinary,    Column<"VarBinary(#) default ''">,   kEscapedBound,   nullptr,             WriteBytes},
  {kFoxPro,       'C',        0,   kLongest, ffBinary, 0,        kBinary,    Column<"Binary(#) default ''">,      kEscapedBound,   nullptr,             WriteBytes},
  {kFoxPro,       'M',        0,   kLongest, ffBinary, 0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,             WriteMemoBytes},
  {kFoxPro,       'M',        0,   kLongest, 0,        ffBinary, kMemo,      Column<"MediumText default ''">,     kStreamedBound,  nullptr,             WriteTypedMemo},
  {kFoxPro,       'G',        0,   kLongest, 0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,             WriteMemoBytes},
  {kFoxPro,       'P',        0,   kLongest, 0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,             WriteMemoBytes},
  {kFoxPro,       'W',        0,   kLongest, 0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,             WriteMemoBytes},
  // dBase IV's and dBase 7's binary and object memos: a block number of 10 digits.
  {kNotFoxPro,    'B',        10,  10,       0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,             WriteMemoBytes},
  {kNotFoxPro,    'G',        10,  10,       0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,             WriteMemoBytes},
  {kNotFoxPro,    'M',        0,   kLongest, 0,        0,        kMemo,      Column<"MediumText default ''">,     kStreamedBound,  nullptr,             WriteMemo},
  {kEveryFamily,  'N',        0,   kLongest, 0,        0,        kNumber,    NumberColumn,                        kNumberBound,    IsBlankText,         WriteNumber},
  {kEveryFamily,  'F',        0,   kLongest, 0,        0,        kFloat,     Column<"Double default 0">,          {kDoubleText},   IsBlankText,         WriteFloat},
  {kEveryFamily,  'D',        0,   kLongest, 0,        0,        kDate,      Column<"Date default '0000-00-00'">, kDateBound,      IsBlankText,         WriteDate},
  {kEveryFamily,  'L',        0,   kLongest, 0,        0,        kLogical,   Column<"Enum('T','F')">,             {3},             IsUnknownLogical,    WriteLogical},
  // C, and every letter above that the field's length or flags did not take: longer than the
  // 255 bytes of a Char, a VarChar.
  {kEveryFamily,  kAnyLetter, 256, kLongest, 0,        0,        kCharacter, Column<"VarChar(#) default ''">,     kEscapedBound,   nullptr,             WriteText},
  {kEveryFamily,  kAnyLetter, 0,   kLongest, 0,        0,        kCharacter, Column<"Char(#) default ''">,        kEscapedBound,   nullptr,             WriteText},
};
// clang-format on

bool Matches(const TFieldType& row, const TFieldInfo& field) {
  return (row.families & FamilyBit(field.family)) != 0 &&
         (row.letter == kAnyLetter || row.letter == field.type) && field.length >= row.min_length &&
         field.length <= row.max_length && (field.flags & row.flags_set) == row.flags_set &&
         (field.flags & row.flags_clear) == 0;
}

}  // namespace

std::string ComparedBinaryValue(const TFieldInfo& field, std::string_view stored) {
  const WriteValueFn write = FieldTypeOf(field).write;
  const auto as_bytes = [](auto value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
  };
  const auto double_bytes = [&as_bytes](double d) {
    return as_bytes(std::isfinite(d) && d != 0 ? d : 0.0);
  };
  const auto stamp_bytes = [&as_bytes](TStoredStamp t) {
    if (!IsDayInRange(t.day)) return std::string();
    return as_bytes(t.day * 86400000 + std::clamp<int64_t>(t.ms, 0, 86399999));
  };
  if (write == WriteInt32) return as_bytes(int64_t{StoredInt32(stored)});
  if (write == WriteLeInt) return as_bytes(StoredLeInt(stored));
  if (write == WriteCounter) return as_bytes(StoredLeCounter(stored));
  if (write == WriteOrderedInt32) {
    return as_bytes(int64_t{StoredIsZero(stored) ? 0 : StoredOrderedInt32(stored)});
  }
  if (write == WriteDouble) return double_bytes(StoredDouble(stored));
  if (write == WriteOrderedDouble) {
    return double_bytes(StoredIsZero(stored) ? 0 : StoredOrderedDouble(stored));
  }
  if (write == WriteFloat) return double_bytes(FloatValue(stored));
  if (write == WriteDateTime) return stamp_bytes(StoredLeStamp(stored));
  if (write == WriteOrderedStamp) return stamp_bytes(StoredOrderedStamp(stored));
  return std::string(stored);
}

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
