// The memo objects: the line rules of LoadMemo in both formats, damaged memo files, the line
// list's index check, and the writing side (save then load, block reuse in place and on the
// 0x8B free chain).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/memo_file.h"
#include "platform/runtime.h"
#include "tests/engine/lock_holder.h"
#include "tests/support/dbf_builder.h"

namespace velmora {
namespace {

using testing::Bytes;
using testing::DbtBuilder;
using Lines = std::vector<std::string>;

// Lets a unique_ptr end a memo object through its own Done instead of delete, so each exit from a
// test, a thrown ProgramEnd included, still finishes the object.
struct DoneDeleter {
  void operator()(TMemoFile* m) const { m->Done(); }
};
using MemoPtr = std::unique_ptr<TMemoFile, DoneDeleter>;

// Reads four bytes, low byte first. The top byte is widened to unsigned before its shift, since a
// value of 128 or more shifted by 24 would not fit an int. The caller must keep at + 4 within the
// buffer.
uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// The counterpart of Le32, with the same bounds left to the caller: 1000 is stored as E8 03 00 00.
void SetLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 0x8B first block: the used mark, start offset, stored length, then Text.
std::string Block4(int16_t start, int32_t stored, std::string_view text) {
  // Neither number is checked against the text, so that tests can build damaged headers. Both
  // count from the start of the block, so text directly behind the header has start 8, and five
  // bytes of it give a stored length of 13.
  std::string b = {'\xFF', '\xFF', static_cast<char>(start & 0xFF),
                   static_cast<char>((start >> 8) & 0xFF)};
  // The cast to unsigned gives a negative length defined shifts: -5 becomes FB FF FF FF.
  for (int i = 0; i < 4; ++i) b += static_cast<char>((static_cast<uint32_t>(stored) >> (8 * i)));
  return b + std::string(text);
}

class MemoTest : public ::testing::Test {
 protected:
  std::string Dbt() const { return dir_ / "MEMO.DBT"; }

  // The memo file must already be on disk: Create ends the run with error 2 when it is missing.
  MemoPtr OpenMemo(uint8_t version) {
    TMemoFile* m = version == 0x8B
                       ? static_cast<TMemoFile*>(TMemoFile4::Create(dir_ / "MEMO", 0x8B))
                       : TMemoFile3::Create(dir_ / "MEMO", 0x83);
    // Owned before Open is called, so that an error thrown there still leads to Done.
    MemoPtr memo(m);
    memo->Open();
    return memo;
  }

  static Lines LinesOf(TMemoFile& m) {
    Lines out(m.LineCount());
    for (int32_t i = 0; i < m.LineCount(); ++i) m.GetLine(i, out[i]);
    return out;
  }

  // The line rules applied to a stored text byte by byte, as LoadMemo applies them.
  static Lines SplitLines(std::string_view text, int32_t width) {
    const auto is_break = [](char c) { return c == ' ' || c == '-'; };
    Lines lines;
    std::string line;
    for (const char c : text) {
      if (c == '\x8D') {
        // A soft return adds a blank only where two words would otherwise run together; at the
        // start of a line, or after a blank or hyphen, it adds nothing. The line feed behind it is
        // dropped below like any other.
        if (!line.empty() && !is_break(line.back())) line += ' ';
      } else if (c == '\r') {
        lines.push_back(line);
        line.clear();
      } else if (c != '\n') {
        line += c;
      }
      // Checked after every byte, so a line is never more than one over the width here. The cut
      // goes behind the last blank or hyphen, and the break character stays on the first line: a
      // blank as the 71st character gives a line of 71.
      if (static_cast<int32_t>(line.size()) > width) {
        size_t k = line.size();
        while (k > 0 && !is_break(line[k - 1])) --k;
        // Without a break character the line is cut at the width itself: 71 letters at width 70
        // give 70 and 1.
        if (k == 0) k = static_cast<size_t>(width);
        lines.push_back(line.substr(0, k));
        // The rest stays in the buffer and begins the next line, so later bytes join it.
        line.erase(0, k);
      }
    }
    // Only a line with text is added at the end, so a closing CR does not produce an extra empty
    // line.
    if (!line.empty()) lines.push_back(line);
    return lines;
  }

