// The built programs as child processes: exit codes and the plain-line console output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "converter/version.h"
#include "tests/support/child_program.h"
#include "tests/support/dbf_builder.h"

namespace velmora::testing {
namespace {

// True for whatever stat can reach, a directory included; any failure of stat counts as absent.
bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ProgramTest : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so without the variable the tests are
  // reported as skipped, not failed.
  void SetUp() override {
    if (std::getenv("VELMORA_BIN") == nullptr) GTEST_SKIP() << "VELMORA_BIN not set";
  }
  TempDir dir_;
};

TEST_F(ProgramTest, UsageEndsWithExitCodeOne) {
  ChildResult r = RunChild(dir_.path(), {"/?"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(Has(r.output, "velmora " + std::string(kVersion) + " - ")) << r.output;
  EXPECT_TRUE(Has(r.output, "usage:\r\n"));
  EXPECT_FALSE(Has(r.output, "[/cpXXXX]"));
  // ProgramPath(true) picks the OS/2 program; its usage lists /cpXXXX, which the default program's
  // usage above must not.
  r = RunChild(dir_.path(), {"nothere.dbf"}, 0, ProgramPath(true));
  EXPECT_EQ(r.exit_code, 1);
  // The lower-case argument comes back in upper case, between the bytes that code pages 437 and
  // 850 show as guillemets.
  EXPECT_TRUE(Has(r.output, "cannot open file \xAFNOTHERE.DBF\xAE\r\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "[/dump] [/cpXXXX]\r\n"));
}

TEST_F(ProgramTest, HelpAndVersionAnswerOnStandardOutputWithZero) {
  DbfBuilder t;
  t.Field("NAME", 'C', 10);
  // The table has to exist: without it, a missing A.Sql below would not prove that the option kept
  // the conversion from running.
  WriteFileBytes(dir_ / "A.DBF", t.Build());
  for (const bool os2 : {false, true}) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"a.dbf", "--help"}, {"--version"}, {"-V", "a.dbf"}}) {
      SCOPED_TRACE(std::string(os2 ? "OS/2 " : "") + args[0]);
      const ChildResult r = RunChild(dir_.path(), args, 0, ProgramPath(os2));
      EXPECT_EQ(r.exit_code, 0);
      if (args[0] == "--version" || args[0] == "-V") {
        // The whole output is compared, so a banner or a "\r\n" line end would fail here.
        EXPECT_EQ(r.output, "velmora " + std::string(kVersion) + "\n");
      } else {
        EXPECT_EQ(r.output.substr(0, 7), "usage:\n") << r.output;
        EXPECT_TRUE(Has(r.output, "not case sensitive\n"));
        EXPECT_TRUE(Has(r.output, "/noflush:"));
      }
      EXPECT_FALSE(Has(r.output, "\x1b"));
      EXPECT_FALSE(IsFile(dir_ / "A.Sql"));
    }
  }
}

TEST_F(ProgramTest, ConvertsTablesAndEndsWithZero) {
  DbfBuilder t;
  t.Field("NAME", 'C', 10);
  t.Record({"Smith"});
  WriteFileBytes(dir_ / "A.DBF", t.Build());
  ChildResult r = RunChild(dir_.path(), {"a.dbf"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(r.output, "done!")) << r.output;
  // No /noid is given, so the key column's 0 stands in front of the name.
  EXPECT_TRUE(Has(ReadFileText(dir_ / "A.Sql"), "insert into A values (0,'Smith');\r\n"));
}

TEST_F(ProgramTest, NoTableAmongGoodOnesEndsTheRunWith1001) {
  DbfBuilder t;
  t.Field("NAME", 'C', 10);
  t.Record({"x"});
  WriteFileBytes(dir_ / "A.DBF", t.Build());
  WriteFileBytes(dir_ / "C.DBF", t.Build());
  Bytes bad = t.Build();
  // The first byte of a DBF file tells its format; changing it alone leaves the rest of the table
  // intact.
  bad[0] = 0x42;
  WriteFileBytes(dir_ / "BAD.DBF", bad);
  ChildResult r = RunChild(dir_.path(), {"A.DBF", "BAD.DBF", "C.DBF"});
  // 1001 is 3 * 256 + 233, so the parent sees 233.
  EXPECT_EQ(r.exit_code, 1001 & 0xFF) << r.output;  // a POSIX exit status keeps 8 bits
  EXPECT_TRUE(Has(r.output, "Runtime error 1001")) << r.output;
  EXPECT_TRUE(Has(ReadFileText(dir_ / "A.Sql"), "insert into A"));
  // C.DBF is good and comes last, so its script going unmentioned shows that the run stopped at
  // BAD.DBF.
  EXPECT_FALSE(Has(r.output, "C.Sql"));
}

}  // namespace
}  // namespace velmora::testing
