/*
 * Exercises the work-area interface, where SelectArea picks the current area, UseTable opens or
 * closes its table, and calls such as GoTop, Skip and FieldString act on the table held there. The
 * tables are built in a temporary directory and then opened by path without the extension.
 * Run-time errors arrive as ProgramEnd exceptions, which RunErrorOf turns into codes to compare.
 */
#include "engine/work_areas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/dates.h"
#include "engine/dbf_table.h"
#include "engine/engine_state.h"
#include "platform/exit_status.h"
#include "platform/runtime.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/dbf_builder.h"

namespace velmora {
namespace {

using testing::Bytes;
using testing::DbfBuilder;
using testing::DbtBuilder;
using testing::TempDir;

class WorkAreasTest : public testing::AreasTest {
 protected:
  void SetUp() override {
    AreasTest::SetUp();
    // The tests go on after a fatal run-time error, which would otherwise close every area.
    ResetExitProcsForTesting();
  }
  void TearDown() override {
    AreasTest::TearDown();
    // The selected area outlives a test, and tests such as WalkWithDeletedSwitch call UseTable
    // without selecting one first.
    SelectArea(1);
  }

  // A table of N records whose field ID holds the record number; the listed ones are deleted.
  std::string Table(const std::string& name, int n, std::vector<int> deleted = {}) {
    // The path comes back without its extension: UseTable takes it that way, while tests that
    // touch the raw bytes add .DBF themselves.
    DbfBuilder b;
    b.Field("ID", 'N', 4).Field("NAME", 'C', 6);
    for (int k = 1; k <= n; ++k) {
      bool del = std::find(deleted.begin(), deleted.end(), k) != deleted.end();
      b.Record({std::to_string(k), name}, del);
    }
    testing::WriteFileBytes(dir_ / (name + ".DBF"), b.Build());
    return dir_ / name;
  }

  TempDir dir_;
};

// Gives 0 when f ends normally, so a comparison with an error code also fails if no error came.
int32_t RunErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramEnd& e) {
    return e.code;
  }
  return 0;
}

