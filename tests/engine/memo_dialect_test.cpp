// The memo rules read through the work areas: where a memo ends in each dialect, when a table
// needs the memo file that its header does not announce, and memo files shorter than the
// records' block numbers need.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/foxpro_format.h"
#include "engine/memo_sinks.h"
#include "engine/work_areas.h"
#include "platform/runtime.h"
#include "tests/converter/conversion_fixture.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/dbf_builder.h"
#include "tests/support/foxpro_builder.h"

namespace velmora {
namespace {

using testing::Bytes;
using testing::DbfBuilder;
using testing::DbtBuilder;
using testing::FoxField;
using testing::FoxTableBuilder;
using testing::FptBuilder;
using testing::LittleEndian;

// Builds small tables and memo files in memory, writes them to a temporary directory and checks
// what the engine makes of them. MemoDialectTest writes each case as T.DBF with its memo file,
// replacing the case before, and opens it with UseTable. Memos are then read through sinks that
// collect the text, in some tests also as the lines MemoLoad makes. A failed open arrives as a
// ProgramEnd exception, whose code is compared with the expected run-time error. The last two
// fixtures run the converter over such files and check its console text and record output.
struct CollectText final : TMemoTextSink {
  void Text(std::string_view piece) override { all += piece; }
  std::string all;
};

// Appends like CollectText, so a value handed on in several pieces is joined, but takes the binary
// path through MemoReadBytes.
struct CollectBytes final : TMemoByteSink {
  void Bytes(std::string_view piece) override { all += piece; }
  std::string all;
};

// The memo of field 1 of the first record as MemoReadText hands it on and as MemoLoad's lines
// joined by "|".
struct Read {
  std::string text;
  std::string lines;
};
// Moves the current area to its first record, so a caller loses its position. Both ways of reading
// start from that same record.
Read ReadFirstMemo() {
  GoTop();
  CollectText text;
  MemoReadText(1, text);
  MemoLoad(FieldName(1));
  std::string lines;
  // The bar goes only between lines, so an empty last line still shows as a trailing bar. A memo
  // of no lines and one of a single empty line both give "".
  for (int32_t j = 1; j <= MemoLineCount(); ++j) lines += (j > 1 ? "|" : "") + MemoText(j);
  return {text.all, lines};
}

class MemoDialectTest : public testing::AreasTest {
 protected:
  // Writes T.DBF and its memo file and returns the path without an extension, as UseTable is given
  // it. A null memo means that no memo file may exist, which differs from an empty one.
  std::string Write(const Bytes& table, const std::string& memo_ext, const Bytes* memo) {
    testing::WriteFileBytes(dir_ / "T.DBF", table);
    if (memo) {
      testing::WriteFileBytes(dir_ / ("T" + memo_ext), *memo);
    } else {
      // An earlier case may have left a memo file under this name; it would hide the missing-file
      // behaviour under test.
      std::filesystem::remove(dir_ / ("T" + memo_ext));
    }
    return dir_ / "T";
  }
  // A dBase table of one memo field naming Block in its one record.
  static Bytes DbaseTable(uint8_t version, int block) {
    // The block number is stored as decimal text in the 10-character field, while FoxTable stores
    // it as four binary bytes, low byte first.
    return DbfBuilder(version).Field("NOTE", 'M', 10).Record({std::to_string(block)}).Build();
  }
  // A Visual FoxPro table of one memo field naming Block, with the header's memo flag Flag.
  static Bytes FoxTable(uint32_t block, uint8_t flag = kHeaderHasMemo) {
    FoxTableBuilder t(0x30);
    t.Field({"NOTE", 'M', 4}).HeaderFlags(flag).Record(LittleEndian(block, 4));
    return t.Build();
  }