  // The lines LoadMemo puts in the list; the text ReadMemoText hands on must end where the
  // memo ends and give the same lines.
  Lines Load(uint8_t version, const Bytes& file, int32_t block, int32_t width = 70) {
    testing::WriteFileBytes(Dbt(), file);
    MemoPtr m = OpenMemo(version);
    m->SetWidth(width);
    m->LoadMemo(block);
    // Copied out before ReadMemoText runs, because that call leaves the list empty, as the last
    // check here requires.
    const Lines listed = LinesOf(*m);
    struct Collect final : TMemoTextSink {
      void Text(std::string_view piece) override { text += piece; }
      std::string text;
    } stored;
    m->ReadMemoText(block, stored);
    EXPECT_EQ(SplitLines(stored.text, width), listed) << "the stored text handed on";
    EXPECT_EQ(stored.text.find('\x1A'), std::string::npos);
    EXPECT_EQ(m->LineCount(), 0);
    return listed;
  }

  // Saves Text as the memo replacing Block and returns its first block.
  int32_t Save(TMemoFile& m, const Lines& text, int32_t block) {
    // Lines left from an earlier load or save would otherwise be stored in front of the new ones.
    // Block 0 stands for a new memo, and SaveMemo returns 0 when there are no lines.
    m.ClearLines();
    for (const auto& line : text) m.InsertLine(-1, line);
    return m.SaveMemo(block);
  }

  testing::TempDir dir_;
};

// The letters start over after 26 and contain no blank or hyphen, so a run longer than the width
// can only be cut hard.
std::string Letters(int n, char first = 'a') {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

TEST_F(MemoTest, LineRulesInBothFormats) {
  struct Case {
    const char* name;
    std::string text;
    Lines lines;
  };
  std::string long_text, lines_60;
  Lines long_lines;
  // Lines of 57 or 58 characters stay below the width of 70, so none wraps; with their CR LF they
  // make 710 bytes, more than one block of 512.
  for (int i = 0; i < 12; ++i) {
    long_lines.push_back("line " + std::to_string(i) + " " + Letters(50));
    long_text += long_lines.back() + "\r\n";
  }
  // For "wrap after blank", the 71st character triggers the cut, which falls behind the blank at
  // position 66 and leaves ten capitals for the next line. The text with a zero byte is given its
  // length explicitly, since a plain literal would end at that byte.
  const Case cases[] = {
      {"two lines", "Hello\r\nWorld", {"Hello", "World"}},
      {"empty line", "A\r\n\r\nB", {"A", "", "B"}},
      {"no empty last line", "A\r\n", {"A"}},
      {"CR alone ends a line", "A\rB", {"A", "B"}},
      {"soft return joins", "one\x8d\ntwo", {"one two"}},
      {"soft return after hyphen", "one-\x8d\ntwo", {"one-two"}},
      {"soft return after blank", "one \x8d\ntwo", {"one two"}},
      {"soft return at line start", "\r\n\x8d\ntwo", {"", "two"}},
      {"hard cut after 70", Letters(75), {Letters(70), Letters(75).substr(70)}},
      {"71 characters wrap", Letters(71) + "\r\nz", {Letters(70), Letters(71).substr(70), "z"}},
      {"wrap after blank",
       Letters(65) + " " + Letters(10, 'A'),
       {Letters(65) + " ", Letters(10, 'A')}},
      {"wrap after hyphen", Letters(69) + "-abc", {Letters(69) + "-", "abc"}},
      {"blank as 71st character", Letters(70) + "\x8d\nxy", {Letters(70) + " ", "xy"}},
      {"bytes 0 and above 127 kept", std::string("a\0b\xe9", 4), {std::string("a\0b\xe9", 4)}},
      {"text over several blocks", long_text, long_lines},
  };
  for (uint8_t version : {0x83, 0x8B}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (version == 0x83 ? " (0x83)" : " (0x8B)"));
      DbtBuilder b(version);
      // Takes block 1, so the memo under test is found only if its block number is turned into the
      // right file position.
      b.Add("decoy\r\n");
      int block = b.Add(c.text);
      EXPECT_EQ(Load(version, b.Build(), block), c.lines);
    }
  }
}

// Random texts of the bytes the line rules look at, over several blocks and at several widths:
// the stored text handed on gives the lines of the list (Load compares them).
TEST_F(MemoTest, StoredTextHandedOnGivesTheListsLines) {
  const std::string kBytes = std::string("ab -\r\n\x8d\x1a\xe9", 9);
  // A fixed seed gives the same texts on every run, so a failing round can be repeated.
  uint32_t seed = 20261222;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after a short period, so they are shifted out before
    // the remainder is taken.
    return (seed >> 8) % n;
  };
  for (uint8_t version : {0x83, 0x8B}) {
    for (int round = 0; round < 60; ++round) {
      std::string text;
      const uint32_t length = next(1800);
      // The length is a lower bound: a last run of up to 89 letters can carry the text 88 bytes
      // past it. A run of length 0 adds nothing and the loop draws again.
      while (text.size() < length) {
        const char c = kBytes[next(kBytes.size())];
        // Mostly long runs of letters, so that lines wrap.
        text += c == 'a' ? std::string(next(90), 'a') : std::string(1, c);
      }
      // The width stops at 254 because a line ending in a break character may be one longer than
      // the width, and the list keeps at most 255 bytes of a line.
      const int32_t width = round % 3 == 0 ? static_cast<int32_t>(1 + next(254)) : 70;
      SCOPED_TRACE(::testing::Message() << int(version) << " round " << round);
      DbtBuilder b(version);
      const int block = b.Add(text);
      Load(version, b.Build(), block, width);
    }
  }
}

