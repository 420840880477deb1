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
#include "platform/ascii.h"
#include "platform/runtime.h"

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

// The column type of a number field (see NumberColumnType).
enum class NumberKind : uint8_t { kInt, kBigInt, kDecimal, kDouble };

NumberKind NumberKindOf(size_t length, size_t decimals) {
  if (decimals == 0 && length < 10) return NumberKind::kInt;
  if (decimals == 0 && length < 19) return NumberKind::kBigInt;
  if (length + decimals <= kMaxDecimalDigits && decimals <= kMaxDecimalScale) {
    return NumberKind::kDecimal;
  }
  return NumberKind::kDouble;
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

// The most digits of a number literal that the server reads exactly; of a longer one it keeps
// 65 nines.
constexpr size_t kMaxNumberLiteral = 81;

// The longest number text that the column holds whatever its digits.
size_t AlwaysHeld(NumberKind kind, size_t length, size_t decimals) {
  switch (kind) {
    case NumberKind::kInt:
      return 9;
    case NumberKind::kBigInt:
      return 18;
    case NumberKind::kDecimal:
      return length + (decimals > 0 ? decimals + 1 : 0);
    case NumberKind::kDouble:
      break;
  }
  return kMaxNumberLiteral;
}

// Whether the digits of a whole number are at most those of `most` (of as many digits).
bool NotAbove(std::string_view digits, std::string_view most) {
  return digits.size() < most.size() || (digits.size() == most.size() && digits <= most);
}

// The number text "[-]digits[.digits]" in exponent form: its significant digits as a whole
// number and the power of ten they are taken by, "[-]digitsE<exponent>".
std::string ExponentForm(std::string_view text) {
  std::string result;
  if (!text.empty() && text[0] == '-') {
    result = "-";
    text.remove_prefix(1);
  }
  const size_t point = std::min(text.find('.'), text.size());
  std::string digits(text.substr(0, point));
  if (point < text.size()) digits.append(text.substr(point + 1));
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  const size_t last = digits.find_last_not_of('0');
  result.append(digits, first, last + 1 - first);
  result += 'E';
  result += std::to_string(static_cast<int64_t>(point) - 1 - static_cast<int64_t>(last));
  return result;
}

// Fails the table: the field's value is outside what its column holds.
[[noreturn]] void NumberOutOfRange(const TRecordWriter& w, const TColumn& c) {
  std::string name = FieldName(c.number);
  for (char& ch : name) {
    if (static_cast<uint8_t>(ch) < 32 || static_cast<uint8_t>(ch) >= 127) ch = '?';
  }
  std::string column = NumberColumnType(static_cast<uint16_t>(c.len), c.decimals);
  column.resize(column.find(" default"));
  // The stored text is a number (else its value is 0): digits, sign, point and exponent.
  std::string message = "record ";
  message += std::to_string(RecNo());
  message += ", field ";
  message += name;
  message += ": ";
  message += TrimControl(w.Stored(c));
  message += " is beyond what its column ";
  message += column;
  message += " holds";
  Raise(reRangeCheck, message);
}

// The number text of the column's value where the text is longer than the column holds
// whatever its digits: as it is where the column holds it, in exponent form for a Double.
std::string ColumnNumber(const TRecordWriter& w, const TColumn& c, NumberKind kind,
                         const std::string& text) {
  const bool negative = text.starts_with('-');
  const std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
  const std::string_view whole = digits.substr(0, std::min(digits.find('.'), digits.size()));
  switch (kind) {
    case NumberKind::kInt:
      if (NotAbove(whole, negative ? "2147483648" : "2147483647")) return text;
      break;
    case NumberKind::kBigInt:
      if (NotAbove(whole, negative ? "9223372036854775808" : "9223372036854775807")) {
        return text;
      }
      break;
    case NumberKind::kDecimal:
      if (whole.size() <= c.len) return text;
      break;
    case NumberKind::kDouble: {
      if (digits.size() - (whole.size() < digits.size() ? 1 : 0) <= kMaxNumberLiteral) return text;
      std::string exponent_form = ExponentForm(text);
      double value = 0;
      const char* const end = exponent_form.data() + exponent_form.size();
      const auto [ptr, ec] = std::from_chars(exponent_form.data(), end, value);
      // Out of range: too large, as no value of these digits is too small for a double.
      if (ptr == end && ec == std::errc{}) return exponent_form;
      break;
    }
  }
  NumberOutOfRange(w, c);
}

char* WriteNumber(TRecordWriter& w, char* at, const TColumn& c) {
  const std::string_view stored = w.Stored(c);
  const NumberKind kind = NumberKindOf(c.len, c.decimals);
  char* const end = PutNumber(at, c.bound, stored, c.decimals);
  if (end != nullptr && static_cast<size_t>(end - at) <= AlwaysHeld(kind, c.len, c.decimals)) {
    return end;
  }
  // A long number, or one with a large exponent.
  const std::string text = end != nullptr ? std::string(at, end) : NumberValue(stored, c.decimals);
  return w.PutLong(at, ColumnNumber(w, c, kind, text), c);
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
  {kFoxPro,       'M',        0,   kLongest, 0,        ffBinary, kMemo,      Column<"LongText default ''">,       kStreamedBound,  nullptr,             WriteMemo},
  {kFoxPro,       'G',        0,   kLongest, 0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,             WriteMemoBytes},
  {kFoxPro,       'P',        0,   kLongest, 0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,             WriteMemoBytes},
  {kFoxPro,       'W',        0,   kLongest, 0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,             WriteMemoBytes},
  // dBase IV's and dBase 7's binary and object memos: a block number of 10 digits.
  {kNotFoxPro,    'B',        10,  10,       0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,             WriteMemoBytes},
  {kNotFoxPro,    'G',        10,  10,       0,        0,        kBlob,      Column<"LongBlob">,                  kStreamedBound,  nullptr,             WriteMemoBytes},
  {kNotFoxPro,    'M',        0,   kLongest, 0,        0,        kMemo,      Column<"LongText default ''">,       kStreamedBound,  nullptr,             WriteMemo},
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
  switch (NumberKindOf(length, decimals)) {
    case NumberKind::kInt:
      return "Int(" + len + ") default 0";
    case NumberKind::kBigInt:
      return "BigInt(" + len + ") default 0";
    case NumberKind::kDecimal:
      // Every number the field's width holds: writers store large values with fewer decimals
      // than declared, so up to `length` digits stand in front of the point.
      return "Decimal(" + std::to_string(length + decimals) + "," + std::to_string(decimals) +
             ") default 0";
    case NumberKind::kDouble:
      break;
  }
  return "Double default 0";
}

namespace {

// How a column type keeps its value in a row.
enum class Storage : uint8_t {
  kFixed,      // always `size` bytes
  kChar,       // Char(size): size characters, of fixed length in a single-byte character set
  kVarChar,    // VarChar(size)
  kBinary,     // Binary(size) bytes
  kVarBinary,  // VarBinary(size)
  kBlob,       // Text and Blob types: a pointer of `size` bytes in the row size
};

struct TParsedType {
  Storage storage = Storage::kFixed;
  size_t size = 0;
  std::string_view rest;  // what follows the type and its arguments
};

// A record's bytes in the page beside its columns, as the server's limit counts them.
constexpr size_t kRecordHeader = 19;
// What the server keeps in the row of a value that may go to pages of its own: up to 40 bytes
// stay, with a byte of length.
constexpr size_t kOffPageCapable = 41;
// What a value moved to pages of its own leaves in the row: the pointer and the length.
constexpr size_t kOffPagePointer = 22;
// The longest VarChar a server takes, in bytes.
constexpr size_t kMaxVarCharBytes = 65532;
// The most bytes a Text holds.
constexpr size_t kMaxTextBytes = 65535;

// Bytes of a packed Decimal part of `digits` digits: 4 for each 9, fewer for the rest.
size_t PackedDigits(size_t digits) {
  static constexpr size_t kRest[9] = {0, 1, 1, 2, 2, 3, 3, 4, 4};
  return digits / 9 * 4 + kRest[digits % 9];
}

TParsedType ParseType(std::string_view type) {
  size_t p = 0;
  std::string name;
  while (p < type.size() && IsLetter(type[p])) name += LowerAscii(type[p++]);
  std::vector<size_t> numbers;
  size_t quotes = 0;
  if (p < type.size() && type[p] == '(') {
    const size_t close = std::min(type.find(')', p), type.size() - 1);
    size_t number = 0;
    bool digits = false;
    for (size_t i = p + 1; i <= close; ++i) {
      if (IsDigit(type[i])) {
        number = std::min<size_t>(number * 10 + static_cast<size_t>(type[i] - '0'), 1u << 24);
        digits = true;
      } else {
        if (digits) numbers.push_back(number);
        number = 0;
        digits = false;
        if (type[i] == '\'') ++quotes;
      }
    }
    p = close + 1;
  }
  const auto arg = [&numbers](size_t i, size_t otherwise) {
    return i < numbers.size() ? numbers[i] : otherwise;
  };
  TParsedType parsed;
  parsed.rest = type.substr(p);
  const auto fixed = [&parsed](size_t size) {
    parsed.storage = Storage::kFixed;
    parsed.size = size;
  };
  const auto sized = [&parsed](Storage storage, size_t size) {
    parsed.storage = storage;
    parsed.size = size;
  };
  if (name == "tinyint" || name == "year" || name == "bool" || name == "boolean") {
    fixed(1);
  } else if (name == "smallint") {
    fixed(2);
  } else if (name == "mediumint") {
    fixed(3);
  } else if (name == "int" || name == "integer" || name == "float") {
    fixed(4);
  } else if (name == "bigint" || name == "double" || name == "real") {
    fixed(8);
  } else if (name == "date") {
    fixed(3);
  } else if (name == "time") {
    fixed(3 + (arg(0, 0) + 1) / 2);
  } else if (name == "datetime") {
    fixed(5 + (arg(0, 0) + 1) / 2);
  } else if (name == "timestamp") {
    fixed(4 + (arg(0, 0) + 1) / 2);
  } else if (name == "decimal" || name == "numeric") {
    const size_t precision = arg(0, 10);
    const size_t scale = std::min(arg(1, 0), precision);
    fixed(PackedDigits(precision - scale) + PackedDigits(scale));
  } else if (name == "enum") {
    fixed(quotes / 2 <= 255 ? 1 : 2);
  } else if (name == "bit") {
    fixed((arg(0, 1) + 7) / 8);
  } else if (name == "char") {
    sized(Storage::kChar, arg(0, 1));
  } else if (name == "varchar") {
    sized(Storage::kVarChar, arg(0, 0));
  } else if (name == "binary") {
    sized(Storage::kBinary, arg(0, 1));
  } else if (name == "varbinary") {
    sized(Storage::kVarBinary, arg(0, 0));
  } else if (name == "tinytext" || name == "tinyblob") {
    sized(Storage::kBlob, 9);
  } else if (name == "text" || name == "blob") {
    sized(Storage::kBlob, 10);
  } else if (name == "mediumtext" || name == "mediumblob") {
    sized(Storage::kBlob, 11);
  } else if (name == "longtext" || name == "longblob") {
    sized(Storage::kBlob, 12);
  } else {
    // A type not known here: counted as a Char(255) of bytes. The test of every row of the
    // table keeps its types known.
    sized(Storage::kBinary, 255);
  }
  return parsed;
}

// The most bytes a character of the character set takes; 0 where none is named.
size_t CharacterBytes(std::string_view charset) {
  if (charset.empty()) return 0;
  if (charset == "utf8mb4" || charset == "utf16" || charset == "utf32") return 4;
  if (charset == "utf8mb3" || charset == "utf8" || charset == "ujis" || charset == "eucjpms") {
    return 3;
  }
  if (charset == "sjis" || charset == "cp932" || charset == "gbk" || charset == "big5" ||
      charset == "euckr" || charset == "gb2312" || charset == "ucs2") {
    return 2;
  }
  return 1;
}

// A variable-length value of at most `bytes` bytes.
TColumnBytes VariableBytes(size_t bytes) {
  if (bytes <= 255) return {bytes + 1, bytes + 1};
  return {kOffPageCapable, bytes + 2};
}

TColumnBytes StoredBytes(const TParsedType& type, size_t character_bytes) {
  switch (type.storage) {
    case Storage::kFixed:
    case Storage::kBinary:
      return {type.size, type.size};
    case Storage::kChar: {
      if (character_bytes == 1) return {type.size, type.size};
      // Of variable length in a multi-byte set; never shorter than its characters, so a value
      // too long to stay in the row always may go.
      const size_t bytes = type.size * character_bytes;
      return {bytes <= 255 ? bytes + 1 : kOffPagePointer, bytes};
    }
    case Storage::kVarChar:
      return VariableBytes(type.size * character_bytes);
    case Storage::kVarBinary:
      return VariableBytes(type.size);
    case Storage::kBlob:
      break;
  }
  return {kOffPageCapable, type.size};
}

bool IsCharacterStorage(Storage storage) {
  return storage == Storage::kChar || storage == Storage::kVarChar || storage == Storage::kBinary ||
         storage == Storage::kVarBinary;
}

// The Text (or Blob) type in place of a character column's type, with what followed it.
std::string TextType(const TParsedType& type, std::string_view charset) {
  const bool text = type.storage == Storage::kChar || type.storage == Storage::kVarChar;
  const size_t character_bytes = text ? std::max<size_t>(CharacterBytes(charset), 1) : 1;
  const size_t bytes = type.size * (charset.empty() && text ? 4 : character_bytes);
  std::string result = bytes <= kMaxTextBytes ? "" : "Medium";
  result += text ? "Text" : "Blob";
  result += type.rest;
  return result;
}

}  // namespace

TColumnBytes ColumnBytes(std::string_view type, std::string_view charset) {
  const TParsedType parsed = ParseType(type);
  const size_t character_bytes = CharacterBytes(charset);
  if (character_bytes != 0) return StoredBytes(parsed, character_bytes);
  // No set named: the database's decides, a single-byte one or utf8mb4.
  const TColumnBytes single = StoredBytes(parsed, 1);
  const TColumnBytes wide = StoredBytes(parsed, 4);
  return {std::max(single.in_page, wide.in_page), std::max(single.in_row, wide.in_row)};
}

std::string TColumnChoice::Failure() const {
  std::string text;
  if (row_size > kMaxRowSize) {
    text = "rows of ";
    text += std::to_string(row_size);
    text += " bytes, more than the ";
    text += std::to_string(kMaxRowSize);
    text += " a server row takes";
  } else {
    text = "rows of up to ";
    text += std::to_string(in_page);
    text += " bytes in the server's page, more than the ";
    text += std::to_string(kMaxRowInPage);
    text += " it takes";
  }
  return text;
}

TColumnChoice ChooseColumnTypes(const std::vector<TFieldInfo>& fields, const TRowShape& shape) {
  TColumnChoice choice;
  const size_t count = fields.size();
  std::vector<TParsedType> parsed(count);
  std::vector<TColumnBytes> bytes(count);
  std::vector<bool> movable(count);
  size_t nullable = 0;
  choice.types.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    choice.types.push_back(FieldColumnType(fields[i]));
    if (!shape.not_null || ColumnIsNullable(fields[i])) ++nullable;
  }
  const size_t null_bytes = (nullable + 7) / 8;
  size_t in_page = (shape.key_column ? 4 : 6) + null_bytes + kRecordHeader;
  size_t row_size = (shape.key_column ? 4 : 0) + null_bytes;
  choice.text.assign(count, false);
  const auto to_text = [&](size_t i) {
    choice.types[i] = TextType(parsed[i], shape.charset);
    choice.text[i] = true;
    const TColumnBytes text = ColumnBytes(choice.types[i], shape.charset);
    in_page = in_page - bytes[i].in_page + text.in_page;
    row_size = row_size - bytes[i].in_row + text.in_row;
    bytes[i] = text;
    movable[i] = false;
  };
  for (size_t i = 0; i < count; ++i) {
    parsed[i] = ParseType(choice.types[i]);
    bytes[i] = ColumnBytes(choice.types[i], shape.charset);
    movable[i] = IsCharacterStorage(parsed[i].storage);
    in_page += bytes[i].in_page;
    row_size += bytes[i].in_row;
    const bool variable =
        parsed[i].storage == Storage::kVarChar || parsed[i].storage == Storage::kVarBinary;
    if (variable && bytes[i].in_row > kMaxVarCharBytes + 2) to_text(i);
  }
  // The columns in the order they become Text: the most bytes first, of equals the later field.
  std::vector<size_t> order;
  const auto sort_by = [&order, &movable, count](auto&& weight) {
    order.clear();
    for (size_t i = 0; i < count; ++i) {
      if (movable[i]) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&weight](size_t a, size_t b) {
      return weight(a) != weight(b) ? weight(a) > weight(b) : a > b;
    });
  };
  sort_by([&bytes](size_t i) { return bytes[i].in_row; });
  for (const size_t i : order) {
    if (row_size <= kMaxRowSize) break;
    to_text(i);
  }
  // A Text keeps at most 41 bytes in the page: what a column gives back there.
  const auto saving = [&bytes](size_t i) {
    return static_cast<int64_t>(bytes[i].in_page) - static_cast<int64_t>(kOffPageCapable);
  };
  sort_by(saving);
  for (const size_t i : order) {
    if (in_page <= kMaxRowInPage || saving(i) <= 0) break;
    to_text(i);
  }
  choice.in_page = in_page;
  choice.row_size = row_size;
  return choice;
}

}  // namespace velmora
