// Count-down fault injection over whole conversions: the Nth call of one kind fails, for
// N = 1, 2, ... until a run sees no fault. Whatever fails, every output is either the whole new
// one, and its table was reported "done!", or exactly the output of the run before, and its
// table was reported failed (the "Error converting" lines, the error on its progress line, or a
// run-time error that ends the run) with an exit code that says so; no temporary file is left.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "converter/exit_codes.h"
#include "platform/runtime.h"
#include "tests/faults/in_memory_run.h"
#include "tests/support/dbf_builder.h"
#include "tests/support/fault_env.h"
#include "tests/support/mem_env.h"

namespace velmora::testing {
namespace {

std::string Text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// A.DBF with a memo field and Records records, B.DBF without memo; both in "/".
void AddTables(MemEnv& env, int records) {
  DbtBuilder memo(0x83);
  DbfBuilder a(0x83);
  a.Field("TEXT", 'C', 100).Field("AMOUNT", 'N', 10, 2).Field("NOTES", 'M', 10);
  for (int i = 0; i < records; ++i) {
    const std::string notes =
        i % 3 == 0 ? std::to_string(memo.Add("memo\r\nof " + std::to_string(i))) : "";
    a.Record({"row " + std::to_string(i) + std::string(60, 'x'), std::to_string(i) + ".25", notes},
             i % 7 == 6);
  }
  DbfBuilder b;
  b.Field("NAME", 'C', 10).Record({"Smith"}).Record({"Jones"}, true).Record({"O'Hara"});
  env.AddFile("/A.DBF", Text(a.Build()));
  env.AddFile("/A.DBT", Text(memo.Build()));
  env.AddFile("/B.DBF", Text(b.Build()));
}

struct Case {
  const char* label;
  std::vector<std::string> options;
  EnvCall kind;
  int code;  // 0: a short write
  int records;
};

class CountDown : public ::testing::TestWithParam<Case> {};

TEST_P(CountDown, NoPartialOutputIsReportedDone) {
  const Case& c = GetParam();
  std::vector<std::string> args = {"A.DBF", "B.DBF"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const bool dump = !c.options.empty() && c.options[0] == "/DUMP";
  const std::map<std::string, std::vector<std::string>> outputs = {
      {"A", dump ? std::vector<std::string>{"A.Sql", "A.Dmp"} : std::vector<std::string>{"A.Sql"}},
      {"B", dump ? std::vector<std::string>{"B.Sql", "B.Dmp"} : std::vector<std::string>{"B.Sql"}}};

  MemEnv clean;
  AddTables(clean, c.records);
  const InMemoryRun baseline = RunConversion(&clean, args);
  ASSERT_FALSE(baseline.run_error || baseline.halted) << baseline.console;

  int n = 1;
  for (; n < 2000; ++n) {
    SCOPED_TRACE(std::string(c.label) + ", call " + std::to_string(n));
    MemEnv mem;
    AddTables(mem, c.records);
    for (const auto& [table, files] : outputs) {
      for (const std::string& f : files) mem.AddFile("/" + f, "earlier " + f);
    }
    FaultEnv faults(&mem);
    if (c.code == 0) {
      faults.ShortWriteNth(n, 3);
    } else {
      faults.FailNth(c.kind, n, c.code);
    }
    const InMemoryRun run = RunConversion(&faults, args);
    if (!faults.Fired()) {
      EXPECT_FALSE(run.run_error) << run.console;
      EXPECT_EQ(run.code, 0) << run.console;
      break;
    }
    EXPECT_FALSE(run.halted) << run.console;
    bool any_failed = false;
    for (const auto& [table, files] : outputs) {
      bool complete = true;
      bool earlier = true;
      for (const std::string& f : files) {
        complete = complete && mem.Contents("/" + f) == clean.Contents("/" + f);
        // The dump is renamed before the script: when the script's rename fails, the new dump
        // stays beside the earlier script, which does not load it.
        const bool renamed_dump = c.kind == EnvCall::kRenameFile && f.ends_with(".Dmp") &&
                                  mem.Contents("/" + f) == clean.Contents("/" + f);
        earlier = earlier && (mem.Contents("/" + f) == "earlier " + f || renamed_dump);
      }
      const std::string progress = ProgressLine(run.console, table + ".Sql");
      const bool done = progress.find("done!") != std::string::npos;
      const bool reported = ReportedFailed(run.console, table) || run.run_error;
      SCOPED_TRACE("table " + table + "\n" + run.console);
      if (done) {
        EXPECT_TRUE(complete);
        EXPECT_FALSE(ReportedFailed(run.console, table));
      } else {
        EXPECT_TRUE(earlier);
        EXPECT_TRUE(reported);
      }
      any_failed = any_failed || !done;
    }
    if (!run.run_error) {
      EXPECT_EQ(run.code, any_failed ? kExitTableFailed : 0);
    }
    std::vector<DirEntry> left;
    mem.FindFiles("/*", faAnyFile, &left);
    for (const DirEntry& e : left) EXPECT_EQ(e.name.find(".~"), std::string::npos) << e.name;
    if (c.kind == EnvCall::kWriteAt || c.kind == EnvCall::kCreateFile) {
      EXPECT_FALSE(run.run_error) << "an output failure ends only its table\n" << run.console;
    }
  }
  EXPECT_GT(n, 1) << "the fault never struck";
  EXPECT_LT(n, 2000) << "every run saw the fault";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CountDown,
    ::testing::Values(
        Case{"script, write fails", {}, EnvCall::kWriteAt, reDiskFull, 3000},
        Case{"dump, write fails", {"/DUMP"}, EnvCall::kWriteAt, reDiskFull, 3000},
        Case{"script, short write", {}, EnvCall::kWriteAt, 0, 3000},
        Case{"dump, short write", {"/DUMP", "/KEEPDEL"}, EnvCall::kWriteAt, 0, 3000},
        Case{"script, create fails", {}, EnvCall::kCreateFile, reAccessDenied, 20},
        Case{"dump, create fails", {"/DUMP"}, EnvCall::kCreateFile, reAccessDenied, 20},
        Case{"dump, close fails", {"/DUMP"}, EnvCall::kCloseFile, reDiskWriteError, 20},
        Case{"dump, rename fails", {"/DUMP"}, EnvCall::kRenameFile, reAccessDenied, 20},
        Case{"script, read fails", {}, EnvCall::kReadAt, reDiskReadError, 40},
        Case{"dump, read fails", {"/DUMP"}, EnvCall::kReadAt, reDiskReadError, 40},
        Case{"open fails", {}, EnvCall::kOpenFile, reAccessDenied, 20},
        Case{"size fails", {}, EnvCall::kFileSize, reDiskReadError, 20}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

// A script that may not be created (a read-only directory): the table is reported with the
// reason, nothing is written for it, and the next table is converted.
TEST(ReadOnlyOutput, ReportedWithTheReason) {
  MemEnv mem;
  AddTables(mem, 5);
  FaultEnv faults(&mem);
  faults.FailNth(EnvCall::kCreateFile, 1, reAccessDenied);
  const InMemoryRun run = RunConversion(&faults, {"A.DBF", "B.DBF"});
  EXPECT_FALSE(run.run_error || run.halted) << run.console;
  EXPECT_NE(run.console.find("A.Sql\r\nDirectory: /\r\n"
                             "Error converting A: cannot create A.Sql: error 5\r\n"),
            std::string::npos)
      << run.console;
  EXPECT_FALSE(mem.Exists("/A.Sql"));
  EXPECT_NE(ProgressLine(run.console, "B.Sql").find("done!"), std::string::npos) << run.console;
  EXPECT_NE(mem.Contents("/B.Sql").find("'O\\'Hara'"), std::string::npos);
}

}  // namespace
}  // namespace velmora::testing
