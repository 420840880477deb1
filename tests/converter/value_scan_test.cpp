// The word-at-a-time scans of the record loop give what a byte-by-byte scan gives: trailing
// blanks trimmed 8 at a time, and free text escaped in blocks of 16 with any number of escaped
// or converted bytes in a block, next to each other or across the end of a block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/escape.h"
#include "converter/value_format.h"
#include "tests/converter/conversion_fixture.h"

namespace velmora::testing {
namespace {

std::string_view TrimSlowly(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

TEST(ValueScan, TrimControlKeepsEveryByteAbove32) {
  // Bytes on both sides of 32 and of the ones whose sum with 95 carries.
  const char kBytes[] = {'\0', '\x1F', ' ', '!', 'A', '\x7F', '\x80', '\xA0', '\xA1', '\xFF'};
  for (size_t length = 0; length <= 24; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      for (char b : kBytes) {
        std::string text(length, ' ');
        if (at < length) text[at] = b;
        SCOPED_TRACE(::testing::Message() << length << " " << at << " " << int(b));
        EXPECT_EQ(TrimControl(text), TrimSlowly(text));
        text[0] = 'x';  // the trim from the back alone
        EXPECT_EQ(TrimControl(text), TrimSlowly(text));
      }
    }
  }
}

using ValueScanTest = ConversionTest;

TEST_F(ValueScanTest, FreeTextWithTwoEscapedBytes) {
  const char kMarkers[] = {'\'', '\\', '\x81', '\t'};
  std::vector<std::string> values;
  for (size_t length = 2; length <= 36; ++length) {
    for (size_t first = 0; first < length; ++first) {
      for (size_t second = first + 1; second < length; ++second) {
        std::string value;
        for (size_t i = 0; i < length; ++i) value += static_cast<char>('a' + i % 26);
        value[first] = kMarkers[(first + second) % 4];
        value[second] = kMarkers[second % 4];
        values.push_back(value);
      }
    }
  }
  DbfBuilder table;
  table.Field("TEXT", 'C', 40);
  for (const std::string& value : values) table.Record({value});
  Write("T.DBF", table);
  for (const bool dump : {false, true}) {
    SCOPED_TRACE(dump ? "dump" : "script");
    const std::vector<std::string> lines = RecordLines(dump);
    ASSERT_EQ(lines.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      std::string escaped;
      for (char c : EscapeValue(TrimControl(values[i])))
        escaped += dump && c == '\t' ? "\\t" : std::string(1, c);
      ASSERT_EQ(lines[i] + "\n",
                dump ? escaped + "\r\n" : "insert into T values ('" + escaped + "');\r\n")
          << "value " << i;
    }
  }
}

}  // namespace
}  // namespace velmora::testing
