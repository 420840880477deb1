// The field types the converter knows, in one table: for a table family and a type letter
// (and, where they decide, the field's length and flags) the column type of the create
// statement, the most bytes a value's text takes in the output, the test that a value is blank
// (written NULL under /null), and the function that writes the value into the line.
//
//   letter (family)                column             value
//   C, and every letter not below  Char(len)          the trimmed text, converted (VarChar(len)
//                                                     for a field longer than 255)
//   N                              Int, BigInt,       the number in fixed point with the field's
//                                  Decimal or Double  decimals (see NumberColumnType)
//   F                              Double             the stored number with all its digits
//   D                              Date               'YYYY-MM-DD'
//   L                              Enum('T','F')      T or F for T, t, Y, y and F, f, N, n; else ''
//   M                              LongText           the memo's text, converted
//   B, G of 10 (not FoxPro)        LongBlob           the memo's bytes, unchanged
//   I, + of 4 (dBase 7)            Int                ordered big-endian: the sign bit flipped
//   @ of 8 (dBase 7)               DateTime(3)        an ordered double of milliseconds
//   O of 8 (every family)          Double             an ordered big-endian double
// Little-endian binary values, in every family but dBase 7 (Harbour writes them into tables
// marked dBase III):
//   I of 1 to 4, + of 4            Int                the signed number
//   I of 8                         BigInt             the signed 64-bit number
//   ^ of 8                         BigInt unsigned    the row version, a 64-bit counter
//   B of 8                         Double             the double, shortest exact text
//   Y of 8                         Decimal(19,4)      the ten-thousandths, exactly
//   T, @, = of 8                   DateTime(3)        'YYYY-MM-DD HH:MM:SS[.mmm]'; empty: ''
// FoxPro and Visual FoxPro:
//   V                              VarChar(len)       the value's own length, converted
//   V binary, Q                    VarBinary(len)     the value's own length, bytes unchanged
//   C binary                       Binary(len)        all bytes, unchanged (VarBinary(len) for a
//                                                     field longer than 255)
//   M binary, G, P, W              LongBlob           the memo's bytes, unchanged
// An M field's memo is text, also where a FoxPro memo block calls it a picture or an object:
// its column holds text, so the memo is converted like any other. A field of a binary type with
// another size is written as character text, as dBase writes a type it does not know. A
// nullable field's column has no "not null"; its NULL is written NULL (\N in a dump). The
// stored layouts of the binary values are those of engine/stored_values.h. A number outside its
// column's range fails the table (see NumberColumnType).
//
// The column types of a table are those of its rows, but where a row of the table would pass
// the server's limits (ChooseColumnTypes), the widest character columns become Text.
//
// To add a type: write its value writer in field_types.cpp, a WriteValueFn beside the others
// (TRecordWriter's Put functions quote, escape and convert), and add one row to the table there,
// above any row that would also take the field: its families, letter, lengths and flags, its
// kind, its column type (Column<"..."> with "#" for the field's length, or a function of its
// own), its bound, its blank test, its writer. The bound must hold everything the writer puts in
// place; the bound test in tests/converter walks every row with the longest values a field can
// hold, so a row whose bound is too small fails there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct TFieldInfo;
class TRecordWriter;
struct TColumn;

// The families of tables that give a type letter a meaning of its own.
enum class TableFamily : uint8_t {
  kDBase3,   // dBase III and dBase IV
  kDBase7,   // dBase 7
  kFoxPro,   // FoxPro 2 and Visual FoxPro
  kClipper,  // Clipper and Harbour
};

// The family of a table by its version byte: the FoxPro and Visual FoxPro versions, dBase 7's
// 0x04 and 0x8C, and dBase III and IV for every other. Clipper and Harbour write the dBase III
// versions, so no version byte says kClipper.
TableFamily FamilyOfVersion(uint8_t version);

// A set of families, one bit each.
constexpr uint8_t FamilyBit(TableFamily family) {
  return static_cast<uint8_t>(1u << static_cast<unsigned>(family));
}
constexpr uint8_t kEveryFamily = 0x0F;

// The most bytes a value's text takes where its writer puts it into the line, quotes included:
// fixed + per_byte for each stored byte + per_decimal for each declared decimal. A writer that
// sends its value to the output itself counts only what it puts before.
struct OutputBound {
  uint16_t fixed = 0;
  uint8_t per_byte = 0;
  uint8_t per_decimal = 0;
  constexpr size_t For(size_t length, int decimals) const {
    return fixed + per_byte * length + per_decimal * static_cast<size_t>(decimals);
  }
};

// The column type text of a field in the create statement.
using ColumnTypeFn = std::string (*)(const TFieldInfo& field);
// Whether a stored value is blank, and so written NULL under /null.
using BlankTestFn = bool (*)(std::string_view stored);
// Writes the value of a column of the current record at `at`, which has space for the row's
// bound and 16 bytes more; returns where the line goes on. TRecordWriter says what a writer may
// use.
using WriteValueFn = char* (*)(TRecordWriter& writer, char* at, const TColumn& column);

constexpr char kAnyLetter = '\0';
constexpr uint16_t kLongest = 0xFFFF;  // the longest field length

