// Every row of the field type table keeps its values within its bound: a one-field table of
// the row's type (at the shortest, a middle and the longest length it takes, and with no, few
// and many decimals) holds the longest values such a field can give: every byte escaped, bytes
// that UTF-8 makes three of, the extreme binary numbers, a date-time with milliseconds, long
// runs of nines. Each value written in a script, in a dump and in UTF-8 is at most the bound.
// A debug build's output also stops a writer that passes the space it was given.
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

}  // namespace
}  // namespace velmora::testing
