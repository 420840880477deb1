// The built programs as child processes: exit codes and the plain-line console output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/dbf_builder.h"

namespace velmora::testing {
namespace {

struct ProgramResult {
  int exit_code = -1;
  std::string output;
};

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The program named by environment variable Var; the OS/2 program lies beside the other.
std::string ProgramPath(const std::string& var) {
  const char* path = std::getenv(var.c_str());
  if (path != nullptr && *path != 0) return path;
  const char* windows = std::getenv("VELMORA_BIN");
  if (var != "VELMORA_OS2_BIN" || windows == nullptr) return "";
  const std::string w = windows;
  return w.substr(0, w.rfind('/') + 1) + "velmora-os2";
}

// Runs the program named by environment variable Var in Dir, with no keyboard input.
ProgramResult RunProgram(const char* var, const TempDir& dir,
                         const std::vector<std::string>& args) {
  const std::string bin = ProgramPath(var);
  if (bin.empty()) return {};
  std::string cmd = "cd " + Quoted(dir.path()) + " && " + Quoted(bin);
  for (const std::string& a : args) cmd += " " + Quoted(a);
  cmd += " </dev/null >" + Quoted(dir / "console.out") + " 2>&1";
  const int status = std::system(cmd.c_str());
  ProgramResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.output = ReadFileText(dir / "console.out");
  return r;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VELMORA_BIN") == nullptr) GTEST_SKIP() << "VELMORA_BIN not set";
  }
  TempDir dir_;
};

TEST_F(ProgramTest, UsageEndsWithExitCodeOne) {
  ProgramResult r = RunProgram("VELMORA_BIN", dir_, {"/?"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(Has(r.output, "velmora 0.75")) << r.output;
  EXPECT_TRUE(Has(r.output, "usage:\r\n"));
  EXPECT_FALSE(Has(r.output, "[/cpXXXX]"));
  r = RunProgram("VELMORA_OS2_BIN", dir_, {"nothere.dbf"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(Has(r.output, "cannot open file \xAFNOTHERE.DBF\xAE\r\n")) << r.output;
  EXPECT_TRUE(Has(r.output, "[/dump] [/cpXXXX]\r\n"));
}

TEST_F(ProgramTest, HelpAndVersionAnswerOnStandardOutputWithZero) {
  DbfBuilder t;
  t.Field("NAME", 'C', 10);
  WriteFileBytes(dir_ / "A.DBF", t.Build());
  for (const char* var : {"VELMORA_BIN", "VELMORA_OS2_BIN"}) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"a.dbf", "--help"}, {"--version"}, {"-V", "a.dbf"}}) {
      SCOPED_TRACE(std::string(var) + " " + args[0]);
      const ProgramResult r = RunProgram(var, dir_, args);
      EXPECT_EQ(r.exit_code, 0);
      if (args[0] == "--version" || args[0] == "-V") {
        EXPECT_EQ(r.output, "velmora 0.75\n");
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
  ProgramResult r = RunProgram("VELMORA_BIN", dir_, {"a.dbf"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(r.output, "done!")) << r.output;
  EXPECT_TRUE(Has(ReadFileText(dir_ / "A.Sql"), "insert into A values (0,'Smith');\r\n"));
}

TEST_F(ProgramTest, NoTableAmongGoodOnesEndsTheRunWith1001) {
  DbfBuilder t;
  t.Field("NAME", 'C', 10);
  t.Record({"x"});
  WriteFileBytes(dir_ / "A.DBF", t.Build());
  WriteFileBytes(dir_ / "C.DBF", t.Build());
  Bytes bad = t.Build();
  bad[0] = 0x42;
  WriteFileBytes(dir_ / "BAD.DBF", bad);
  ProgramResult r = RunProgram("VELMORA_BIN", dir_, {"A.DBF", "BAD.DBF", "C.DBF"});
  EXPECT_EQ(r.exit_code, 1001 & 0xFF) << r.output;  // a POSIX exit status keeps 8 bits
  EXPECT_TRUE(Has(r.output, "Runtime error 1001")) << r.output;
  EXPECT_TRUE(Has(ReadFileText(dir_ / "A.Sql"), "insert into A"));
  EXPECT_FALSE(Has(r.output, "C.Sql"));
}

}  // namespace
}  // namespace velmora::testing
