// Every row of the field type table keeps its values within its bound: a one-field table of
// the row's type (at the shortest, a middle and the longest length it takes, and with no, few
// and many decimals) holds the longest values such a field can give: every byte escaped, bytes
// that UTF-8 makes three of, the extreme binary numbers, a date-time with milliseconds, long
// runs of nines. Each value written in a script, in a dump and in UTF-8 is at most the bound.
// A debug build's output also stops a writer that passes the space it was given. Then the
// values of the binary types of every dialect, F, L and _NullFlags, as their writers store them.
#include "converter/field_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "converter/field_list.h"
#include "tests/converter/conversion_fixture.h"
#include "tests/support/foxpro_builder.h"

namespace velmora::testing {
namespace {

// The version byte of a table of the family, or 0 where no table of it can be read yet.
uint8_t VersionOf(TableFamily family) {
  switch (family) {
    case TableFamily::kDBase3:
      return 0x03;
    case TableFamily::kFoxPro:
      return 0x30;
    case TableFamily::kDBase7:
      return 0x04;
    default:
      return 0;
  }
}

std::vector<std::string> LongValues(size_t length) {
  std::vector<std::string> values;
  for (const char fill : {'\'', '\t', '\0', '\\', '\xFF', '\x81', '\xB0', '9', ' '}) {
    values.emplace_back(length, fill);
  }
  // The sign bit alone (the smallest integer), the smallest normal double, and a date-time with
  // milliseconds, each repeated over the field.
  for (const std::string& pattern :
       {LittleEndian(uint64_t{1} << (8 * std::min<size_t>(length, 8) - 1), 8),
        LittleEndian(0x8010000000000000ULL, 8),
        LittleEndian(2451545, 4) + LittleEndian(45296789, 4)}) {
    std::string value;
    while (value.size() < length) value += pattern.substr(0, std::min<size_t>(length, 8));
    value.resize(length);
    values.push_back(value);
  }
  // dBase 7's ordered forms of the longest integer and double texts.
  values.push_back(std::string("\0\0\0\x01\0\0\0\x01", 8).substr(0, std::min<size_t>(length, 8)));
  values.push_back(
      std::string("\x7F\xEF\xFF\xFF\xFF\xFF\xFF\xFF", 8).substr(0, std::min<size_t>(length, 8)));
  for (std::string& value : values) value.resize(length, '\0');
  // Numbers as long as the field: signed, rounded up at every digit.
  values.push_back("-" + std::string(length - 1, '9'));
  if (length > 1) values.push_back("." + std::string(length - 1, '9'));
  std::mt19937 rng(20261222);
  for (int i = 0; i < 40; ++i) {
    std::string value(length, ' ');
    for (char& c : value) c = static_cast<char>(rng());
    values.push_back(value);
  }
  return values;
}

using FieldTypeBoundsTest = ConversionTest;

TEST_F(FieldTypeBoundsTest, EveryRowsValuesStayWithinItsBound) {
  for (const TFieldType& row : FieldTypes()) {
    if (IsStreamed(row.kind)) continue;  // its bound covers the opening quote; the rest is streamed
    TableFamily family = TableFamily::kDBase3;
    uint8_t version = 0;
    for (const TableFamily f : {TableFamily::kDBase3, TableFamily::kFoxPro, TableFamily::kDBase7,
                                TableFamily::kClipper}) {
      if ((row.families & FamilyBit(f)) != 0 && VersionOf(f) != 0) {
        family = f;
        version = VersionOf(f);
        break;
      }
    }
    const char letter = row.letter == kAnyLetter ? 'C' : row.letter;
    ASSERT_NE(version, 0) << "no table of the families of row " << letter << " can be built";
    // Up to 255 bytes: the test tables give a field's length in one byte.
    std::vector<uint8_t> lengths;
    for (const uint16_t length :
         {row.min_length, std::min<uint16_t>(row.max_length, 255), uint16_t{16}}) {
      if (length > 0 && length <= 255 && length >= row.min_length && length <= row.max_length) {
        lengths.push_back(static_cast<uint8_t>(length));
      }
    }
    for (const uint8_t length : lengths) {
      for (const uint8_t decimals : {0, 7, 30}) {
        if (decimals > 0 && row.bound.per_decimal == 0) continue;
        TFieldInfo field;
        field.family = family;
        field.type = letter;
        field.length = length;
        field.decimals = decimals;
        field.flags = row.flags_set;
        ASSERT_EQ(&FieldTypeOf(field), &row) << letter << length;
        const size_t bound = row.bound.For(length, decimals);
        FoxTableBuilder table(version);
        table.Field({"F", letter, length, decimals, row.flags_set});
        const std::vector<std::string> values = LongValues(length);
        for (const std::string& value : values) table.Record(value);
        WriteFileBytes(dir_ / "T.DBF", table.Build());
        for (const bool dump : {false, true}) {
          for (const bool utf8 : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << letter << "(" << int{length} << "," << int{decimals} << ") of version "
                         << int{version} << (dump ? " dump" : " script") << (utf8 ? " utf8" : ""));
            std::vector<std::string> args = {"T", "/noid"};
            if (dump) args.push_back("/dump");
            if (utf8) args.push_back("/utf8");
            ASSERT_EQ(Run(args).code, 0);
            const std::string text = Read(dump ? "T.Dmp" : "T.Sql");
            const std::string head = dump ? "" : "insert into T values (";
            const std::string tail = dump ? "" : ");";
            size_t lines = 0;
            // A value holds no CR LF: both are escaped.
            for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos;
                 at = end + 2) {
              const std::string_view line(text.data() + at, end - at);
              if (!dump && line.substr(0, head.size()) != head) continue;
              ++lines;
              const std::string_view value =
                  line.substr(head.size(), line.size() - head.size() - tail.size());
              EXPECT_LE(value.size(), bound) << value;
            }
            EXPECT_EQ(lines, values.size());
          }
        }
      }
    }
  }
}