TEST_F(MemoTest, BlockNumbersAndStoredLength) {
  DbtBuilder b3(0x83);
  // Fills blocks 1 to 11, so the next memo gets block 12, at byte 12 * 512 = 6144.
  b3.AddRawBlocks(std::string(11 * 512, 'x'));
  int twelve = b3.Add("Twelve");
  ASSERT_EQ(twelve, 12);
  const Bytes file3 = b3.Build();
  EXPECT_EQ(std::string(file3.begin() + 6144, file3.begin() + 6150), "Twelve");
  EXPECT_EQ(Load(0x83, file3, 12), Lines{"Twelve"});
  // Block 0 is the header, and as a memo number it means that there is no memo.
  EXPECT_EQ(Load(0x83, file3, 0), Lines{});

  DbtBuilder b4(0x8B);
  // The stored length counts from the start of the block: 13 - 8 leaves 5 bytes, and "WORLD" lies
  // beyond them. In the next memo 8 - 8 leaves none; in the third, start 12 skips four bytes and
  // 17 - 12 gives "World".
  int exact = b4.AddRawBlocks(Block4(8, 13, "HelloWORLD\r\n"));
  int empty = b4.AddRawBlocks(Block4(8, 8, "ignored\r\n"));
  int later = b4.AddRawBlocks(Block4(12, 17, "skipWorld"));
  // The end mark stops the text although the stored length goes on. The literal is split because
  // "\x1acd" would be read as one long hex escape.
  int stop = b4.Add(
      "ab\x1a"
      "cd");
  int span = b4.Add(std::string(600, 'z'));
  const Bytes file4 = b4.Build();
  EXPECT_EQ(Load(0x8B, file4, exact), Lines{"Hello"});
  EXPECT_EQ(Load(0x8B, file4, empty), Lines{});
  EXPECT_EQ(Load(0x8B, file4, later), Lines{"World"});
  EXPECT_EQ(Load(0x8B, file4, stop), Lines{"ab"});

  testing::WriteFileBytes(Dbt(), file4);
  MemoPtr m = OpenMemo(0x8B);
  m->LoadMemo(span);  // 504 bytes after the block header, 96 in the next block
  EXPECT_EQ(m->BlockCount, 2);
  size_t chars = 0;
  for (const auto& line : LinesOf(*m)) chars += line.size();
  EXPECT_EQ(chars, 600u);
  // No SetWidth was called, so the initial width of 70 applies: eight lines of 70 and one of 40.
  EXPECT_EQ(m->LineCount(), 9);
}

