// A run in this process (RunConversion) and the built program, given the same tables, end the
// same way: the same files are left in the directory, byte for byte, the console ends with the
// same lines, and the exit status is the same. Whatever a test sees of such an end is what a
// user of the program meets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/exit_status.h"
#include "tests/faults/in_memory_run.h"
#include "tests/support/child_program.h"
#include "tests/support/dbf_builder.h"

namespace velmora::testing {
namespace {

// Every file of Dir but the child's console log, with its bytes.
std::map<std::string, std::string> FilesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "console.out") files[name] = ReadFileText(entry.path().string());
  }
  return files;
}

// The console text from the first progress line on (the banner and the line above it are the
// program entry's).
std::string FromFirstTable(const std::string& console) {
  const size_t at = console.find("A.Sql");
  return at == std::string::npos ? console : console.substr(at);
}

// A.DBF converts; M.DBF fails at record 901, whose memo block lacks its mark, when Damaged.
void WriteTables(const std::string& dir, bool damaged) {
  DbfBuilder a;
  a.Field("NAME", 'C', 10).Record({"Smith"}).Record({"Jones"});
  WriteFileBytes(dir + "/A.DBF", a.Build());
  DbtBuilder memo(0x8B);
  const int good = memo.Add(std::string(100, 'm'));
  const int bad = memo.AddRawBlocks("no memo block mark");
  DbfBuilder m(0x8B);
  m.Field("N", 'N', 5).Field("NOTES", 'M', 10);
  for (int i = 1; i <= 1000; ++i)
    m.Record({std::to_string(i), std::to_string(damaged && i == 901 ? bad : good)});
  WriteFileBytes(dir + "/M.DBF", m.Build());
  WriteFileBytes(dir + "/M.DBT", memo.Build());
  // Outputs of a run before, to be kept by a table that fails.
  for (const char* name : {"M.Sql", "M.Dmp"}) {
    const std::string text = std::string("earlier ") + name + "\r\n";
    WriteFileBytes(dir + "/" + name, Bytes(text.begin(), text.end()));
  }
}

TEST(SameEnd, InProcessRunLeavesWhatTheProgramLeaves) {
  if (ProgramPath().empty()) GTEST_SKIP() << "VELMORA_BIN not set";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    bool damaged;
    std::string keys;
    int exit_code;
  } cases[] = {
      {"fatal error, script", {"A.DBF", "M.DBF"}, true, "", 1005},
      {"fatal error, dump", {"A.DBF", "M.DBF", "/DUMP"}, true, "", 1005},
      {"Esc", {"A.DBF", "M.DBF"}, false, "\x1b", 10},
      {"whole run", {"A.DBF", "M.DBF", "/DUMP"}, false, "", 0},
  };
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir program_dir;
    TempDir test_dir;
    WriteTables(program_dir.path(), c.damaged);
    WriteTables(test_dir.path(), c.damaged);

    Child child(program_dir.path(), c.args);
    child.Keys(c.keys);
    const ChildResult program = child.Finish();

    ASSERT_EQ(chdir(test_dir.path().c_str()), 0);
    const InMemoryRun run = RunConversion(DefaultEnv(), c.args, c.keys);
    ASSERT_EQ(chdir(cwd), 0);

    EXPECT_EQ(program.exit_code, ExitStatusFor(c.exit_code) & 0xFF) << program.output;
    EXPECT_EQ(ExitStatusFor(run.code) & 0xFF, program.exit_code) << run.console;
    EXPECT_EQ(FromFirstTable(run.console), FromFirstTable(program.output));
    EXPECT_EQ(FilesIn(test_dir.path()), FilesIn(program_dir.path()));
  }
}

}  // namespace
}  // namespace velmora::testing
