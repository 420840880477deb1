// The run loop: search pattern, directories, several tables and specs, failures per table.
#include "converter/run_loop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "converter/file_names.h"
#include "platform/runtime.h"
#include "tests/converter/conversion_fixture.h"
#include "tests/support/fault_env.h"

namespace velmora::testing {
namespace {

TEST(FileNames, PatternAndDirectoryText) {
  struct Case {
    const char* spec;
    const char* pattern;
    const char* dir;
  };
  const Case cases[] = {
      {"DATA", "DATA.dbf", ""},
      {"X:\\ANY\\PATH\\*.DBF", "X:\\ANY\\PATH\\*.dbf", "X:\\ANY\\PATH"},
      {"*.*", "*.dbf", ""},
      {"", ".dbf", ""},
      {"C:\\*.DBF", "C:\\*.dbf", "C:\\"},
      {"..\\*.DBF", "..\\*.dbf", "..\\"},
      {"C:X", "C:X.dbf", "C:"},
      {"A.B\\C", "A.B\\C.dbf", "A.B"},
      {"SUB/CUST.XYZ", "SUB/CUST.dbf", "SUB"},
      {"/TMP/D/*.DBF", "/TMP/D/*.dbf", "/TMP/D"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.spec);
    EXPECT_EQ(SearchPattern(k.spec), k.pattern);
    EXPECT_EQ(DirectoryText(SearchPattern(k.spec)), k.dir);
  }
}

using RunLoopTest = ConversionTest;

DbfBuilder OneField(const std::string& value) {
  DbfBuilder t;
  t.Field("V", 'C', 5);
  t.Record({value});
  return t;
}

TEST_F(RunLoopTest, TablesOfASubDirectoryGetTheirOutputThere) {
  for (const char* spec : {"sub/*.dbf", "SUB\\*.DBF"}) {
    SCOPED_TRACE(spec);
    std::filesystem::remove_all(dir_ / "SUB");
    ASSERT_EQ(mkdir((dir_ / "SUB").c_str(), 0755), 0);
    for (const char* name : {"A", "B", "C"})
      Write(std::string("SUB/") + name + ".DBF", OneField(name));
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    ASSERT_EQ(Run({spec}).code, 0);
    for (const char* name : {"A", "B", "C"}) {
      EXPECT_NE(Read(std::string("SUB/") + name + ".Sql").find(std::string("values (0,'") + name),
                std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "A.Sql"));
  }
}

TEST_F(RunLoopTest, RelativeDirectoryOfEverySpecFromTheStart) {
  ASSERT_EQ(mkdir((dir_ / "SUB").c_str(), 0755), 0);
  Write("SUB/A.DBF", OneField("a"));
  Write("SUB/B.DBF", OneField("b"));
  ASSERT_EQ(Run({"SUB/A.DBF", "SUB/B.DBF"}).code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "SUB/A.Sql"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "SUB/B.Sql"));
  EXPECT_EQ(console().transcript().find("Error converting"), std::string::npos);
}

TEST_F(RunLoopTest, UpperCasedAbsolutePathStillFindsTheTable) {
  ASSERT_EQ(mkdir((dir_ / "data").c_str(), 0755), 0);
  Write("data/cust.dbf", OneField("c"));
  ASSERT_EQ(Run({dir_ / "data/cust.dbf", "/noid"}).code, 0);
  EXPECT_NE(Read("data/cust.Sql").find("insert into cust values ('c');"), std::string::npos);
}

TEST_F(RunLoopTest, SpecWithoutOrWithOtherExtensionFindsTheTable) {
  Write("CUSTOMER.DBF", OneField("x"));
  for (const char* spec : {"customer", "CUSTOMER.XYZ"}) {
    SCOPED_TRACE(spec);
    std::filesystem::remove(dir_ / "CUSTOMER.Sql");
    ASSERT_EQ(Run({spec}).code, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "CUSTOMER.Sql"));
  }
}

TEST_F(RunLoopTest, DottedTableNameIsCutAtItsLastDot) {
  Write("MY.DATA.DBF", OneField("x"));
  ASSERT_EQ(Run({"MY.DATA.DBF"}).code, 0);
  const std::string script = Read("MY.Sql");
  EXPECT_NE(script.find("create table MY (\r\n"), std::string::npos);
  EXPECT_NE(script.find("insert into MY values (0,'x');"), std::string::npos);
}

TEST_F(RunLoopTest, NoMatchShowsTheSpecInRedThenTheUsage) {
  RunResult r = Run({"nothere.dbf"});
  EXPECT_TRUE(r.halted);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(console().red_text(), "cannot open file \xAFNOTHERE.DBF\xAE\r\n");
  EXPECT_NE(console().transcript().find("\xAE\r\nusage:\r\n"), std::string::npos);

  r = Run({});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(console().red_text(), "");
  EXPECT_EQ(console().transcript().substr(0, 8), "usage:\r\n");
}

TEST_F(RunLoopTest, EverySpecInTurnAndNoUsageWhenOneMatched) {
  Write("A.DBF", OneField("a"));
  Write("B.DBF", OneField("b"));
  RunResult r = Run({"a.dbf", "nope.dbf", "b.dbf"});
  EXPECT_FALSE(r.halted);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "A.Sql"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "B.Sql"));
  EXPECT_EQ(console().red_text(), "cannot open file \xAFNOPE.DBF\xAE\r\n");
  EXPECT_EQ(console().transcript().find("usage:"), std::string::npos);
}

TEST_F(RunLoopTest, WriteFailureFailsThatTableOnly) {
  Write("A.DBF", OneField("a"));
  Write("B.DBF", OneField("b"));
  struct Case {
    std::vector<std::string> args;
    int fail_write;
    bool short_write;
    bool script_complete;  // the dump's failure leaves the loading script whole
  };
  const Case cases[] = {
      {{"A", "B"}, 1, false, false},
      {{"A", "B"}, 1, true, false},
      {{"A", "B", "/dump"}, 2, false, true},
      {{"A", "B", "/dump"}, 2, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fail_write + 10 * k.short_write);
    FaultEnv env(DefaultEnv());
    if (k.short_write) {
      env.ShortWriteNth(k.fail_write, 1);
    } else {
      env.FailNth(EnvCall::kWriteAt, k.fail_write, reDiskFull);
    }
    SetEnv(&env);
    RunResult r = Run(k.args);
    SetEnv(nullptr);
    EXPECT_FALSE(r.halted);
    const std::string& out = console().transcript();
    EXPECT_NE(out.find("Directory: \r\nError converting A\r\n"), std::string::npos);
    EXPECT_EQ(out.find("done!"), out.rfind("done!"));  // B only
    EXPECT_NE(Read("B.Sql").find("flush tables;"), std::string::npos);
    const std::string a = Read("A.Sql");
    EXPECT_EQ(a.find("load data") != std::string::npos, k.script_complete);
  }
}

TEST_F(RunLoopTest, DumpNotCreatableFailsTheTableAndKeepsTheScript) {
  Write("A.DBF", OneField("a"));
  ASSERT_EQ(mkdir((dir_ / "A.Dmp").c_str(), 0755), 0);
  RunResult r = Run({"A", "/dump"});
  EXPECT_FALSE(r.halted);
  EXPECT_NE(console().transcript().find("Error converting A\r\n"), std::string::npos);
  EXPECT_NE(Read("A.Sql").find("load data local infile 'A.Dmp'"), std::string::npos);
}

}  // namespace
}  // namespace velmora::testing