TEST_F(WorkAreasTest, CheckedOperationsNeedATable) {
  const std::pair<const char*, std::function<void()>> ops[] = {
      {"AtEof", [] { AtEof(); }},          {"RecCount", [] { RecCount(); }},
      {"RecNo", [] { RecNo(); }},          {"FieldCount", [] { FieldCount(); }},
      {"FieldName", [] { FieldName(1); }}, {"FieldType", [] { FieldType(1); }},
      {"FieldLen", [] { FieldLen(1); }},   {"FieldDec", [] { FieldDec(1); }},
      {"GoTop", [] { GoTop(); }},          {"Skip", [] { Skip(1); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunErrorOf(op), ecNoTable);
  }
  // The table check does not go through the engine's error procedure.
  EngineErrorProc = [](int32_t, int32_t) { FAIL() << "routed through EngineErrorProc"; };
  EXPECT_EQ(RunErrorOf([] { GoTop(); }), ecNoTable);
  // The unchecked requests give empty results without a table.
  EXPECT_EQ(FieldString(1), "");
  EXPECT_EQ(FieldNumber(1), 0);
  MemoLoad("NOTE");
  EXPECT_EQ(MemoLineCount(), 0);
  EXPECT_EQ(MemoText(1), "");
}

TEST_F(WorkAreasTest, AreasHoldTablesIndependently) {
  UseTable(Table("ONE", 3));
  GoTop();
  Skip(1);
  EXPECT_EQ(RecNo(), 2);
  TDbfTable* one = CurrentTable();

  // Requests for areas 0 and 41 change nothing, so the table opened in area 1 stays current.
  SelectArea(0);
  SelectArea(41);
  EXPECT_EQ(CurrentTable(), one);
  SelectArea(2);
  EXPECT_EQ(CurrentTable(), nullptr);
  EXPECT_EQ(RunErrorOf([] { AtEof(); }), ecNoTable);
  UseTable(Table("TWO", 5));
  EXPECT_EQ(RecCount(), 5);

  SelectArea(1);
  EXPECT_EQ(CurrentTable(), one);
  EXPECT_EQ(RecNo(), 2);  // where it was
  EXPECT_EQ(FieldString(2), "ONE   ");

  UseTable(Table("THREE", 1));  // closes ONE first; area 2 keeps TWO
  GoTop();
  EXPECT_EQ(FieldString(2), "THREE ");
  SelectArea(2);
  EXPECT_EQ(RecCount(), 5);

  UseTable("");
  EXPECT_EQ(CurrentTable(), nullptr);
  EXPECT_EQ(RunErrorOf([] { GoTop(); }), ecNoTable);
}

TEST_F(WorkAreasTest, WalkWithDeletedSwitch) {
  UseTable(Table("T", 4, {1, 3}));
  for (bool hide : {true, false}) {
    SCOPED_TRACE(hide);
    SetDeleted(hide);
    EXPECT_EQ(ShowDeleted, !hide);
    std::vector<long double> ids;
    // With deleted records 1 and 3 hidden, GoTop lands on 2 and Skip on 4; the next Skip sets the
    // end state.
    for (GoTop(); !AtEof(); Skip(1)) ids.push_back(FieldNumber(1));
    EXPECT_EQ(ids,
              hide ? std::vector<long double>({2, 4}) : std::vector<long double>({1, 2, 3, 4}));
    // Running off the end leaves the record number at the last record, 4, not 5, so a loop has to
    // stop on AtEof.
    EXPECT_EQ(RecNo(), 4);
  }
}

TEST_F(WorkAreasTest, FieldDescriptionsAndNumbersOutOfRange) {
  UseTable(Table("T", 1));
  EXPECT_EQ(FieldCount(), 2);
  EXPECT_EQ(FieldName(2), "NAME");
  EXPECT_EQ(FieldType(1), 'N');
  EXPECT_EQ(FieldLen(1), 4);
  EXPECT_EQ(FieldDec(1), 0);
  GoTop();
  EXPECT_EQ(FieldString(1), "   1");
  EXPECT_EQ(FieldNumber(1), 1);
  // The table has two fields, so 0 and 3 lie just outside the valid range. A bad number gives an
  // empty or zero result, whereas FieldName and its like end with ecNoTable when the table is
  // missing.
  for (int i : {0, 3, 255}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FieldName(i), "");
    EXPECT_EQ(FieldType(i), '\0');
    EXPECT_EQ(FieldLen(i), 0);
    EXPECT_EQ(FieldDec(i), 0);
    EXPECT_EQ(FieldString(i), "");
    EXPECT_EQ(FieldNumber(i), 0);
  }
  EXPECT_EQ(FieldString(-1), "");
}

TEST_F(WorkAreasTest, MoreThan255FieldsAreCountedAndDescribed) {
  DbfBuilder b;
  // Field 300 is the one numeric field, which exposes a number squeezed into a byte: 300 would
  // become 44, a C field.
  for (int i = 1; i <= 300; ++i) b.Field("F" + std::to_string(i), i == 300 ? 'N' : 'C', 3, 0);
  std::vector<std::string> values(300, "x");
  values[299] = "7";
  b.Record(values);
  testing::WriteFileBytes(dir_ / "WIDE.DBF", b.Build());
  UseTable(dir_ / "WIDE");
  ASSERT_EQ(FieldCount(), 300);
  EXPECT_EQ(FieldName(256), "F256");
  EXPECT_EQ(FieldType(300), 'N');
  EXPECT_EQ(FieldLen(300), 3);
  GoTop();
  EXPECT_EQ(FieldNumber(300), 7);
  EXPECT_EQ(FieldName(301), "");
}

TEST_F(WorkAreasTest, RecCountFollowsAppendsWithoutAMove) {
  const std::string name = Table("T", 2);
  UseTable(name);
  GoTop();
  EXPECT_EQ(RecCount(), 2);
  Bytes bytes = testing::ReadFileBytes(name + ".DBF");
  // The last byte makes way for two 11-byte records (deletion flag, 4 for ID, 6 for NAME), and
  // 0x1A closes the file again. The header is not touched and still says 2, so the count of 4
  // cannot come from there.
  bytes.pop_back();
  for (const char* rec : {"    3T     ", "    4T     "}) bytes.insert(bytes.end(), rec, rec + 11);
  bytes.push_back(0x1A);
  testing::WriteFileBytes(name + ".DBF", bytes);
  EXPECT_EQ(RecCount(), 4);
  EXPECT_EQ(RecNo(), 1);
}