  testing::TempDir dir_;
};

TEST_F(MemoDialectTest, A1AEndsADbaseMemoButIsDataInAFoxProMemo) {
  // The literal is split after \x1A because c and d are hex digits and would be read as part of
  // the escape.
  const std::string stored = std::string("ab\x1A") + "cd\r\nef";
  {
    SCOPED_TRACE("0x83: text up to the first 0x1A");
    DbtBuilder dbt(0x83);
    // The closing marks are part of the raw data here, yet reading must already stop at the 0x1A
    // between "ab" and "cd".
    const int block = dbt.AddRawBlocks(stored + "\x1A\x1A");
    const Bytes memo = dbt.Build();
    UseTable(Write(DbaseTable(0x83, block), ".DBT", &memo));
    const Read read = ReadFirstMemo();
    EXPECT_EQ(read.text, "ab");
    EXPECT_EQ(read.lines, "ab");
  }
  {
    SCOPED_TRACE("0x8B: a stored length past the 0x1A still ends at it");
    DbtBuilder dbt(0x8B);
    const int block = dbt.Add(stored);
    const Bytes memo = dbt.Build();
    UseTable(Write(DbaseTable(0x8B, block), ".DBT", &memo));
    const Read read = ReadFirstMemo();
    EXPECT_EQ(read.text, "ab");
    EXPECT_EQ(read.lines, "ab");
    // A binary value (a B or G field) runs to its stored length.
    CollectBytes bytes;
    MemoReadBytes(1, bytes);
    EXPECT_EQ(bytes.all, stored);
  }
  {
    SCOPED_TRACE("FoxPro: the stored length alone ends the memo");
    FptBuilder fpt(64);
    // The 9 is the size of stored: "ab", 0x1A, "cd", CR LF and "ef". The 7 bytes added behind it,
    // end marks included, must not show up in the memo.
    const uint32_t block = fpt.Add(stored + std::string("\x1A\x1A tail", 7), 1, 9);
    const Bytes memo = fpt.Build();
    UseTable(Write(FoxTable(block), ".FPT", &memo));
    const Read read = ReadFirstMemo();
    EXPECT_EQ(read.text, stored);
    // Only the CR LF splits the text into lines; the 0x1A stays inside the first one.
    EXPECT_EQ(read.lines, std::string("ab\x1A") + "cd|ef");
  }
}

TEST_F(MemoDialectTest, AnUnannouncedFoxProMemoFileIsNeededWhenARecordNamesABlock) {
  struct Case {
    const char* what;
    std::vector<uint32_t> blocks;  // the memo field of each record
    int32_t run_error;
  };
  // The block number sits in the last record, so a check that looked at the first record alone
  // would miss it.
  const Case cases[] = {
      {"every record without a memo", {0, 0}, 0},
      {"the last record names block 8", {0, 8}, reFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FoxTableBuilder t(0x30);  // header flag 0, as python3-dbf writes it
    t.Field({"NOTE", 'M', 4});
    for (const uint32_t block : c.blocks) t.Record(LittleEndian(block, 4));
    const std::string path = Write(t.Build(), ".FPT", nullptr);
    int32_t code = 0;
    try {
      UseTable(path);
    } catch (const ProgramEnd& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.run_error);
    // After a failed open there is no table to look at, so the remaining checks apply only to
    // cases that open.
    if (code != 0) continue;
    EXPECT_EQ(MemoFileName(), "");
    // Opening must not leave a record current, even though whether the memo file is needed depends
    // on the records' contents.
    EXPECT_EQ(RecNo(), 0);
    EXPECT_EQ(ReadFirstMemo().text, "");
  }
}

TEST_F(MemoDialectTest, ADbaseTableWithoutTheMemoBitReadsItsDbtInTheFormatItsHeaderShows) {
  // Version 0x03 over a memo field; the records name block 1 and nothing. The memo of block 1 is
  // "first", then an end mark and more bytes.
  struct Case {
    const char* what;
    const Bytes* memo;  // the .DBT; none when missing
    std::vector<std::string> fields;
    int32_t run_error;
    std::vector<std::string> memos;
  };
  DbtBuilder dbt3(0x83), dbt4(0x8B), dbt4_1k(0x8B, 1024);
  // Each builder gets the same single memo, so the three files differ only in layout and block
  // size. The length 6 covers "first" and its 0x1A; "tail" must never be read.
  for (DbtBuilder* dbt : {&dbt3, &dbt4, &dbt4_1k}) dbt->Add(std::string("first\x1A", 6) + "tail");
  const Bytes memo3 = dbt3.Build(), memo4 = dbt4.Build(), memo4_1k = dbt4_1k.Build();
  // Both "" and "0" in the field mean no memo. A missing file is an error only if some record
  // names a block.
  const Case cases[] = {
      {"0x83 layout: header without a block size", &memo3, {"1", ""}, 0, {"first", ""}},
      {"0x8B layout, blocks of 512", &memo4, {"1", "0"}, 0, {"first", ""}},
      {"0x8B layout, blocks of 1024", &memo4_1k, {"", "1"}, 0, {"", "first"}},
      {"missing, the last record names a block", nullptr, {"0", "1"}, reFileNotFound, {}},
      {"missing, no record names a block", nullptr, {"", "0"}, 0, {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DbfBuilder t(0x03);
    t.Field("NOTE", 'M', 10);
    for (const std::string& block : c.fields) t.Record({block});
    const std::string path = Write(t.Build(), ".DBT", c.memo);
    int32_t code = 0;
    try {
      UseTable(path);
    } catch (const ProgramEnd& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.run_error);
    if (code != 0) continue;
    EXPECT_EQ(RecNo(), 0);
    std::vector<std::string> memos;
    for (GoTop(); !AtEof(); Skip(1)) {
      CollectText text;
      MemoReadText(1, text);
      memos.push_back(text.all);
      MemoLoad(FieldName(1));
      // MemoText is asked for a line only when there is one; a record without a memo must give ""
      // both ways.
      EXPECT_EQ(MemoLineCount() > 0 ? MemoText(1) : "", text.all);
    }
    EXPECT_EQ(memos, c.memos);
    // The area must report a memo file name exactly when the case supplied a file.
    EXPECT_EQ(MemoFileName().empty(), c.memo == nullptr);
    UseTable("");
  }
}

TEST_F(MemoDialectTest, MemosPastTheEndOfAShortMemoFileReadAsEmptyAndAreCounted) {
  // Two records: block 1, and block 9, past the end of every file here.
  struct Case {
    const char* what;
    uint8_t version;
    Bytes memo;
    std::string first;  // the memo of block 1
    // How many of the two memos lie past the end: both for a file without usable blocks, only
    // block 9 when block 1 is there.
    int32_t past_end;
  };
  DbtBuilder dbt3(0x83), dbt4(0x8B);
  dbt3.Add("one");
  dbt4.Add("one");
  FptBuilder fpt(512);
  fpt.Add("one");
  const Case cases[] = {
      {"empty .DBT, 0x83", 0x83, {}, "", 2},
      {"empty .DBT, 0x8B", 0x8B, {}, "", 2},
      {"empty .FPT", 0x30, {}, "", 2},
      {".FPT shorter than its header", 0x30, Bytes(5, 0), "", 2},
      {".DBT that holds block 1 only, 0x83", 0x83, dbt3.Build(), "one", 1},
      {".DBT that holds block 1 only, 0x8B", 0x8B, dbt4.Build(), "one", 1},
      {".FPT that holds block 1 only", 0x30, fpt.Build(), "one", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes table;
    if (c.version == 0x30) {
      FoxTableBuilder t(0x30);
      t.Field({"NOTE", 'M', 4}).HeaderFlags(kHeaderHasMemo);
      t.Record(LittleEndian(1, 4)).Record(LittleEndian(9, 4));
      table = t.Build();
    } else {
      table = DbfBuilder(c.version).Field("NOTE", 'M', 10).Record({"1"}).Record({"9"}).Build();
    }
    // The address of c.memo is never null, so an empty Bytes makes a file of length zero rather
    // than no file.
    UseTable(Write(table, c.version == 0x30 ? ".FPT" : ".DBT", &c.memo));
    std::vector<std::string> memos;
    for (GoTop(); !AtEof(); Skip(1)) {
      CollectText text;
      MemoReadText(1, text);
      memos.push_back(text.all);
    }
    EXPECT_EQ(memos, (std::vector<std::string>{c.first, ""}));
    // Checked after the walk, because the count has to cover the reads of both records.
    EXPECT_EQ(MemosPastEnd(), c.past_end);
    UseTable("");
  }
}

class ShortMemoFileRun : public testing::ConversionTest {};

TEST_F(ShortMemoFileRun, TheConsoleNamesTheMemoFileAndCountsTheMemosPastItsEnd) {
  Write("T.DBF", DbfBuilder(0x83).Field("NOTE", 'M', 10).Record({"1"}).Record({"9"}));
  testing::WriteFileBytes(dir_ / "T.DBT", {});
  // Memos past the end do not fail the run: the exit code stays 0 and the row is still written,
  // with an empty string for the memo.
  EXPECT_EQ(Run({"T"}).code, 0);
  EXPECT_NE(console().output().find("T.DBT: 2 memos lie past its end, written empty\r\n"),
            std::string::npos)
      << console().output();
  EXPECT_NE(Read("T.Sql").find("values (0,'');"), std::string::npos);
}

class UnannouncedMemoFileRun : public testing::ConversionTest {};

TEST_F(UnannouncedMemoFileRun, TheMemosOfADbaseTableWithoutTheMemoBitArrive) {
  DbtBuilder dbt(0x8B);
  // The field takes the block number the builder returned, so table and memo file agree without a
  // fixed number here.
  const std::string block = std::to_string(dbt.Add("one\r\ntwo"));
  Write("T.DBF", DbfBuilder(0x03).Field("NOTE", 'M', 10).Record({block}).Record({""}));
  testing::WriteFileBytes(dir_ / "T.DBT", dbt.Build());
  // The CR LF inside the memo comes out as a backslash and an n, which keeps each record on one
  // output line. The record without a block still gets its own line, with an empty value.
  EXPECT_EQ(RecordLines(false), (std::vector<std::string>{"insert into T values ('one\\ntwo');\r",
                                                          "insert into T values ('');\r"}));
  // The other output form holds the bare values without the insert statement, with the line break
  // written the same way.
  EXPECT_EQ(RecordLines(true), (std::vector<std::string>{"one\\ntwo\r", "\r"}));
}

}  // namespace
}  // namespace velmora
