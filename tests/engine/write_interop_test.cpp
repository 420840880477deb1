// A table of version 0x83 changed by the engine (records appended, values put, memos saved, a
// record changed and one deleted), read back by python3-dbf (read_written_table.py).
#include <gtest/gtest.h>

#include <memory>
#include <string>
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

using testing::DbfBuilder;
using testing::DbtBuilder;
using testing::TempDir;

using testing::TablePtr;

// Builds an empty table and memo file in a temporary directory, fills and changes them through the
// engine, then runs a Python script over them and compares its whole output with a text built
// here. Each record takes the same path: blank the buffer, put the fields, save the memo, append.
// PutMemo comes between blanking and appending because it leaves the block number in the record
// buffer. The table object has a scope of its own, so it is closed and its header written before
// the script reads the files.
class WriteInteropTest : public testing::EngineTest {
 protected:
  // Saves Lines as a new memo and stores its block number in NOTE.
  static void PutMemo(TDbfTable& t, const std::vector<std::string>& lines) {
    // The table's one memo object keeps its lines between records, so the last memo's text is
    // dropped first.
    t.Memo->ClearLines();
    for (const std::string& line : lines) t.InsertMemoLine(0, line);
    const int32_t block = t.Memo->SaveMemo(0);
    // Without a block number the field is put as blanks, which means no memo.
    t.PutRawByName("NOTE", block > 0 ? std::to_string(block) : "");
  }

  TempDir dir_;
};

TEST_F(WriteInteropTest, PythonDbfReadsWhatTheEngineWrote) {
  if (!testing::HavePythonModule("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
  DbfBuilder b(0x83);
  b.Field("NAME", 'C', 10).Field("QTY", 'N', 8, 2).Field("BORN", 'D', 8);
  b.Field("OK", 'L', 1).Field("NOTE", 'M', 10);
  testing::WriteFileBytes(dir_ / "CUST.DBF", b.Build());
  testing::WriteFileBytes(dir_ / "CUST.DBT", DbtBuilder(0x83).Build());
  {
    TablePtr t(TDbfTable::Create(dir_ / "CUST"));
    t->Activate();
    ASSERT_NE(t->Memo, nullptr);
    t->BlankRecord();
    t->PutTextByName("NAME", "alpha");
    t->PutNumberByName("QTY", 1.5);
    t->PutTextByName("BORN", "12/31/1999");
    t->PutLogicalByName("OK", true);
    PutMemo(*t, {"first line", "second line"});
    t->AppendRecord();

    // Blanking also clears NOTE, so beta does not point to alpha's memo; the script prints an
    // empty column for it.
    t->BlankRecord();
    t->PutTextByName("NAME", "beta");
    t->PutNumberByName("QTY", -2.25);
    t->PutDateByName("BORN", DateToDayNum(2, 29, 2000));
    t->PutLogicalByName("OK", false);
    t->AppendRecord();

    t->BlankRecord();
    t->PutTextByName("NAME", "gamma");
    t->PutNumberByName("QTY", 1234.5);
    t->PutLogicalByName("OK", true);
    std::vector<std::string> lines;
    // Lines of 66 or 67 characters, 795 in all without line ends, so this memo runs over more than
    // one block of 512 bytes.
    for (int i = 1; i <= 12; ++i)
      lines.push_back("line " + std::to_string(i) + std::string(60, 'y'));
    PutMemo(*t, lines);
    t->AppendRecord();

    t->Go(2);
    // Only NAME is put again; the other columns must come back as they were appended.
    t->PutRawByName("NAME", "BETA2");
    t->WriteCurrent();
    t->Go(3);
    t->DeleteRecord();
  }
  int32_t year, month, day, dow;
  GetToday(year, month, day, dow);
  char today[16];
  std::snprintf(today, sizeof today, "%04d-%02d-%02d", year, month, day);
  std::string many;
  for (int i = 1; i <= 12; ++i) many += "line " + std::to_string(i) + std::string(60, 'y') + "|";
  // The first line holds the record count and the header date; a blank BORN prints as "-".
  const std::string want = std::string("H\t3\t") + today + "\n" +
                           "R\t0\talpha\t1.50\t1999-12-31\tT\tfirst line|second line|\n"
                           "R\t0\tBETA2\t-2.25\t2000-02-29\tF\t\n"
                           "R\t1\tgamma\t1234.50\t-\tT\t" +
                           many + "\n";
  // Error output is joined in, so a Python failure shows up in the comparison.
  EXPECT_EQ(testing::RunCommand("/usr/bin/python3 " VELMORA_SOURCE_DIR
                                "/tests/engine/read_written_table.py " +
                                dir_ / "CUST.DBF" + " 2>&1"),
            want);
}

}  // namespace
}  // namespace velmora
