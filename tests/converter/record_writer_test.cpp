// Free-text values written by the record writer are exactly EscapeValue of the trimmed text, in
// a script and in a dump, whatever the length of the value and wherever a byte that is escaped
// or converted stands in it (runs of plain bytes are copied in blocks).
#include "converter/record_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/escape.h"
#include "converter/value_format.h"
#include "platform/profile.h"
#include "platform/runtime.h"
#include "tests/converter/conversion_fixture.h"

namespace velmora::testing {
namespace {

std::vector<std::string> ValuesWithMarkers() {
  const char kMarkers[] = {'\'', '\\', '\0', '\n', '\r', '\x1A', '"', '\t', '\x81', '\xE1', 'q'};
  std::vector<std::string> values;
  for (size_t length = 1; length <= 40; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (char marker : kMarkers) {
        std::string value;
        for (size_t i = 0; i < length; ++i) value += static_cast<char>('a' + i % 26);
        value[at] = marker;
        values.push_back(value);
      }
    }
  }
  return values;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& head) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line, '\n');)
    if (line.rfind(head, 0) == 0) lines.push_back(line + "\n");
  return lines;
}

using RecordWriterTest = ConversionTest;

TEST_F(RecordWriterTest, FreeTextIsEscapeValueOfTheTrimmedText) {
  const std::vector<std::string> values = ValuesWithMarkers();
  DbfBuilder table;
  table.Field("TEXT", 'C', 40);
  for (const std::string& value : values) table.Record({value});
  Write("T.DBF", table);
  for (const Profile* profile : {&kWindowsProfile, &kOs2Profile}) {
    SCOPED_TRACE(profile->name);
    SetProfileForTesting(profile);
    for (const bool dump : {false, true}) {
      SCOPED_TRACE(dump ? "dump" : "script");
      std::vector<std::string> args = {"T", "/noid"};
      if (dump) args.push_back("/dump");
      ASSERT_EQ(Run(args).code, 0);
      const std::vector<std::string> lines =
          dump ? LinesStartingWith(Read("T.Dmp"), "") : LinesStartingWith(Read("T.Sql"), "insert");
      ASSERT_EQ(lines.size(), values.size());
      for (size_t i = 0; i < values.size(); ++i) {
        std::string escaped;
        for (char c : EscapeValue(TrimControl(values[i])))
          escaped += dump && c == '\t' ? "\\t" : std::string(1, c);
        const std::string expected =
            dump ? escaped + "\r\n" : "insert into T values ('" + escaped + "');\r\n";
        ASSERT_EQ(lines[i], expected) << "value " << i;
      }
    }
  }
}

// Byte codes hold what the escape gives up to their 4 places, a TAB of a dump counted as two;
// a longer code is refused rather than cut.
TEST(ByteCodes, LongestCodeFitsAndALongerOneIsRefused) {
  using Escape = std::string (*)(std::string_view);
  const Escape tab_behind_two = [](std::string_view) { return std::string("ab\t"); };
  const Escape three_tabs = [](std::string_view) { return std::string("\t\t\t"); };
  const Escape five = [](std::string_view) { return std::string("abcde"); };
  const TRecordWriter::ByteCodes codes = TRecordWriter::MakeCodes(tab_behind_two, true);
  EXPECT_EQ(std::string(codes.bytes['x'].data(), codes.length['x']), "ab\\t");
  EXPECT_EQ(TRecordWriter::MakeCodes(three_tabs, false).length[0], 3);
  for (const auto& [escape, dump] : {std::pair{three_tabs, true}, std::pair{five, false}}) {
    try {
      TRecordWriter::MakeCodes(escape, dump);
      ADD_FAILURE() << "a code of more than 4 bytes was taken";
    } catch (const RaisedError& e) {
      EXPECT_EQ(e.code, reRangeCheck);
    }
  }
}

}  // namespace
}  // namespace velmora::testing