// A value of each binary type as its writers store it, one table a case: the column value in a
// script and in a dump, and under /null. A type letter means the same in a table marked dBase III
// as in a FoxPro table; dBase 7 stores its numbers big-endian, ordered.
using FieldTypesTest = ConversionTest;

TEST_F(FieldTypesTest, BinaryValuesOfEveryDialect) {
  const std::string kJune1st = LittleEndian(2459367, 4);  // 2021-06-01
  struct Case {
    uint8_t version;
    char type;
    uint8_t length;
    std::string stored;
    const char* value;                 // in a script
    const char* null_value = nullptr;  // under /null, where it differs
  };
  const Case cases[] = {
      {0x03, 'I', 4, LittleEndian(1, 4), "1"},
      {0x03, 'I', 4, LittleEndian(0xFFFFFFFF, 4), "-1"},
      {0x03, 'I', 1, "\x80", "-128"},
      {0x03, 'I', 2, LittleEndian(0x1234, 2), "4660"},
      {0x03, 'I', 3, LittleEndian(0x7FFFFF, 3), "8388607"},
      {0x03, 'I', 8, LittleEndian(uint64_t{1} << 63, 8), "-9223372036854775808"},
      {0x03, 'I', 5, "12345", "'12345'"},  // no size of a binary I
      {0x03, '+', 4, LittleEndian(7, 4), "7"},
      {0x03, 'Y', 8, LittleEndian(uint64_t(-1), 8), "-0.0001"},
      {0x03, 'T', 8, kJune1st + LittleEndian(43200001, 4), "'2021-06-01 12:00:00.001'"},
      {0x03, '@', 8, kJune1st + LittleEndian(1000, 4), "'2021-06-01 00:00:01'"},
      {0x03, '=', 8, kJune1st + LittleEndian(0, 4), "'2021-06-01 00:00:00'"},
      {0x03, 'T', 8, std::string(8, '\0'), "''", "NULL"},
      {0x03, '^', 8, std::string(8, '\xFF'), "18446744073709551615"},
      {0x03, 'B', 8, LittleEndian(0x4004000000000000, 8), "2.5"},
      {0x31, 'I', 4, LittleEndian(53, 4), "53"},
      {0x30, 'I', 2, LittleEndian(0xFFFE, 2), "-2"},
      {0x04, 'I', 4, std::string("\x80\0\0\x35", 4), "53"},
      {0x04, 'I', 4, "\x7F\xFF\xFF\xFF", "-1"},
      {0x04, '+', 4, std::string("\x80\0\0\x01", 4), "1"},
      {0x04, 'I', 4, std::string(4, '\0'), "0", "NULL"},  // dBase 7's empty value
      {0x04, 'O', 8, std::string("\xBF\xF0\0\0\0\0\0\0", 8), "1"},
      {0x04, 'O', 8, std::string("\x3F\xFB\xFF\xFF\xFF\xFF\xFF\xFF", 8), "-2.5"},
      {0x04, 'O', 8, std::string(8, '\0'), "0", "NULL"},
      {0x04, '@', 8, std::string("\xC2\xCC\xF9\x3C\x26\xA5\0\0", 8), "'2020-01-01 12:00:00'"},
      {0x04, '@', 8, std::string(8, '\0'), "''", "NULL"},
      // javadbf's O in a Visual FoxPro table: positives as dBase 7 stores them; a negative with the
      // sign bit flipped alone (-1.0 here) is read by dBase 7's rule.
      {0x30, 'O', 8, std::string("\xBF\xF0\0\0\0\0\0\0", 8), "1"},
      {0x30, 'O', 8, std::string("\x3F\xF0\0\0\0\0\0\0", 8), "-3.9999999999999996"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "version " << int{k.version} << " " << k.type
                                      << int{k.length} << " -> " << k.value);
    ASSERT_EQ(k.stored.size(), k.length);
    FoxTableBuilder table(k.version);
    table.Field({"F", k.type, k.length});
    table.Record(k.stored);
    WriteFileBytes(dir_ / "T.DBF", table.Build());
    const std::string value = k.value;
    const std::string unquoted =
        value.size() >= 2 && value.front() == '\'' ? value.substr(1, value.size() - 2) : value;
    EXPECT_EQ(RecordLines(false),
              std::vector<std::string>{"insert into T values (" + value + ");\r"});
    EXPECT_EQ(RecordLines(true), std::vector<std::string>{unquoted + "\r"});
    ASSERT_EQ(Run({"T", "/noid", "/null"}).code, 0);
    const std::string with_nulls = k.null_value ? k.null_value : k.value;
    EXPECT_NE(Read("T.Sql").find("insert into T values (" + with_nulls + ");"), std::string::npos)
        << Read("T.Sql");
  }
}