TEST_F(MemoTest, DamagedMemosStopAtTheEndOfTheFile) {
  // Each file is a header block plus the bytes of one memo at block 1, not padded.
  struct Case {
    const char* name;
    uint8_t version;
    std::string memo;
    int32_t block;
    Lines lines;
  };
  // 510 letters wrap into seven lines of 70 and one of 20; with CR LF they fill the block exactly,
  // so the file ends at a block boundary with no end mark.
  Lines whole_block(7, std::string(70, 'q'));
  whole_block.push_back(std::string(20, 'q'));
  // A stored length that is negative or below the start offset does not empty the memo: its text
  // runs to the end mark or the end of the file. A start offset outside the bytes actually read
  // gives no lines.
  const Case cases[] = {
      {"0x83 without end mark", 0x83, "abc\r\ndef", 1, {"abc", "def"}},
      {"0x83 ends with a whole block", 0x83, std::string(510, 'q') + "\r\n", 1, whole_block},
      {"first block beyond the end", 0x83, "abc", 5, {}},
      {"negative block", 0x83, "abc", -1, {}},
      {"0x8B stored length beyond the file",
       0x8B,
       Block4(8, 0x7FFFFFF0, "abc\r\nde"),
       1,
       {"abc", "de"}},
      {"0x8B negative stored length", 0x8B, Block4(8, -5, "abc"), 1, {"abc"}},
      {"0x8B stored length below the start", 0x8B, Block4(8, 4, "abc\x1axyz"), 1, {"abc"}},
      {"0x8B start offset negative", 0x8B, Block4(-1, 20, "abcdefghijkl"), 1, {}},
      {"0x8B start offset 512", 0x8B, Block4(512, 520, "abc"), 1, {}},
      {"0x8B start offset beyond a short block", 0x8B, Block4(100, 200, "abc"), 1, {}},
      {"0x8B header cut short", 0x8B, "\xFF\xFF\x08", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file(512 + c.memo.size(), 0);
    SetLe32(file, 0, 2);
    std::copy(c.memo.begin(), c.memo.end(), file.begin() + 512);
    EXPECT_EQ(Load(c.version, file, c.block), c.lines);
  }
}

TEST_F(MemoTest, FailuresEndTheRun) {
  DbtBuilder b(0x8B);
  // The block does not begin with the FF FF used mark, which LoadMemo answers with error 1005.
  int bad = b.AddRawBlocks("no mark here");
  testing::WriteFileBytes(Dbt(), b.Build());
  MemoPtr m = OpenMemo(0x8B);
  try {
    m->LoadMemo(bad);
    ADD_FAILURE() << "no error";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.code, 1005);
  }
  m->InsertLine(-1, "only");
  std::string text;
  // With one line in the list, these are the nearest indexes on either side of the only valid one,
  // 0.
  for (int32_t index : {-1, 1}) {
    try {
      m->GetLine(index, text);
      ADD_FAILURE() << "no error for " << index;
    } catch (const ProgramEnd& e) {
      EXPECT_EQ(e.code, 213);
    }
  }

  // Compared with the count from before the failure, not with zero, because the memo object above
  // is still open.
  const size_t live = OpenFiles().size();
  try {
    TMemoFile3::Create(dir_ / "NOSUCH", 0x83);
    ADD_FAILURE() << "no error";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_EQ(OpenFiles().size(), live);  // the failed object has left the registry
}

TEST(MemoLinesTest, InsertKeepsOrderAndChecksTheIndex) {
  TMemoLines lines;
  for (int i = 0; i < 1000; ++i) lines.AddLine(std::to_string(i), HardReturn);
  lines.InsertAt(SoftReturn, "first", 0);
  // An index equal to Count is valid for an insert and appends. The line inserted at 0 has moved
  // the others up by one, which is why index 500 holds "499".
  lines.InsertAt(HardReturn, "last", lines.Count);
  ASSERT_EQ(lines.Count, 1002);
  EXPECT_GE(lines.Limit, lines.Count);
  EXPECT_EQ(TMemoLines::TextOf(lines.At(0)), "first");
  EXPECT_EQ(TMemoLines::MarkOf(lines.At(0)), SoftReturn);
  EXPECT_EQ(TMemoLines::TextOf(lines.At(500)), "499");
  EXPECT_EQ(TMemoLines::TextOf(lines.At(1001)), "last");
  // At accepts 0 to Count - 1 and InsertAt accepts 0 to Count; with 1002 lines, each call here is
  // just outside its range.
  for (const auto& bad :
       std::vector<std::function<void()>>{[&] { lines.At(-1); }, [&] { lines.At(1002); },
                                          [&] { lines.InsertAt(HardReturn, "x", 1003); },
                                          [&] { lines.InsertAt(HardReturn, "x", -1); }}) {
    try {
      bad();
      ADD_FAILURE() << "no error";
    } catch (const ProgramEnd& e) {
      EXPECT_EQ(e.code, 213);
    }
  }
  lines.FreeAll();
  EXPECT_EQ(lines.Count, 0);
  EXPECT_EQ(lines.TotalSize(), 0);
}

TEST_F(MemoTest, InsertLineAndClearLines) {
  testing::WriteFileBytes(Dbt(), DbtBuilder(0x83).Build());
  MemoPtr m = OpenMemo(0x83);
  m->InsertLine(-1, "b");
  m->InsertLine(0, "a");
  // InsertLine silently ignores an index equal to the line count, while TMemoLines::InsertAt would
  // append there; appending through the memo object takes -1.
  m->InsertLine(2, "not added");
  m->InsertLine(-1, std::string(300, 'x'));
  Lines lines = LinesOf(*m);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "b");
  EXPECT_EQ(lines[2].size(), 255u);
  // Each line counts its text plus two bytes, and the long line counts as cut to 255: 3 + 3 + 257
  // = 263.
  EXPECT_EQ(m->Lines->TotalSize(), 1 + 2 + 1 + 2 + 255 + 2);
  m->ClearLines();
  EXPECT_EQ(m->LineCount(), 0);
}