TEST_F(WorkAreasTest, FailedOpeningLeavesNoCurrentTable) {
  UseTable(Table("T", 1));
  // The old table is closed before the new one is opened, so a failed open leaves the area empty
  // instead of falling back to T.
  EXPECT_EQ(RunErrorOf([&] { UseTable(dir_ / "MISSING"); }), reFileNotFound);
  EXPECT_EQ(CurrentTable(), nullptr);
  testing::WriteFileBytes(dir_ / "BAD.DBF", Bytes(40, 0x30));
  EXPECT_EQ(RunErrorOf([&] { UseTable(dir_ / "BAD"); }), ecNotATable);
  EXPECT_EQ(CurrentTable(), nullptr);
}

TEST_F(WorkAreasTest, MemoLinesThroughTheInterface) {
  DbtBuilder memo(0x8B);
  const int block = memo.Add("first line\r\nsecond line");
  testing::WriteFileBytes(dir_ / "M.DBT", memo.Build());
  DbfBuilder b(0x8B);
  b.Field("NOTE", 'M', 10).Record({std::to_string(block)}).Record({""});
  testing::WriteFileBytes(dir_ / "M.DBF", b.Build());
  UseTable(dir_ / "M");
  GoTop();
  // The field name matches in either case: note finds NOTE.
  MemoLoad("note");
  ASSERT_EQ(MemoLineCount(), 2);
  EXPECT_EQ(MemoText(1), "first line");
  EXPECT_EQ(MemoText(2), "second line");
  EXPECT_EQ(RunErrorOf([] { MemoText(3); }), reListIndex);
  Skip(1);
  MemoLoad("NOTE");
  EXPECT_EQ(MemoLineCount(), 0);
}

// The end of the run closes every work area: both tables, marked as changed, get their headers
// rewritten (record count and today's date) while the process ends.
TEST_F(WorkAreasTest, EndOfRunClosesEveryArea) {
  const std::string one = Table("ONE", 2);
  const std::string five = Table("FIVE", 3);
  for (const std::string& name : {one, five}) {
    Bytes bytes = testing::ReadFileBytes(name + ".DBF");
    // Bytes 1 to 3 hold the date of the last change and byte 4 the low byte of the record count;
    // zeroing them proves that the values read later were written at the end of the run.
    bytes[1] = bytes[2] = bytes[3] = bytes[4] = 0;
    testing::WriteFileBytes(name + ".DBF", bytes);
  }
  StartEngine();  // with its end-of-run steps
  // EXPECT_EXIT runs the statement in a child process, so the exit and the open tables stay there
  // and the files carry the result back. An exit status keeps 8 bits: 1008 % 256 is 240.
  EXPECT_EXIT(std::exit(ExitStatusFor(RunProgram([&] {
                                        SelectArea(1);
                                        UseTable(one);
                                        CurrentTable()->State = tsChanged;
                                        SelectArea(5);
                                        UseTable(five);
                                        CurrentTable()->State = tsChanged;
                                        SelectArea(3);
                                        AtEof();  // no table: run-time error 1008 ends the run
                                        return 0;
                                      }).code)),
              ::testing::ExitedWithCode(ecNoTable % 256), "");
  int32_t year = 0, month = 0, day = 0, dow = 0;
  GetToday(year, month, day, dow);
  for (const auto& [name, count] : {std::pair{one, 2}, std::pair{five, 3}}) {
    SCOPED_TRACE(name);
    const Bytes bytes = testing::ReadFileBytes(name + ".DBF");
    // The year is stored as an offset from 1900, so 2025 gives 125.
    EXPECT_EQ(bytes[1], year - 1900);
    EXPECT_EQ(bytes[3], day);
    EXPECT_EQ(bytes[4], count);
  }
}

}  // namespace
}  // namespace velmora