// An F field keeps the digits it stores, in a Double column; text that is no number, and a
// number beyond a double, are 0. An N field keeps its declared scale.
TEST_F(FieldTypesTest, FloatFieldsKeepTheirDigits) {
  const struct {
    const char* stored;
    const char* value;
  } cases[] = {
      {"1.42948681360561E+03", "1429.48681360561"},
      {"    -3.5000", "-3.5"},
      {"+12", "12"},
      {"1e-3", "0.001"},
      {".5", "0.5"},
      {"      ", "0"},
      {"1.5.2", "0"},
      {"1E", "0"},
      {"inf", "0"},
      {"nan", "0"},
      {"1E999", "0"},
      {"0x10", "0"},
  };
  DbfBuilder t;
  t.Field("F", 'F', 20, 5);
  t.Field("N", 'N', 20, 5);
  for (const auto& k : cases) t.Record({k.stored, "1.42948681360561E+03"});
  Write("T.DBF", t);
  std::vector<std::string> want;
  for (const auto& k : cases)
    want.push_back(std::string("insert into T values (") + k.value + ",1429.48681);\r");
  EXPECT_EQ(RecordLines(false), want);
  ASSERT_EQ(Run({"T", "/noid", "/null"}).code, 0);
  EXPECT_NE(Read("T.Sql").find("insert into T values (NULL,1429.48681);"), std::string::npos);
}

// A logical field: T, t, Y, y are T, F, f, N, n are F; every other value, a digit above all
// (which the server takes for the number of an enum's value), is '' and NULL under /null.
TEST_F(FieldTypesTest, LogicalValuesWithoutAMeaningAreEmpty) {
  const std::string stored = "TtYyFfNn12?x \x81";
  const std::string meaning = "TTTTFFFF";
  DbfBuilder t;
  t.Field("L", 'L', 1);
  t.Field("W", 'L', 3);  // a wider field, as some writers make it, read the same way
  for (const char c : stored) t.Record({std::string(1, c), " " + std::string(1, c) + " "});
  Write("T.DBF", t);
  for (const bool nulls : {false, true}) {
    std::vector<std::string> args = {"T", "/noid"};
    if (nulls) args.push_back("/null");
    ASSERT_EQ(Run(args).code, 0);
    const std::string script = Read("T.Sql");
    for (size_t i = 0; i < stored.size(); ++i) {
      const std::string v = i < meaning.size() ? "'" + meaning.substr(i, 1) + "'"
                            : nulls            ? "NULL"
                                               : "''";
      SCOPED_TRACE(::testing::Message() << "byte " << int{static_cast<uint8_t>(stored[i])});
      EXPECT_NE(script.find("insert into T values (" + v + "," + v + ");\r\n"), std::string::npos)
          << script;
    }
  }
}