TEST_F(MemoTest, SavedMemoLoadsAsTheSameLines) {
  Lines crossing;  // 630 bytes: over the first block's end
  for (int i = 0; i < 10; ++i) crossing.push_back(Letters(60) + std::to_string(i));
  // One byte is left in the first block, so the two end marks of a 0x83 memo fall on either side
  // of the block boundary.
  Lines to_511(7, Letters(69));  // 7 * 71 + 14 = 511 bytes stored
  to_511.push_back(Letters(12));
  const Lines to_504(7, Letters(70));  // 504 bytes: a 0x8B memo filling its first block
  const Lines cases[] = {
      {"Hello", "World"}, {"", "a", ""}, crossing, to_511, to_504,
  };
  for (uint8_t version : {0x83, 0x8B}) {
    DbtBuilder b(version);
    b.Add("first\r\n");
    testing::WriteFileBytes(Dbt(), b.Build());
    MemoPtr m = OpenMemo(version);
    std::vector<int32_t> blocks;
    // All memos are saved before the first is loaded, so that one running into its neighbour's
    // blocks shows up as damaged lines.
    for (const Lines& text : cases) blocks.push_back(Save(*m, text, 0));
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(std::to_string(i) + (version == 0x83 ? " (0x83)" : " (0x8B)"));
      EXPECT_GT(blocks[i], 1);
      m->LoadMemo(blocks[i]);
      EXPECT_EQ(LinesOf(*m), cases[i]);
    }
    m->LoadMemo(1);
    EXPECT_EQ(LinesOf(*m), Lines{"first"});
    EXPECT_EQ(Save(*m, {}, 1), 0);  // no lines: no memo
    EXPECT_FALSE(m->Locked);
  }
}

