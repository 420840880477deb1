// Code-page tables and translations.
#include "platform/codepage.h"

#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "platform/codepage_tables.h"
#include "platform/utf8.h"

namespace velmora {
namespace {

// What a Windows page leaves undefined among 0x80-0x9F is the control character of that number,
// as Windows reads it (1252 0x81, 1251 0x98); the other bytes it lacks Windows takes for invalid.
TEST(CodePages, TablesHoldTheKnownCharacters) {
  struct Case {
    int32_t cp;
    uint8_t byte;
    uint16_t code_point;
  } cases[] = {{437, 0x81, 0x00FC},       {850, 0x81, 0x00FC},  {850, 0xAF, 0x00BB},
               {852, 0x85, 0x016F},       {1252, 0x80, 0x20AC}, {1004, 0xFC, 0x00FC},
               {819, 0xA4, 0x00A4},       {437, 'A', 'A'},      {1252, 0x81, 0x0081},
               {1252, 0x9D, 0x009D},      {1251, 0x98, 0x0098}, {1253, 0xAA, kNoCodePoint},
               {1257, 0xA1, kNoCodePoint}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cp) + " byte " + std::to_string(c.byte));
    ASSERT_NE(CodePageTable(c.cp), nullptr);
    EXPECT_EQ(CodePageTable(c.cp)[c.byte], c.code_point);
  }
  EXPECT_EQ(CodePageTable(9999), nullptr);
  for (int b = 0; b < 256; ++b) ASSERT_EQ(CodePageTable(819)[b], b) << "819 is Latin-1";
}

TEST(CodePages, TranslateCharByCodePoint) {
  struct Case {
    int32_t from, to;
    uint8_t in, out;
  } cases[] = {
      {850, 1252, 129, 252},  // u with diaeresis
      {850, 1004, 129, 252},   {1252, 850, 252, 129},
      {437, 850, 0x9B, 0xBD},   // the cent sign lies elsewhere in each
      {850, 1252, 0xB0, 0xB0},  // a shade block has no counterpart: unchanged
      {850, 9999, 129, 129},    // no table: unchanged
      {9999, 850, 129, 129},   {850, 850, 200, 200},
      {850, 1252, 'x', 'x'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to) + " " + std::to_string(c.in));
    EXPECT_EQ(TranslateChar(c.from, c.to, c.in), c.out);
  }
}

TEST(CodePages, OemToAnsiGivesTheWindowsLookAlikes) {
  std::string letters = "M\x81ller \xE1";  // 850: Mueller with u-umlaut, sharp s
  OemToAnsi(letters);
  EXPECT_EQ(letters, "M\xFCller \xDF");
  // Box drawing and blocks, which code page 1252 lacks, become what OemToCharA makes of them.
  std::string text = "\xC4\xC4\xB3\xDA\xBF\xDB\xD5\xF2 \x9B";
  OemToAnsi(text);
  EXPECT_EQ(text, "--\xA6++\xA6i= \xF8");
  // Every byte 0-127 stays itself, so escapes written before or after come through unchanged.
  std::string ascii;
  for (int b = 0; b < 128; ++b) ascii += static_cast<char>(b);
  std::string converted = ascii;
  OemToAnsi(converted);
  EXPECT_EQ(converted, ascii);
}

TEST(Utf8, DecodesWholeShortestSequencesOnly) {
  struct Case {
    std::string_view text;
    Utf8Char::Kind kind;
    char32_t point;
    size_t length;
  };
  const Case cases[] = {
      {"A", Utf8Char::kValid, U'A', 1},
      {"\xC3\xA9", Utf8Char::kValid, U'\u00E9', 2},
      {"\xE2\x82\xAC", Utf8Char::kValid, U'\u20AC', 3},
      {"\xF0\x9F\x98\x80", Utf8Char::kValid, U'\U0001F600', 4},
      {"\xC3", Utf8Char::kCutShort, 0, 1},
      {"\xE2\x82", Utf8Char::kCutShort, 0, 1},
      {"\xC0\xAF", Utf8Char::kInvalid, 0, 1},          // overlong
      {"\xE0\x80\xAF", Utf8Char::kInvalid, 0, 1},      // overlong, three bytes
      {"\xED\xA0\x80", Utf8Char::kInvalid, 0, 1},      // a surrogate
      {"\xF4\x90\x80\x80", Utf8Char::kInvalid, 0, 1},  // above U+10FFFF
      {"\xC3(", Utf8Char::kInvalid, 0, 1},
      {"\x80", Utf8Char::kInvalid, 0, 1},
  };
  for (const Case& c : cases) {
    const Utf8Char got = DecodeUtf8(c.text, 0);
    EXPECT_EQ(got.kind, c.kind) << c.text;
    EXPECT_EQ(got.point, c.point) << c.text;
    EXPECT_EQ(got.length, c.length) << c.text;
  }
  EXPECT_TRUE(IsUtf8("M\xC3\xBCller"));
  EXPECT_FALSE(IsUtf8("M\xFCller"));
  EXPECT_FALSE(IsUtf8("cut \xC3"));
}

}  // namespace
}  // namespace velmora
