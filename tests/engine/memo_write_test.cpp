// Saving memos into memo files as others write them (last blocks not padded, python3-dbf's
// dBase III memos, damaged next-free pointers, blocks of 1024 bytes): a new memo goes behind
// every byte in use, a replaced one frees only its own blocks, a 0x83 memo always ends with two
// end marks, and the table then reads back alike in the engine, python3-dbf and python3-dbfread.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/block_file.h"
#include "engine/dates.h"
#include "engine/dbf_table.h"
#include "engine/engine_state.h"
#include "engine/memo_file.h"
#include "platform/runtime.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/table_readback.h"
#include "tests/support/dbf_builder.h"

namespace velmora {
namespace {

using testing::Bytes;
using testing::DbfBuilder;
using testing::DbtBuilder;
using testing::TablePtr;

void SetLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t bar; (bar = text.find('|', from)) != std::string::npos; from = bar + 1)
    lines.push_back(text.substr(from, bar - from));
  lines.push_back(text.substr(from));
  return lines;
}

// Stored form of a memo written by others: each line and CR LF.
std::string Stored(const std::string& text) {
  std::string out;
  for (const std::string& line : Split(text)) out += line + "\r\n";
  return out;
}

// A memo text of N stored bytes: lines of at most 60 letters, each followed by CR LF.
std::string TextOfStoredLength(int n) {
  std::string text;
  while (n > 0) {
    const int line = std::min(n - 2, 60);
    if (!text.empty()) text += "|";
    text += std::string(line, static_cast<char>('a' + n % 26));
    n -= line + 2;
  }
  return text;
}

// One save: a new memo for a new record (Record 0) or the memo that replaces record Record's,
// and the first block it must get.
struct MemoOp {
  int32_t record;
  std::string text;
  int32_t block;
};

struct AllocCase {
  const char* name;
  uint8_t version;
  int block_size;
  std::vector<std::string> memos;     // memo I belongs to record I + 1
  std::function<void(Bytes&)> shape;  // changes the memo file as DbtBuilder made it
  std::vector<MemoOp> ops;
  size_t memo_size;  // the memo file's length afterwards
};

// The memo file without the zero bytes behind its last memo, as writers that do not pad leave it.
void Unpadded(Bytes& b) {
  while (!b.empty() && b.back() == 0) b.pop_back();
}

class MemoWriteTest : public testing::EngineTest {
 protected:
  std::string Path(const char* ext) const { return dir_ / (std::string("T") + ext); }

  // T.DBF (NAME C(8), NOTE M(10)) with one record per memo, and its memo file.
  void WriteTable(uint8_t version, int block_size, const std::vector<std::string>& memos,
                  const std::function<void(Bytes&)>& shape) {
    DbtBuilder dbt(version, block_size);
    DbfBuilder dbf(version);
    dbf.Field("NAME", 'C', 8).Field("NOTE", 'M', 10);
    for (size_t i = 0; i < memos.size(); ++i)
      dbf.Record({"r" + std::to_string(i + 1), std::to_string(dbt.Add(Stored(memos[i])))});
    Bytes memo = dbt.Build();
    if (shape) shape(memo);
    testing::WriteFileBytes(Path(".DBF"), dbf.Build());
    testing::WriteFileBytes(Path(".DBT"), memo);
  }

  // Saves Text as the memo replacing Block; returns the block the memo got.
  static int32_t Save(TDbfTable& t, const std::string& text, int32_t block) {
    t.Memo->ClearLines();
    for (const std::string& line : Split(text)) t.Memo->InsertLine(-1, line);
    return t.Memo->SaveMemo(block);
  }