TEST_F(MemoTest, Format83OverwritesInPlaceOrAppends) {
  DbtBuilder b(0x83);
  int first = b.Add(std::string(700, 'a'));  // two blocks
  int second = b.Add("second");
  testing::WriteFileBytes(Dbt(), b.Build());
  MemoPtr m = OpenMemo(0x83);
  EXPECT_EQ(m->CountBlocks(first), 2);
  EXPECT_EQ(Save(*m, {"short"}, first), first);  // fits: overwritten in place
  EXPECT_EQ(testing::ReadFileBytes(Dbt()).size(), 4u * 512);
  // Ten lines of 72 stored bytes make 720, two blocks, while the memo being replaced has one.
  const Lines big(10, Letters(70));
  EXPECT_EQ(Save(*m, big, second), 4);  // too small: appended at the next free block
  Bytes file = testing::ReadFileBytes(Dbt());
  EXPECT_EQ(Le32(file, 0), 6u);
  EXPECT_EQ(file.size(), 6u * 512);
  m->LoadMemo(first);
  EXPECT_EQ(LinesOf(*m), Lines{"short"});
  // The replaced memo's bytes stay in the file: in this format an outgrown block is left behind,
  // not freed or cleared.
  m->LoadMemo(second);
  EXPECT_EQ(LinesOf(*m), Lines{"second"});
  m->LoadMemo(4);
  EXPECT_EQ(LinesOf(*m), big);

  // CountBlocks stops at the end of a file whose last memo has no end mark.
  file.resize(6 * 512);
  // 1000 bytes behind block 5 reach into blocks 6 and 7, hence a count of 2. Block 60 lies past
  // the end and counts 0.
  file.insert(file.end(), 1000, 'x');
  testing::WriteFileBytes(Dbt(), file);
  EXPECT_EQ(m->CountBlocks(6), 2);
  EXPECT_EQ(m->CountBlocks(60), 0);
}

TEST_F(MemoTest, Format83HeaderWithoutNextFreeBlockKeepsTheHeader) {
  testing::WriteFileBytes(Dbt(), DbtBuilder(0x83).Build());  // next free block 0
  MemoPtr m = OpenMemo(0x83);
  // A next free block of 0 is taken as the end of the file: the header alone is one block long, so
  // the memo goes to block 1 and the pointer becomes 2.
  EXPECT_EQ(Save(*m, {"text"}, 0), 1);
  Bytes file = testing::ReadFileBytes(Dbt());
  EXPECT_EQ(Le32(file, 0), 2u);
  m->LoadMemo(1);
  EXPECT_EQ(LinesOf(*m), Lines{"text"});
}

TEST_F(MemoTest, Format8BReusesAndSplitsFreedRuns) {
  DbtBuilder b(0x8B);
  int a = b.Add("A");
  // 1200 bytes and the 8-byte block header make 1208, so the memo covers blocks 2 to 4.
  int big = b.Add(std::string(1200, 'b'));  // 3 blocks
  int c = b.Add("C");
  ASSERT_EQ(big, 2);
  ASSERT_EQ(c, 5);
  testing::WriteFileBytes(Dbt(), b.Build());
  MemoPtr m = OpenMemo(0x8B);
  EXPECT_EQ(m->CountBlocks(big), 3);

  // The 3-block run is freed and split: one block taken, the other two stay free.
  EXPECT_EQ(Save(*m, {"small"}, big), 2);
  Bytes file = testing::ReadFileBytes(Dbt());
  // The header points to the first free run, and a run's first block holds the link to the next
  // run, then its own length in blocks. Here blocks 3 and 4 are left.
  EXPECT_EQ(Le32(file, 0), 3u);
  EXPECT_EQ(Le32(file, 3 * 512), 6u);  // the end of the chain: the file's length in blocks
  EXPECT_EQ(Le32(file, 3 * 512 + 4), 2u);

  // With the 8-byte block header 584 bytes are stored, which takes both free blocks and leaves the
  // chain at its end value, 6.
  const Lines two_blocks(8, Letters(70));  // 576 bytes
  EXPECT_EQ(Save(*m, two_blocks, 0), 3);   // fits the rest exactly
  EXPECT_EQ(Le32(testing::ReadFileBytes(Dbt()), 0), 6u);
  EXPECT_EQ(Save(*m, {"appended"}, 0), 6);  // the chain is empty: appended
  file = testing::ReadFileBytes(Dbt());
  EXPECT_EQ(Le32(file, 0), 7u);
  EXPECT_EQ(file.size(), 7u * 512);

  const std::pair<int, Lines> expected[] = {
      {a, {"A"}}, {2, {"small"}}, {3, two_blocks}, {c, {"C"}}, {6, {"appended"}}};
  for (const auto& [block, lines] : expected) {
    SCOPED_TRACE(block);
    m->LoadMemo(block);
    EXPECT_EQ(LinesOf(*m), lines);
  }

  // Freeing a block that holds no memo leaves the chain alone.
  m->FreeBlocks(3 + 1);
  EXPECT_EQ(Le32(testing::ReadFileBytes(Dbt()), 0), 7u);
  // The freed block becomes the head of the chain and links to the old head, 7, which is the end
  // of the file.
  m->FreeBlocks(c);
  file = testing::ReadFileBytes(Dbt());
  EXPECT_EQ(Le32(file, 0), 5u);
  EXPECT_EQ(Le32(file, 4), 0u);
  EXPECT_EQ(Le32(file, 5 * 512), 7u);
  EXPECT_EQ(Le32(file, 5 * 512 + 4), 1u);
}

