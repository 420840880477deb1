// Conversions of tables whose headers have unusual shapes: no fields at all, and more fields
// than a server table takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/exit_codes.h"
#include "tests/converter/conversion_fixture.h"

namespace velmora::testing {
namespace {

using TableShapesTest = ConversionTest;

// Each table normally gets a key column named after it with ID behind, here EID, and /noid leaves
// that out. A table without fields would then have no column at all, so both runs expect the same
// create statement.
TEST_F(TableShapesTest, TableWithoutFieldsGetsTheKeyColumnEvenWithNoId) {
  // Every record is its deletion mark alone; the 0x1A behind them is no record.
  DbfBuilder t;
  // The second record is marked deleted, so a plain run converts two of the three and /keepdel
  // converts all three.
  t.Record({}).Record({}, true).Record({});
  Write("E.DBF", t);
  const std::string create =
      "create table E (\r\n"
      "  EID int unsigned not null auto_increment primary key\r\n"
      ") character set latin1;\r\n";
  for (const bool no_id : {false, true}) {
    SCOPED_TRACE(no_id);
    const std::string id = no_id ? "/noid" : "/nodrop";
    ASSERT_EQ(Run({"E", id}).code, 0);
    const std::string script = Read("E.Sql");
    EXPECT_NE(script.find(create), std::string::npos) << script;
    // Each row carries just the 0 for EID, for which an auto_increment column assigns the next
    // number itself.
    EXPECT_NE(
        script.find("latin1;\r\n\r\ninsert into E values (0);\r\ninsert into E values (0);\r\n"),
        std::string::npos);
    // A third insert here would mean that the deleted record or the 0x1A had been taken for a row.
    EXPECT_EQ(script.find("insert into E values (0);\r\ninsert into E values (0);\r\ninsert"),
              std::string::npos);
    ASSERT_EQ(Run({"E", id, "/dump", "/keepdel"}).code, 0);
    EXPECT_NE(Read("E.Sql").find(create), std::string::npos);
    // Three rows and no more: the deleted one is kept, the end mark is still not counted.
    EXPECT_EQ(Read("E.Dmp"), "0\r\n0\r\n0\r\n");
  }
}

TEST_F(TableShapesTest, ColumnsUpToWhatTheServerTakesAndAClearFailureBeyond) {
  // 1017 fields: the most with /noid, one too many with the key column.
  DbfBuilder wide;
  for (int i = 1; i <= 1017; ++i) wide.Field("F" + std::to_string(i), 'N', 2);
  wide.Record(std::vector<std::string>(1017, "7"));
  Write("A.DBF", wide);
  DbfBuilder small;
  small.Field("X", 'C', 2).Record({"ok"});
  Write("B.DBF", small);

  // A fails on 1017 + 1 key column = 1018, yet the run goes on to B; the exit code still tells of
  // the failure.
  ASSERT_EQ(Run({"*"}).code, kExitTableFailed);
  EXPECT_NE(console().transcript().find("A.Sql\r\nDirectory: " + CurrentDirectory() +
                                        "\r\nError converting A: 1018 columns, more than the "
                                        "1017 a server table takes\r\n"),
            std::string::npos)
      << console().transcript();
  // The transcript names A.Sql before the error, but no script may remain for a table that was not
  // converted.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "A.Sql"));
  EXPECT_NE(Read("B.Sql").find("insert into B values (0,'ok');"), std::string::npos);

  ASSERT_EQ(Run({"A", "/noid"}).code, 0);
  const std::string script = Read("A.Sql");
  // The closing bracket right behind F1017 shows that the last field was kept and nothing follows
  // it.
  EXPECT_NE(script.find("  F1017 Int(2) default 0 not null\r\n) character set latin1;"),
            std::string::npos);
  // The list starts with the first field's 7; a key column would have put a 0 before it.
  std::string values = "insert into A values (7";
  for (int i = 2; i <= 1017; ++i) values += ",7";
  EXPECT_NE(script.find(values + ");\r\n"), std::string::npos);
}

}  // namespace
}  // namespace velmora::testing