  // Runs the saves on T and returns the view of the table the engine then must show.
  std::string RunOps(const std::vector<std::string>& memos, const std::vector<MemoOp>& ops) {
    std::vector<std::pair<std::string, std::string>> records;
    for (size_t i = 0; i < memos.size(); ++i)
      records.emplace_back("r" + std::to_string(i + 1), memos[i]);
    TablePtr t(TDbfTable::Create(dir_ / "T"));
    t->Activate();
    for (const MemoOp& op : ops) {
      SCOPED_TRACE(op.text.substr(0, 20));
      if (op.record == 0) {
        t->BlankRecord();
        records.emplace_back("n" + std::to_string(records.size() + 1), op.text);
        t->PutRaw(1, records.back().first);
        const int32_t block = Save(*t, op.text, 0);
        EXPECT_EQ(block, op.block);
        t->PutRaw(2, std::to_string(block));
        t->AppendRecord();
      } else {
        t->Go(op.record);
        const int32_t block = Save(*t, op.text, std::stoi(t->GetRaw(2)));
        EXPECT_EQ(block, op.block);
        t->PutRaw(2, std::to_string(block));
        t->WriteRecord(op.record);
        records[op.record - 1].second = op.text;
      }
    }
    std::string view = "H\t" + std::to_string(records.size()) + "\n";
    for (const auto& [name, text] : records) view += "R\t" + name + "\t" + text + "\n";
    return view;
  }

  // The engine's view must be Want, and so must the libraries' that read the format.
  void ExpectReadBack(uint8_t version, int block_size, const std::string& want) {
    EXPECT_EQ(testing::EngineView(dir_ / "T"), want);
    if (block_size != 512) return;  // the libraries read blocks of 512 bytes only
    if (testing::HavePythonModule("dbfread")) {
      EXPECT_EQ(testing::LibView("dbfread", Path(".DBF"), Path(".DBT")), want) << "dbfread";
    }
    if (version == 0x83 && testing::HavePythonModule("dbf")) {
      EXPECT_EQ(testing::LibView("dbf", Path(".DBF")), want) << "dbf";
    }
  }

  testing::TempDir dir_;
};

TEST_F(MemoWriteTest, NewMemosGoBehindEveryByteAndReplacedOnesFreeOnlyTheirOwnBlocks) {
  const std::string one_block_8b = TextOfStoredLength(504);  // stored length exactly 512
  const std::string two_blocks_8b = TextOfStoredLength(1016);
  const std::string big = TextOfStoredLength(900);
  const std::vector<AllocCase> cases = {
      // 0x8B, last block not padded: the chain ends at the block behind it.
      {"0x8B unpadded, chain end after the partial block",
       0x8B,
       512,
       {"alpha", "beta"},
       Unpadded,
       {{0, "new", 3}},
       4 * 512},
      {"0x8B unpadded, chain head far past the end",
       0x8B,
       512,
       {"alpha", "beta"},
       [](Bytes& b) {
         Unpadded(b);
         SetLe32(b, 0, 1048576);
       },
       {{0, "new", 3}, {0, "next", 4}},
       5 * 512},
      {"0x8B free run linking past the end",
       0x8B,
       512,
       {"alpha", "gamma"},
       [](Bytes& b) {
         // Block 3 is a free run of one block whose link leaves the file.
         b.resize(4 * 512, 0);
         SetLe32(b, 0, 3);
         SetLe32(b, 3 * 512, 1000000);
         SetLe32(b, 3 * 512 + 4, 1);
         Unpadded(b);
       },
       {{0, big, 4}},
       6 * 512},
      // Stored lengths of whole blocks take just those blocks: replacing the first memo frees
      // one block (or two), never the first block of the next memo.
      {"0x8B replaced memo of exactly one block",
       0x8B,
       512,
       {one_block_8b, "beta"},
       nullptr,
       {{1, big, 3}, {0, "small", 1}},
       5 * 512},
      {"0x8B replaced memo of exactly two blocks",
       0x8B,
       512,
       {two_blocks_8b, "beta"},
       nullptr,
       {{1, TextOfStoredLength(1500), 4}, {0, "x", 1}, {0, "y", 2}, {0, "z", 7}},
       8 * 512},
      {"0x8B replaced in place", 0x8B, 512, {big, "beta"}, nullptr, {{1, "short", 1}}, 4 * 512},
      // Blocks of 1024 bytes, as the block size setting makes them.
      {"0x8B 1024-byte blocks",
       0x8B,
       1024,
       {"alpha", TextOfStoredLength(1016), "gamma"},
       nullptr,
       {{2, "short", 2}, {0, TextOfStoredLength(1500), 4}, {0, "next", 6}},
       7 * 1024},
      {"0x8B 1024-byte blocks, last not padded",
       0x8B,
       1024,
       {"alpha", "beta"},
       Unpadded,
       {{0, "new", 3}},
       4 * 1024},
      // 0x83: a next free block beyond the end is the end of the file.
      {"0x83 unpadded, next free block rounded up",
       0x83,
       512,
       {"alpha", "beta"},
       Unpadded,
       {{0, "new", 3}},
       4 * 512},
      {"0x83 next free block far past the end",
       0x83,
       512,
       {"alpha", "beta"},
       [](Bytes& b) {
         Unpadded(b);
         SetLe32(b, 0, 1048576);
       },
       {{0, "new", 3}, {0, "next", 4}},
       5 * 512},
      {"0x83 next free block 0, unpadded",
       0x83,
       512,
       {"alpha", "beta"},
       [](Bytes& b) {
         Unpadded(b);
         SetLe32(b, 0, 0);
       },
       {{0, "new", 3}},
       4 * 512},
  };
  for (const AllocCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTable(c.version, c.block_size, c.memos, c.shape);
    const std::string want = RunOps(c.memos, c.ops);
    EXPECT_EQ(testing::ReadFileBytes(Path(".DBT")).size(), c.memo_size);
    ExpectReadBack(c.version, c.block_size, want);
  }
}

