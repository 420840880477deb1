// The record writer's short ways (numbers already in their written form or plain, eight-digit
// dates, one-byte logical fields, trimming in blocks) give the text of the long way for any stored
// bytes: random stored values, most of them close to a valid value, compared field by field
// with the long ways (the value functions, and the date text below), in a script and in a dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "converter/escape.h"
#include "converter/value_format.h"
#include "tests/converter/conversion_fixture.h"

namespace velmora::testing {
namespace {

struct Spec {
  char type;
  uint8_t length;
  uint8_t decimals;
};

constexpr Spec kFields[] = {{'N', 12, 2}, {'N', 8, 0},   {'N', 16, 3}, {'N', 4, 2}, {'N', 20, 4},
                            {'N', 21, 4}, {'N', 24, 15}, {'N', 5, 7},  {'D', 8, 0}, {'D', 10, 0},
                            {'L', 1, 0},  {'L', 3, 0},   {'C', 30, 0}, {'C', 1, 0}, {'C', 17, 0}};

// Bytes next to the ones the short ways test for: digits, blanks, signs, the point, controls,
// the neighbours of "0" and "9", escaped and converted bytes, the letters of logical values.
constexpr char kByteList[] = "0123456789 -+.*/:;\t\x1f\x01'\\\"\x81\xe1TtFfYyNn?a";
const std::string kBytes = std::string(kByteList, sizeof kByteList);  // the closing 0 too

std::string Stored(std::mt19937& rng, const Spec& spec) {
  auto pick = [&](const std::string& from) { return from[rng() % from.size()]; };
  std::string text(spec.length, ' ');
  switch (rng() % 6) {
    case 0:  // any bytes
      for (char& c : text) c = pick(kBytes);
      break;
    case 1: {  // right-aligned digits, maybe signed, maybe with a point
      const size_t digits = 1 + rng() % spec.length;
      for (size_t i = spec.length - digits; i < spec.length; ++i) text[i] = pick("0123456789");
      if (spec.decimals > 0 && digits > spec.decimals && rng() % 4 != 0)
        text[spec.length - 1 - spec.decimals] = '.';
      if (digits < spec.length && rng() % 3 == 0) text[spec.length - digits - 1] = '-';
      break;
    }
    case 2:  // digits everywhere
      for (char& c : text) c = pick("0123456789");
      break;
    case 5: {  // left-aligned digits, padded with blanks or NUL bytes
      const size_t digits = 1 + rng() % spec.length;
      for (size_t i = 0; i < digits; ++i) text[i] = pick("0123456789");
      if (spec.decimals > 0 && digits > 2 && rng() % 2 == 0) text[rng() % (digits - 1) + 1] = '.';
      if (rng() % 2 == 0)
        for (size_t i = digits; i < spec.length; ++i) text[i] = '\0';
      break;
    }
    case 3:  // one byte changed in digits
      for (char& c : text) c = pick("0123456789");
      text[rng() % spec.length] = pick(kBytes);
      break;
    default:  // one byte changed in digits and blanks
      for (char& c : text) c = rng() % 2 ? ' ' : pick("0123456789");
      text[rng() % spec.length] = pick(kBytes);
  }
  return text;
}

// The date text the long way: the stored text trimmed, with a "-" made the fifth and another the
// eighth character; where the text is too short for a position, the "-" is appended.
std::string DateText(std::string_view stored) {
  std::string text(TrimControl(stored));
  if (text.empty()) return text;
  for (size_t position : {size_t{4}, size_t{7}}) {
    if (text.size() >= position) {
      text.insert(position, 1, '-');
    } else {
      text += '-';
    }
  }
  return text;
}

std::string Escaped(std::string_view text, bool dump, bool date) {
  std::string escaped;
  for (char c : date ? EscapeOnly(text) : EscapeValue(text))
    escaped += dump && c == '\t' ? "\\t" : std::string(1, c);
  return dump ? escaped : ReopenedLiteral(escaped);
}

std::string Expected(const Spec& spec, const std::string& stored, bool dump) {
  const std::string quote = dump ? "" : "'";
  switch (spec.type) {
    case 'N':
      return NumberValue(stored, spec.decimals);
    case 'D':
      return quote + Escaped(DateText(stored), dump, true) + quote;
    case 'L': {
      const auto logical = LogicalValue(stored);
      return quote + (logical ? std::string(1, *logical) : std::string()) + quote;
    }
    default:
      return quote + Escaped(TrimControl(stored), dump, false) + quote;
  }
}

using ValueShortcutTest = ConversionTest;

TEST_F(ValueShortcutTest, DateTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"20240115", "2024-01-15"},
      {"        ", ""},
      {"", ""},
      {" 2024011", "2024-01-1"},
      {"2024", "2024--"},
      {"abc", "abc--"},
      {"202401", "2024-01-"},
      {"\x01"
       "2024 ",
       "2024--"},
  };
  DbfBuilder table;
  table.Field("BORN", 'D', 8, 0);
  for (const auto& [stored, text] : cases) table.Record({stored});
  Write("T.DBF", table);
  const std::vector<std::string> lines = RecordLines(false);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t r = 0; r < lines.size(); ++r) {
    SCOPED_TRACE(cases[r].first);
    EXPECT_EQ(lines[r], "insert into T values ('" + cases[r].second + "');\r");
    EXPECT_EQ(DateText(cases[r].first), cases[r].second);
  }
}

TEST_F(ValueShortcutTest, EveryValueIsTheLongWaysText) {
  std::mt19937 rng(20261222);
  DbfBuilder table;
  for (size_t i = 0; i < std::size(kFields); ++i)
    table.Field("F" + std::to_string(i), kFields[i].type, kFields[i].length, kFields[i].decimals);
  std::vector<std::vector<std::string>> records;
  for (int r = 0; r < 4000; ++r) {
    std::vector<std::string> values;
    for (const Spec& spec : kFields) values.push_back(Stored(rng, spec));
    table.Record(values);
    records.push_back(values);
  }
  Write("T.DBF", table);
  for (const bool dump : {false, true}) {
    SCOPED_TRACE(dump ? "dump" : "script");
    const std::vector<std::string> lines = RecordLines(dump);
    ASSERT_EQ(lines.size(), records.size());
    for (size_t r = 0; r < records.size(); ++r) {
      std::string expected = dump ? "" : "insert into T values (";
      for (size_t i = 0; i < std::size(kFields); ++i) {
        if (i > 0) expected += dump ? "\t" : ",";
        expected += Expected(kFields[i], records[r][i], dump);
      }
      expected += dump ? "\r" : ");\r";
      ASSERT_EQ(lines[r], expected) << "record " << r;
    }
  }
}

}  // namespace
}  // namespace velmora::testing
