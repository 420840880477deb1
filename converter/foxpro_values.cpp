/*
 * Sorts a field into a FoxValue kind by type letter, flags and length, then derives the column
 * type from that kind and turns stored binary numbers and date-times into text. The Put functions
 * write at the given position and return the position behind the last character, with no
 * terminating NUL, so the caller must provide enough room.
 */
#include "converter/foxpro_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "converter/column_types.h"
#include "engine/foxpro_format.h"

namespace velmora {

namespace {

// Julian day numbers of 0001-01-01 and 9999-12-31.
constexpr int64_t kFirstDay = 1721426;
constexpr int64_t kLastDay = 5373484;

// Fills from the right with leading zeros, so 7 in width 2 gives "07". Digits beyond the width are
// dropped, and the value must not be negative.
char* PutDigits(char* at, int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + width;
}

}  // namespace

// A fixed-size type with an unexpected length falls back to kNone, so a binary reader never gets a
// value of the wrong size through its kind.
FoxValue FoxValueOf(const TFieldInfo& f) {
  if (!f.foxpro) return FoxValue::kNone;
  const bool binary = (f.flags & ffBinary) != 0;
  switch (f.type) {
    case 'I':
    case '+':
      return f.length == 4 ? FoxValue::kInt32 : FoxValue::kNone;
    case 'B':
    case 'O':
      return f.length == 8 ? FoxValue::kDouble : FoxValue::kNone;
    case 'Y':
      return f.length == 8 ? FoxValue::kCurrency : FoxValue::kNone;
    case 'T':
    case '@':
      return f.length == 8 ? FoxValue::kDateTime : FoxValue::kNone;
    case 'V':
      return binary ? FoxValue::kVarBinary : FoxValue::kVarText;
    case 'Q':
      return FoxValue::kVarBinary;
    case 'C':
      return binary ? FoxValue::kBinary : FoxValue::kNone;
    case 'M':
      return binary ? FoxValue::kBinaryMemo : FoxValue::kNone;
    case 'G':
    case 'P':
    case 'W':
      return FoxValue::kBinaryMemo;
    default:
      return FoxValue::kNone;
  }
}

std::string FieldColumnType(const TFieldInfo& f) {
  const std::string len = std::to_string(f.length);
  switch (FoxValueOf(f)) {
    case FoxValue::kNone:
      return ColumnTypeText(f.type, f.length, f.decimals);
    case FoxValue::kInt32:
      return "Int default 0";
    case FoxValue::kDouble:
      return "Double default 0";
    case FoxValue::kCurrency:
      // A 64-bit count of ten-thousandths reaches 922337203685477.5807, which is 15 + 4 = 19
      // digits.
      return "Decimal(19,4) default 0";
    case FoxValue::kDateTime:
      return "DateTime(3)";
    case FoxValue::kVarText:
      return "VarChar(" + len + ") default ''";
    case FoxValue::kVarBinary:
      return "VarBinary(" + len + ") default ''";
    case FoxValue::kBinary:
      return "Binary(" + len + ") default ''";
    case FoxValue::kBinaryMemo:
      return "LongBlob";
  }
  return ColumnTypeText(f.type, f.length, f.decimals);
}

char* PutFoxNumber(char* at, FoxValue kind, std::string_view stored) {
  switch (kind) {
    case FoxValue::kInt32:
      return std::to_chars(at, at + kFoxNumberRoom, StoredInt32(stored)).ptr;
    case FoxValue::kDouble: {
      const double d = StoredDouble(stored);
      // No column value stands for a damaged NaN or infinity.
      if (!std::isfinite(d)) {
        *at = '0';
        return at + 1;
      }
      return std::to_chars(at, at + kFoxNumberRoom, d).ptr;
    }
    case FoxValue::kCurrency: {
      const int64_t v = StoredInt64(stored);
      // Negating as unsigned also works for the smallest 64-bit value, which has no positive
      // counterpart.
      uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      if (v < 0) *at++ = '-';
      // A stored -12345 is written as "-", "1", "." and "2345", giving -1.2345.
      at = std::to_chars(at, at + kFoxNumberRoom, magnitude / 10000).ptr;
      *at++ = '.';
      return PutDigits(at, static_cast<int64_t>(magnitude % 10000), 4);
    }
    default:
      return at;
  }
}

bool FoxDateTimeIsEmpty(std::string_view stored) {
  // Read as unsigned, a negative day becomes a huge number and counts as empty through the upper
  // bound.
  const int64_t day = static_cast<uint32_t>(StoredInt32(stored.substr(0, 4)));
  return day < kFirstDay || day > kLastDay;
}

char* PutFoxDateTime(char* at, std::string_view stored, bool dump) {
  const int64_t day = static_cast<uint32_t>(StoredInt32(stored.substr(0, 4)));
  // A value shorter than 8 bytes has no time part and is taken as midnight.
  int64_t ms = stored.size() >= 8 ? static_cast<uint32_t>(StoredInt32(stored.substr(4, 4))) : 0;
  if (!dump) *at++ = '\'';
  // A day outside the range writes no date: two quotes in a statement, nothing in a dump.
  if (day >= kFirstDay && day <= kLastDay) {
    // Julian day number to the Gregorian calendar.
    const int64_t a = day + 32044;
    // Integer division throughout, with years counted from March so that the leap day comes last.
    // Day 2451545 gives b = 67, c = 36465, d = 99, e = 306 and m = 10, hence 2000-01-01.
    const int64_t b = (4 * a + 3) / 146097;
    const int64_t c = a - 146097 * b / 4;
    const int64_t d = (4 * c + 3) / 1461;
    const int64_t e = c - 1461 * d / 4;
    const int64_t m = (5 * e + 2) / 153;
    const int64_t dd = e - (153 * m + 2) / 5 + 1;
    const int64_t mm = m + 3 - 12 * (m / 10);
    const int64_t yy = 100 * b + d - 4800 + m / 10;
    // Capped at the last millisecond of the day, so the hour never passes 23.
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
    // The fraction appears only when it is not zero: 5400250 ms gives 01:30:00.250, 5400000 ms
    // gives 01:30:00.
    if (ms % 1000 != 0) {
      *at++ = '.';
      at = PutDigits(at, ms % 1000, 3);
    }
  }
  if (!dump) *at++ = '\'';
  return at;
}

}  // namespace velmora