// What a field's stored bytes are, for code that reads values besides their writers.
enum class ValueKind : uint8_t {
  kCharacter,  // text, trimmed
  kNumber,     // a number in decimal text
  kDate,       // a date as YYYYMMDD text
  kLogical,    // a logical letter
  kMemo,       // a memo of text (or, in FoxPro, a picture or an object)
  kFloat,      // a number in decimal text, written as a double
  kInt32,      // a binary integer of at most 32 bits (an Int column)
  kInt64,      // a binary 64-bit integer (a BigInt column)
  kDouble,     // a binary IEEE double
  kCurrency,   // a signed 64-bit count of ten-thousandths, little-endian
  kDateTime,   // a binary date-time
  kVarText,    // text as long as the field's varchar length
  kVarBinary,  // bytes as long as the field's varchar length
  kBinary,     // bytes, all of them
  kBlob,       // a memo of bytes
};

// Whether a value of the kind is sent to the output by its writer, however long it is.
constexpr bool IsStreamed(ValueKind kind) {
  return kind == ValueKind::kMemo || kind == ValueKind::kBlob;
}

struct TFieldType {
  uint8_t families;     // FamilyBit of each family the row is for
  char letter;          // the type letter, or kAnyLetter
  uint16_t min_length;  // the field lengths the row is for
  uint16_t max_length;
  uint8_t flags_set;    // FoxPro field flags the field must have
  uint8_t flags_clear;  // and those it must not have
  ValueKind kind;
  ColumnTypeFn column_type;
  OutputBound bound;  // of a streamed kind: what the writer puts before the value itself
  BlankTestFn blank;  // nullptr: a value is never blank
  WriteValueFn write;
};

// The rows, tried in order; the last one takes every field.
std::span<const TFieldType> FieldTypes();

// The first row that matches the field.
const TFieldType& FieldTypeOf(const TFieldInfo& field);

// What the field's stored bytes are (its row's kind).
ValueKind ValueKindOf(const TFieldInfo& field);

// The column type text of the field.
std::string FieldColumnType(const TFieldInfo& field);

// Whether the column takes NULL (and so gets no "not null").
bool ColumnIsNullable(const TFieldInfo& field);

// The value of a field of a binary kind (kInt32, kInt64, kDouble, kFloat, kDateTime) as its
// column holds it, in bytes of its own: two stored values give the same bytes exactly when the
// server holds the same value for them (dBase 7's empty value and its ordered 0 are both 0, a
// damaged double and 0 too). Any other field: its stored bytes.
std::string ComparedBinaryValue(const TFieldInfo& field, std::string_view stored);

// The column of a number field of `length` characters with `decimals` decimals: without
// decimals Int(len) below 10 digits and BigInt(len) for 10 to 18; else Decimal(len + dec, dec),
// which holds every number of len characters written with dec decimals, or Double where that
// passes the 65 digits or 30 decimals every server takes. A value in exponent form can pass the
// column's range (1E99 in a field of 10): the table then fails, as no value of the column holds
// it. In a Double column a value of more than 81 digits, which the server would cut to 65
// nines, is written in exponent form.
std::string NumberColumnType(uint16_t length, uint8_t decimals);

// The server's limits on a row (InnoDB with its default row format, 16 KB pages): what a row
// keeps in its page, with the record's own header as the server's message counts it, and the
// row's size with no more of a Text or Blob than its pointer.
constexpr size_t kMaxRowInPage = 8126;
constexpr size_t kMaxRowSize = 65535;

// The most bytes a column of the type text takes: in the page (a variable-length value longer
// than 255 bytes may go to pages of its own and leave 22 bytes, but one of 40 bytes or less
// stays: 41) and in the row size. The character set is the table's; where none is named
// (empty), the larger of a single-byte set's and utf8mb4's.
struct TColumnBytes {
  size_t in_page = 0;
  size_t in_row = 0;
};
TColumnBytes ColumnBytes(std::string_view type, std::string_view charset);

// What decides a row's size besides its columns.
struct TRowShape {
  bool key_column = true;    // the 4-byte key; without it the server adds a 6-byte row id
  bool not_null = true;      // every column is "not null" unless its field takes NULL
  std::string_view charset;  // the table's character set; empty where none is named
};

// The column types of a table's fields, chosen so that every row fits both limits: the
// column types of their rows, then, while the row size passes its limit, the character column
// (Char, VarChar, Binary, VarBinary) that takes the most of it becomes Text (Blob for bytes;
// MediumText where a value may pass the 65,535 bytes of a Text), one at a time, and then,
// while the page's limit is passed, the one that gives back the most bytes of the page. Of
// columns alike the later field goes first. A VarChar that a server would not take as such
// (above 65,532 bytes) is Text from the start.
struct TColumnChoice {
  std::vector<std::string> types;  // of each field
  std::vector<bool> text;          // of each field: whether its column became Text (or Blob)
  size_t in_page = 0;              // the most bytes a row takes in the page
  size_t row_size = 0;
  bool Fits() const { return in_page <= kMaxRowInPage && row_size <= kMaxRowSize; }
  // Why the rows do not fit, for the table's failure.
  std::string Failure() const;
};
TColumnChoice ChooseColumnTypes(const std::vector<TFieldInfo>& fields, const TRowShape& shape);

}  // namespace velmora
