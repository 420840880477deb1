// Memo values as the record writer writes them: each memo field's own text, whatever its stored
// name, as it is stored (line breaks of every kind as one LF, soft returns joined, long lines
// unbroken), in pieces as the memo file hands them on, the same as the simple way
// (MemoTextSlowly, then EscapeValue) in both memo formats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "converter/escape.h"
#include "tests/converter/conversion_fixture.h"

namespace velmora::testing {
namespace {

// A memo's text byte by byte: each line break (CR LF, CR alone, LF alone) becomes one LF; a soft
// return (0x8D followed by LF) becomes one blank, or nothing where the line so far is empty or
// ends in a blank or "-"; a 0x8D not followed by LF, and every other byte, stays as it is. A
// line break at the very end is dropped; long lines are not broken.
std::string MemoTextSlowly(std::string_view stored) {
  std::string text;
  bool line_empty = true;
  bool break_pending = false;
  for (size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    const bool soft = c == '\x8D' && i + 1 < stored.size() && stored[i + 1] == '\n';
    if (c == '\r' || c == '\n') {
      if (break_pending) text += '\n';
      break_pending = true;
      line_empty = true;
      if (c == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
      continue;
    }
    if (soft) {
      ++i;
      if (line_empty || text.back() == ' ' || text.back() == '-') continue;
    }
    if (break_pending) text += '\n';
    break_pending = false;
    line_empty = false;
    text += soft ? ' ' : c;
  }
  return text;
}

using MemoTextTest = ConversionTest;

TEST_F(MemoTextTest, EachMemoFieldGivesItsOwnText) {
  // Mixed and lower case as other writers store them, 11 bytes with a trailing blank, and two
  // names that differ only in case.
  const std::vector<std::string> names = {"Annote", "notes", "LONGNAME10 ", "M", "m"};
  DbtBuilder memo;
  DbfBuilder table(0x83);
  std::vector<std::string> blocks;
  for (const std::string& name : names) {
    table.Field(name, 'M', 10);
    blocks.push_back(std::to_string(memo.Add("text of " + name)));
  }
  table.Record(blocks);
  Write("T.DBF", table);
  WriteFileBytes(dir_ / "T.DBT", memo.Build());
  for (const bool dump : {false, true}) {
    const std::vector<std::string> lines = RecordLines(dump);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], dump ? "text of Annote\ttext of notes\ttext of LONGNAME10 \t"
                               "text of M\ttext of m\r"
                             : "insert into T values ('text of Annote','text of notes',"
                               "'text of LONGNAME10 ','text of M','text of m');\r");
  }
}

// The values of a one-field memo table T holding `memos`, in a script or a dump.
class MemoValues : public ConversionTest {
 protected:
  std::vector<std::string> Convert(uint8_t version, const std::vector<std::string>& memos,
                                   bool dump, int block_size = 512) {
    DbtBuilder memo(version, block_size);
    DbfBuilder table(version);
    table.Field("NOTE", 'M', 10);
    for (const std::string& text : memos) table.Record({std::to_string(memo.Add(text))});
    Write("T.DBF", table);
    WriteFileBytes(dir_ / "T.DBT", memo.Build());
    std::vector<std::string> values;
    for (std::string line : RecordLines(dump)) {
      if (!dump) line = line.substr(line.find('(') + 2, line.size() - line.find('(') - 6);
      if (dump) line.pop_back();
      values.push_back(line);
    }
    return values;
  }
};

TEST_F(MemoValues, TextAsTheUserTypedIt) {
  const std::string long_line(300, 'x');
  const std::string words = "word " + std::string(80, 'y') + " end";
  const struct {
    std::string stored;
    std::string written;  // in a script, Windows profile (0x8D is a letter of code page 850)
  } kCases[] = {
      {"a\nb", "a\\nb"},
      {"a\rb", "a\\nb"},
      {"a\r\nb", "a\\nb"},
      {"a\n\rb", "a\\n\\nb"},
      {"a\r\n\r\nb\r\n", "a\\n\\nb"},
      {"a\r\n\r\n", "a\\n"},
      {"\r\n", ""},
      {"one\x8D\ntwo", "one two"},
      {"one-\x8D\ntwo", "one-two"},
      {"one \x8D\ntwo", "one two"},
      {"\x8D\ntwo", "two"},
      {"a\r\n\x8D\nb", "a\\nb"},
      {"luned\x8D", "luned\xEC"},
      {"luned\x8D e", "luned\xEC e"},
      {"\x8D\x8D\n", "\xEC "},
      {long_line, long_line},
      {words, words},
  };
  std::vector<std::string> memos;
  for (const auto& c : kCases) memos.push_back(c.stored);
  for (const uint8_t version : {0x83, 0x8B}) {
    const std::vector<std::string> values = Convert(version, memos, false);
    ASSERT_EQ(values.size(), std::size(kCases));
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(values[i], kCases[i].written) << "memo " << i << " in format " << int(version);
    }
  }
}

TEST_F(MemoValues, NoCutInALongMemo) {
  std::string memo;
  for (int i = 0; memo.size() < 130000; ++i) memo += "line " + std::to_string(i) + "\r\n";
  memo += std::string(70000, 'z');
  const std::vector<std::string> values = Convert(0x8B, {memo}, true);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0], EscapeValue(MemoTextSlowly(memo)));
  EXPECT_GT(values[0].size(), 200000u);
}

// Random texts of the bytes the memo rules and the escaping look at, long enough to cross the
// pieces the memo file hands on (a CR or a 0x8D at the end of a block included).
TEST_F(MemoValues, EveryMemoIsTheSimpleWaysText) {
  const std::string kBytes = std::string("aZ -'\\\t\r\n\x8D\x81\xE1", 12) + '\0';
  std::mt19937 rng(20261224);
  std::vector<std::string> memos;
  for (int m = 0; m < 400; ++m) {
    std::string text(rng() % 1600, 'a');
    const size_t marks = 1 + rng() % 40;
    for (char& c : text) {
      if (rng() % 20 < marks % 20 + 1) c = kBytes[rng() % kBytes.size()];
    }
    memos.push_back(text);
  }
  // A CR, a 0x8D, an LF and a byte above 127 on the last byte of a first block (0x8B blocks of
  // 512 and 1024, 0x83), and behind it what the next piece decides or escapes.
  for (const size_t end : {504, 512, 1016}) {
    for (const std::string tail : {"\r", "\x8D", "\n", "\x81"}) {
      for (const std::string next : {"\n", "b", "\x8D\n", "'", "\r\n"}) {
        memos.push_back(std::string(end - 1, 'c') + tail + next);
      }
    }
  }
  const struct {
    uint8_t version;
    int block_size;
  } kFiles[] = {{0x83, 512}, {0x8B, 512}, {0x8B, 1024}};
  for (const auto& file : kFiles) {
    for (const bool dump : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "format " << int(file.version) << " blocks of "
                                        << file.block_size << (dump ? " dump" : ""));
      const std::vector<std::string> values = Convert(file.version, memos, dump, file.block_size);
      ASSERT_EQ(values.size(), memos.size());
      for (size_t i = 0; i < memos.size(); ++i) {
        std::string expected;
        for (char c : EscapeValue(MemoTextSlowly(memos[i])))
          expected += dump && c == '\t' ? "\\t" : std::string(1, c);
        if (!dump) expected = ReopenedLiteral(expected);
        ASSERT_EQ(values[i], expected) << "memo " << i;
      }
    }
  }
}

}  // namespace
}  // namespace velmora::testing
