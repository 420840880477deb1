/*
 * Checks the conversions between short texts and integers, reals and flags, and the routines that
 * pad, cut, trim and upper-case them. The number tests run tables of inputs with their expected
 * results, and SCOPED_TRACE names the entry that fails. The integer table goes through both
 * ParseInt and TextToInt, so the two must agree on what counts as an integer. Padding and number
 * formatting stop at 255 characters, and widths or positions outside the text give a defined
 * result.
 */
#include "engine/short_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

TEST(TextToIntTest, Forms) {
  // ParseInt's reading; TextToInt gives 0 where it finds no integer.
  const std::vector<std::pair<std::string, std::optional<int32_t>>> cases = {
      {"   12", 12},
      {"12 ", std::nullopt},
      {"-7", -7},
      {"", std::nullopt},
      {"+5", 5},
      {"00012", 12},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {" - 1", std::nullopt},
      {"1a", std::nullopt},
      {"85 0", std::nullopt},
      {"abc", std::nullopt},
      {"0x10", std::nullopt},
      {"$1F", 31},
      {"$1f", 31},
      {"$352", 850},
      {"-$10", -16},
      {"$", std::nullopt},
      {"$G", std::nullopt},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"$100000000", std::nullopt},
      {"2147483647", INT32_MAX},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"\t1", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    // No case expects 12345, so the checks below show that a refused text leaves the caller's
    // variable alone: "12 " must keep 12345, not store 0.
    int32_t value = 12345;
    EXPECT_EQ(ParseInt(text, &value), expected.has_value());
    EXPECT_EQ(value, expected.value_or(12345));
    EXPECT_EQ(TextToInt(text), expected.value_or(0));
  }
}

// TextToInt gives 0 for " 0" and for "" alike; the return value of ParseInt is what separates
// them.
TEST(TextToIntTest, ParseIntTellsZeroFromNoNumber) {
  int32_t value = 5;
  EXPECT_TRUE(ParseInt(" 0", &value));
  EXPECT_EQ(value, 0);
  value = 5;
  EXPECT_FALSE(ParseInt("", &value));
  EXPECT_FALSE(ParseInt("x", &value));
  EXPECT_EQ(value, 5);
}

TEST(TextToRealTest, Forms) {
  struct Case {
    const char* text;
    long double expected;
  } cases[] = {
      {"   12.50", 12.5L},
      {"1.5E2", 150.0L},
      {".5", 0.5L},
      {"+.5", 0.5L},
      {"5.", 5.0L},
      {"-2.5e-1", -0.25L},
      {"1E+3", 1000.0L},
      {"0.1", 0.1L},  // exact to the last bit of the long double
      {"123456789.123456789", 123456789.123456789L},
      {"1E4900", 1E4900L},
      {"12.50 ", 0},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"-.", 0},
      {"E5", 0},
      {"1E", 0},
      {"1E+", 0},
      {"1,5", 0},
      {"1.2.3", 0},
      {"0x10", 0},
      {"inf", 0},
      {"nan", 0},
      {"1E4999", 0},  // exponent magnitude too big
      {"1E-4999", 0},
      {"1E4998", 0},  // overflow
      {"1E00005", 1E5L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Compared exactly: an accepted text must round to the same long double as the literal beside
    // it, and a refused one gives 0.
    EXPECT_EQ(TextToReal(c.text), c.expected);
  }
}

TEST(TextToRealTest, IgnoresTheProcessLocale) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE")) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  long double point = TextToReal("12.5");
  long double comma = TextToReal("12,5");
  // The locale belongs to the whole process, so it is put back before the checks and does not
  // reach later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(point, 12.5L);
  EXPECT_EQ(comma, 0);
}

TEST(NumToTextTest, FixedPoint) {
  struct Case {
    long double value;
    int width, decimals;
    const char* expected;
  } cases[] = {
      {3.14159L, 8, 2, "    3.14"}, {-1.5L, 6, 1, "  -1.5"}, {12345.678L, 3, 1, "12345.7"},
      {42.0L, 0, 0, "42"},          {0.0L, 5, 3, "0.000"},   {-0.25L, 0, 2, "-0.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(NumToText(c.value, c.width, c.decimals), c.expected);
  }
  // 1E300 needs 301 digits; the result is cut to 255.
  EXPECT_EQ(NumToText(1E300L, 0, 0).size(), 255u);
  // A negative width or decimal count acts as 0.
  EXPECT_EQ(NumToText(1.0L, -3, -1), "1");
}

TEST(TextRoutinesTest, PadAndCut) {
  EXPECT_EQ(PadLeft("abc", 5), "  abc");
  EXPECT_EQ(PadLeft("abcdef", 4), "cdef");
  EXPECT_EQ(PadLeft("abc", 0), "");
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  EXPECT_EQ(PadRight("abcdef", 4), "abcd");
  EXPECT_EQ(PadRight("abc", -1), "");
  EXPECT_EQ(PadRight("", 300).size(), 255u);
  EXPECT_EQ(SubStr("abcdef", 2, 3), "bcd");
  EXPECT_EQ(SubStr("abcdef", 0, 2), "ab");
  // A start below 1 is moved to 1 without shortening the count: -5 with count 2 still gives two
  // characters.
  EXPECT_EQ(SubStr("abcdef", -5, 2), "ab");
  EXPECT_EQ(SubStr("abcdef", 5, 10), "ef");
  EXPECT_EQ(SubStr("abcdef", 7, 1), "");
  EXPECT_EQ(SubStr("abcdef", 2, -1), "");
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(TrimRight("a\t"), "a\t");
  // The byte E4 stays as it is, as do the characters next to the letter ranges.
  EXPECT_EQ(UpperStr("abz_AZ{\xe4}"), "ABZ_AZ{\xe4}");
}

TEST(TextRoutinesTest, Flags) {
  EXPECT_EQ(BoolToText(true), "T");
  EXPECT_EQ(BoolToText(false), "F");
  for (const char* yes : {"T", "t", "Y", "y"}) EXPECT_TRUE(TextIsTrue(yes)) << yes;
  for (const char* no : {"TRUE", "N", "F", "", " T", "1"}) EXPECT_FALSE(TextIsTrue(no)) << no;
}

TEST(TextRoutinesTest, FieldNameStr) {
  const uint8_t padded[11] = {'N', 'A', 'M', 'E', 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(FieldNameStr(padded, 11), "NAME");
  // The twelfth byte lies past the length of 11 passed below, so X must not show up although no
  // zero byte ends the name.
  const uint8_t full[12] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'X'};
  EXPECT_EQ(FieldNameStr(full, 11), "ABCDEFGHIJK");
  EXPECT_EQ(FieldNameStr(full, 0), "");
}

}  // namespace
}  // namespace velmora
