// Values as the record writer writes them: free text is exactly EscapeValue of the trimmed
// text, in a dump, and in a script with the literal opened again in front of each escape behind
// a byte above 127 (ReopenedLiteral), whatever the length of the value and wherever the bytes
// that are escaped or converted stand in it (runs of plain bytes are copied in blocks of 16, next
// to each other or across the end of a block); the trim by blocks and words gives what a
// byte-by-byte trim gives; and the byte escapes fit their 4 bytes.
#include "converter/record_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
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

std::string_view TrimSlowly(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

TEST(ValueScan, TrimControlKeepsEveryByteAbove32) {
  // Bytes on both sides of 32 and of the ones whose sum with 95 carries.
  const char kBytes[] = {'\0', '\x1F', ' ', '!', 'A', '\x7F', '\x80', '\xA0', '\xA1', '\xFF'};
  for (size_t length = 0; length <= 40; ++length) {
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

// Letters a, b, c, ... of the given length with each marker of `places` at its place.
std::string Marked(size_t length, const std::vector<std::pair<size_t, char>>& places) {
  std::string value;
  for (size_t i = 0; i < length; ++i) value += static_cast<char>('a' + i % 26);
  for (const auto& [at, marker] : places) value[at] = marker;
  return value;
}

// Every byte that is escaped or converted, one at each place of values of 1 to 40 bytes; and
// two of them at each pair of places of values of 2 to 36 bytes.
std::vector<std::string> ValuesWithMarkers() {
  const char kOne[] = {'\'', '\\', '\0', '\n', '\r', '\x1A', '"', '\t', '\x81', '\xE1', 'q'};
  const char kTwo[] = {'\'', '\\', '\x81', '\t'};
  std::vector<std::string> values;
  for (size_t length = 1; length <= 40; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (char marker : kOne) values.push_back(Marked(length, {{at, marker}}));
    }
  }
  for (size_t length = 2; length <= 36; ++length) {
    for (size_t first = 0; first < length; ++first) {
      for (size_t second = first + 1; second < length; ++second) {
        values.push_back(
            Marked(length, {{first, kTwo[(first + second) % 4]}, {second, kTwo[second % 4]}}));
      }
    }
  }
  // An escape right behind a byte above 127 (behind one or two, or behind an escape behind one),
  // at every place, across the end of a block too.
  const char* const kBehindHigh[] = {"\x81'", "\x81\\", "\x81\n", "\xE1\x81\x1A", "\x81\\\\"};
  for (size_t length = 2; length <= 40; ++length) {
    for (const std::string pair : kBehindHigh) {
      for (size_t at = 0; at + pair.size() <= length; ++at) {
        std::string value = Marked(length, {});
        value.replace(at, pair.size(), pair);
        values.push_back(value);
      }
    }
  }
  return values;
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
      const std::vector<std::string> lines = RecordLines(dump);
      ASSERT_EQ(lines.size(), values.size());
      for (size_t i = 0; i < values.size(); ++i) {
        std::string escaped;
        for (char c : EscapeValue(TrimControl(values[i])))
          escaped += dump && c == '\t' ? "\\t" : std::string(1, c);
        const std::string expected =
            dump ? escaped + "\r\n"
                 : "insert into T values ('" + ReopenedLiteral(escaped) + "');\r\n";
        ASSERT_EQ(lines[i] + "\n", expected) << "value " << i;
      }
    }
  }
}

// What a character of two or three bytes does in front of an escape, in each way text is
// converted: a UTF-8 table (converted whole) into 1252 and into UTF-8, a table of 850 into
// UTF-8; and bytes that are never converted.
TEST_F(RecordWriterTest, TheLiteralIsOpenedAgainBehindEveryConversion) {
  const struct {
    bool utf8_table;
    std::vector<std::string> options;
    std::string stored;
    std::string script;
    std::string dump;
  } kCases[] = {
      {true, {}, "\xC3\xA9'x", "\xE9' '\\'x", "\xE9\\'x"},
      {true, {"/utf8"}, "\xC3\xA9'x", "\xC3\xA9' '\\'x", "\xC3\xA9\\'x"},
      {true, {"/utf8"}, "\xE2\x82\xAC\\\\", "\xE2\x82\xAC' '\\\\\\\\", "\xE2\x82\xAC\\\\\\\\"},
      {true, {"/utf8"}, "\xFF\"", "\xEF\xBF\xBD' '\\\"", "\xEF\xBF\xBD\\\""},  // no UTF-8
      {false, {"/utf8"}, "\x82\r\nx", "\xC3\xA9' '\\r\\nx", "\xC3\xA9\\r\\nx"},
      {false, {}, "\xC4'", "-\\'", "-\\'"},  // box drawing: its look-alike is no byte above 127
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stored);
    DbfBuilder table;
    table.Field("TEXT", 'C', 12);
    table.Record({c.stored});
    Write("T.DBF", table);
    std::filesystem::remove(dir_ / "T.cpg");
    if (c.utf8_table) WriteFileBytes(dir_ / "T.cpg", {'U', 'T', 'F', '-', '8'});
    for (const bool dump : {false, true}) {
      std::vector<std::string> args = {"T", "/noid"};
      if (dump) args.push_back("/dump");
      args.insert(args.end(), c.options.begin(), c.options.end());
      ASSERT_EQ(Run(args).code, 0);
      const std::string out = Read(dump ? "T.Dmp" : "T.Sql");
      const std::string expected =
          dump ? c.dump + "\r\n" : "insert into T values ('" + c.script + "');\r\n";
      EXPECT_NE(out.find(expected), std::string::npos) << out;
    }
  }
}

// Byte escapes hold what the escape function gives up to 4 bytes, a TAB of a dump counted as
// two, for up to 8 bytes below 128; a longer escape, or a ninth such byte, is refused rather
// than cut.
TEST(ByteEscapes, LongestEscapeFitsAndALongerOneIsRefused) {
  using Escape = std::string (*)(std::string_view);
  const Escape tab_behind_two = [](std::string_view s) {
    return s == "x" ? std::string("ab\t") : std::string(s);
  };
  const Escape three_tabs = [](std::string_view s) {
    return s[0] == '\0' ? std::string("\t\t\t") : std::string(s);
  };
  const Escape five = [](std::string_view s) {
    return s == "x" ? std::string("abcde") : std::string(s);
  };
  const Escape eight_digits = [](std::string_view s) {
    return s[0] >= '1' && s[0] <= '8' ? "\\" + std::string(s) : std::string(s);
  };
  const Escape nine_digits = [](std::string_view s) {
    return s[0] >= '1' && s[0] <= '9' ? "\\" + std::string(s) : std::string(s);
  };
  const TRecordWriter::ByteEscapes escapes = TRecordWriter::MakeEscapes(tab_behind_two, true);
  EXPECT_EQ(std::string(escapes.bytes['x'].data(), escapes.length['x']), "ab\\t");
  EXPECT_EQ(TRecordWriter::MakeEscapes(three_tabs, false).length[0], 3);
  EXPECT_EQ(TRecordWriter::MakeEscapes(eight_digits, false).length['8'], 2);
  for (const auto& [escape, dump] :
       {std::pair{three_tabs, true}, std::pair{five, false}, std::pair{nine_digits, false}}) {
    try {
      TRecordWriter::MakeEscapes(escape, dump);
      ADD_FAILURE() << "escapes that do not fit were taken";
    } catch (const RaisedError& e) {
      EXPECT_EQ(e.code, reRangeCheck);
    }
  }
}

}  // namespace
}  // namespace velmora::testing