// A 0x83 memo ends with 0x1A 0x1A whatever its length, also when the marks take a block of their
// own; a reader that looks for both marks finds each memo whole.
TEST_F(MemoWriteTest, Format83MemosAlwaysEndWithTwoEndMarks) {
  struct Case {
    int stored;  // text bytes, CR LF included
    int blocks;  // blocks the memo takes
  };
  const Case cases[] = {{509, 1}, {510, 1}, {511, 2}, {512, 2}, {1022, 2}, {1023, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteTable(0x83, 512, {"first"}, nullptr);
    const std::string text = TextOfStoredLength(c.stored);
    const std::string want = RunOps({"first"}, {{0, text, 2}, {0, "next", 2 + c.blocks}});
    const Bytes memo = testing::ReadFileBytes(Path(".DBT"));
    ASSERT_EQ(memo.size(), static_cast<size_t>(3 + c.blocks) * 512);
    EXPECT_EQ(memo[1024 + c.stored], 0x1A);
    EXPECT_EQ(memo[1024 + c.stored + 1], 0x1A);
    ExpectReadBack(0x83, 512, want);
  }
}

// Memos that python3-dbf wrote (its last block not padded) stay whole when the engine adds and
// replaces memos, and python3-dbf reads the engine's memos.
TEST_F(MemoWriteTest, PythonDbfMemosStayWhole) {
  if (!testing::HavePythonModule("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
  const std::vector<std::string> memos = {"short one", TextOfStoredLength(600),
                                          TextOfStoredLength(509)};
  std::string script =
      "import dbf, os\n"
      "t = dbf.Table('" +
      (dir_ / "T") +
      "', 'NAME C(8); NOTE M', dbf_type='db3')\n"
      "t.open(dbf.READ_WRITE)\n";
  for (size_t i = 0; i < memos.size(); ++i)
    script += "t.append(('r" + std::to_string(i + 1) + "', '" + memos[i] +
              "'.replace('|', '\\r\\n') + '\\r\\n'))\n";
  script +=
      "t.close()\n"
      "os.rename('" +
      Path(".dbf") + "', '" + Path(".DBF") + "')\nos.rename('" + Path(".dbt") + "', '" +
      Path(".DBT") + "')\n";
  testing::WriteFileBytes(dir_ / "make.py", Bytes(script.begin(), script.end()));
  ASSERT_EQ(testing::RunCommand("/usr/bin/python3 " + (dir_ / "make.py") + " 2>&1"), "");
  const size_t before = testing::ReadFileBytes(Path(".DBT")).size();
  ASSERT_EQ(before % 512, 511u) << "the last block is not padded";
  const std::string want =
      RunOps(memos, {{0, "new", 5}, {3, TextOfStoredLength(1100), 6}, {1, "in place", 1}});
  EXPECT_EQ(testing::ReadFileBytes(Path(".DBT")).size(), 9u * 512);
  ExpectReadBack(0x83, 512, want);
}

}  // namespace
}  // namespace velmora