TEST_F(MemoTest, Format8BEmptyFileGetsAHeader) {
  testing::WriteFileBytes(Dbt(), Bytes());
  MemoPtr m = OpenMemo(0x8B);
  EXPECT_EQ(Save(*m, {"first"}, 0), 1);
  Bytes file = testing::ReadFileBytes(Dbt());
  // Stops the test on a wrong size, since the checks below index into both blocks.
  ASSERT_EQ(file.size(), 2u * 512);
  EXPECT_EQ(Le32(file, 0), 2u);
  EXPECT_TRUE(std::all_of(file.begin() + 24, file.begin() + 512, [](uint8_t x) { return x == 0; }));
  m->LoadMemo(1);
  EXPECT_EQ(LinesOf(*m), Lines{"first"});
}

TEST_F(MemoTest, Format8BDamagedFreeChainEndsTheWalk) {
  struct Case {
    const char* name;
    uint32_t head;
    uint32_t run_next;  // block 2's next-run field
    uint32_t run_len;
  };
  // Following the first chain by its links alone would never end, and a run of length 0 cannot
  // hold the memo. In every case the save must give up on the chain and append at block 3, the
  // file's length in blocks.
  const Case cases[] = {
      {"run loops onto itself", 2, 2, 0},
      {"run points outside the file", 2, 1000, 0},
      {"head points outside the file", 1000, 0, 0},
      {"head points at the header", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbtBuilder b(0x8B);
    b.Add("one");
    b.AddRawBlocks("free");
    Bytes file = b.Build();  // 3 blocks
    // The header and block 2 are patched after Build, so that the links can hold values no regular
    // save would leave.
    SetLe32(file, 0, c.head);
    SetLe32(file, 2 * 512, c.run_next);
    SetLe32(file, 2 * 512 + 4, c.run_len);
    testing::WriteFileBytes(Dbt(), file);
    MemoPtr m = OpenMemo(0x8B);
    EXPECT_EQ(Save(*m, {"new"}, 0), 3);  // at the end of the file
    m->LoadMemo(3);
    EXPECT_EQ(LinesOf(*m), Lines{"new"});
    m->LoadMemo(1);
    EXPECT_EQ(LinesOf(*m), Lines{"one"});
  }
}

TEST_F(MemoTest, SaveMemoFailsWhileAnotherProcessHoldsTheLock) {
  DbtBuilder b(0x83);
  b.Add("old");
  testing::WriteFileBytes(Dbt(), b.Build());
  MemoPtr m = OpenMemo(0x83);
  // The lock matters only for a file opened shared, so the test would prove nothing otherwise.
  ASSERT_TRUE(m->Shared);
  testing::LockHolder other(Dbt(), 0, 1);
  // Makes sure that the child really holds byte 0 before the save is expected to fail.
  ASSERT_EQ(other.result(), 0);
  m->InsertLine(-1, "new");
  try {
    m->SaveMemo(1);
    ADD_FAILURE() << "no error";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.code, 5);
  }
  // Returns only after the child has ended, so its lock is gone before the next save. The failed
  // save has kept the line list, and the same text now overwrites block 1 in place.
  other.Release();
  EXPECT_EQ(m->SaveMemo(1), 1);
  EXPECT_FALSE(m->Locked);
}

}  // namespace
}  // namespace velmora