// A _NullFlags field is no column in a table of any version.
TEST_F(FieldTypesTest, NullFlagsFieldIsNoColumn) {
  for (const uint8_t version : {0x03, 0x30, 0x04}) {
    SCOPED_TRACE(int{version});
    FoxTableBuilder table(version);
    table.Field({"NAME", 'C', 4});
    table.Field({"_NullFlags", '0', 1, 0, 0x05});
    table.Field({"QTY", 'N', 3});
    table.Record(std::string("Ann \0 42", 8));
    WriteFileBytes(dir_ / "T.DBF", table.Build());
    EXPECT_EQ(RecordLines(false), std::vector<std::string>{"insert into T values ('Ann',42);\r"});
    EXPECT_EQ(Read("T.Sql").find("_NullFlags"), std::string::npos);
  }
}

// Stored values that the server holds as one value compare equal, and only those: what decides
// whether an index can be unique.
TEST(ComparedBinaryValues, EqualExactlyWhereTheColumnsValuesAre) {
  const auto field = [](TableFamily family, char type, uint16_t length) {
    TFieldInfo f;
    f.family = family;
    f.type = type;
    f.length = length;
    return f;
  };
  const TFieldInfo dbase7_int = field(TableFamily::kDBase7, 'I', 4);
  const TFieldInfo dbase7_double = field(TableFamily::kDBase7, 'O', 8);
  const TFieldInfo dbase7_stamp = field(TableFamily::kDBase7, '@', 8);
  const TFieldInfo harbour_int = field(TableFamily::kDBase3, 'I', 2);
  const TFieldInfo fox_stamp = field(TableFamily::kFoxPro, 'T', 8);
  const TFieldInfo fox_double = field(TableFamily::kFoxPro, 'B', 8);
  const TFieldInfo float_field = field(TableFamily::kDBase3, 'F', 10);
  const std::string zeros(8, '\0');
  const struct {
    const TFieldInfo& field;
    std::string a, b;
    bool equal;
  } cases[] = {
      {dbase7_int, zeros.substr(0, 4), std::string("\x80\0\0\0", 4), true},  // empty and 0
      {dbase7_int, std::string("\x80\0\0\x01", 4), std::string("\x80\0\0\x02", 4), false},
      {dbase7_double, zeros, std::string("\x80\0\0\0\0\0\0\0", 8), true},  // empty and +0
      {dbase7_double, std::string("\x80\0\0\0\0\0\0\0", 8), std::string(8, '\xFF'), true},  // -0
      {dbase7_double, std::string("\xBF\xF0\0\0\0\0\0\0", 8), zeros, false},  // 1 and 0
      {dbase7_stamp, zeros, std::string(8, '\xFF'), true},  // empty, and no time since day 1
      {harbour_int, LittleEndian(0xFFFF, 2), LittleEndian(0xFFFE, 2), false},
      {fox_stamp, zeros, LittleEndian(1, 4) + LittleEndian(5, 4), true},  // both empty
      {fox_stamp, LittleEndian(2459367, 4) + LittleEndian(86399999, 4),
       LittleEndian(2459367, 4) + LittleEndian(86400005, 4), true},    // the last millisecond
      {fox_double, LittleEndian(0x7FF8000000000000, 8), zeros, true},  // a NaN is written 0
      {float_field, "       1.0", "    1.0E+0", true},
      {float_field, "     1.5.2", "         0", true},  // no number: 0
      {float_field, "       1.5", "      1.25", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.field.type << " " << ::testing::PrintToString(k.a) << " "
                                      << ::testing::PrintToString(k.b));
    EXPECT_EQ(ComparedBinaryValue(k.field, k.a) == ComparedBinaryValue(k.field, k.b), k.equal);
  }
}

}  // namespace
}  // namespace velmora::testing
