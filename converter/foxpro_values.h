// How the fields that only FoxPro and Visual FoxPro tables have become columns and values:
// binary numbers, currency, date-times, varchar, binary text and memo-file blobs. Fields of
// every other kind keep their dBase column (ColumnTypeText) and value.
//
//   field                           column          value
//   I (also auto-increment), +      Int             the signed 32-bit number
//   B, O (8 bytes)                  Double          the double, shortest exact text
//   Y (8 bytes)                     Decimal(19,4)   the ten-thousandths, exactly
//   T, @ (8 bytes)                  DateTime(3)     'YYYY-MM-DD HH:MM:SS[.mmm]'; empty: ''
//   V                               VarChar(len)    the value's own length, converted text
//   V binary, Q                     VarBinary(len)  the value's own length, bytes unchanged
//   C binary                        Binary(len)     all bytes, unchanged
//   M binary, G, P, W               LongBlob        the memo's bytes, unchanged
// (I and + of 4 bytes, the others of the sizes given; other sizes are written as dBase writes
// an unknown type.) A plain M field stays a text column; a picture or object it holds is
// written as its bytes.
// A nullable field's column has no "not null"; a NULL value is written NULL (\N in a dump).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/field_list.h"
#include "engine/foxpro_format.h"

namespace velmora {

enum class FoxValue : unsigned char {
  kNone,        // not a FoxPro value: the field is written as in dBase tables
  kInt32,       // I, +
  kDouble,      // B, O
  kCurrency,    // Y
  kDateTime,    // T, @
  kVarText,     // V
  kVarBinary,   // binary V, Q
  kBinary,      // binary C
  kBinaryMemo,  // binary M, G, P, W
};

FoxValue FoxValueOf(const TFieldInfo& field);

// The column type text of the field: the FoxPro column above, or ColumnTypeText.
std::string FieldColumnType(const TFieldInfo& field);

// Whether the column takes NULL (and so gets no "not null").
inline bool ColumnIsNullable(const TFieldInfo& field) {
  return (field.flags & ffNullable) != 0;
}

// The most bytes Put gives for the numbers and date-times, quotes included.
constexpr size_t kFoxNumberRoom = 32;

// The value of an I, +, B, O or Y field from its stored bytes, at At; returns the end.
char* PutFoxNumber(char* at, FoxValue kind, std::string_view stored);
// Whether a T or @ field holds no date-time (day 0, or a day outside the years 1 to 9999).
bool FoxDateTimeIsEmpty(std::string_view stored);
// The date-time of a T or @ field: 'YYYY-MM-DD HH:MM:SS' with ".mmm" behind when there are
// milliseconds, quoted in a script; an empty value (day 0) or a day outside the years 1 to 9999
// gives '' (nothing in a dump).
char* PutFoxDateTime(char* at, std::string_view stored, bool dump);

}  // namespace velmora
