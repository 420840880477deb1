// What a batch job reads when the output is no terminal (plain lines): every message on a line
// of its own, a long table name apart from "done!", and the reason behind every failure.
#include <gtest/gtest.h>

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

void AddTable(MemEnv& env, const std::string& path) {
  DbfBuilder t;
  t.Field("NAME", 'C', 10).Record({"Smith"});
  const Bytes bytes = t.Build();
  env.AddFile(path, std::string(bytes.begin(), bytes.end()));
}

TEST(PlainLines, EveryMessageOnALineOfItsOwn) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int fail_create;  // the first CreateFile call that fails (0: none)
    std::string lines;
    int code;
  };
  const std::string long_name = "ABCDEFGHIJKLMNOPQRS";  // 19 characters
  const Case cases[] = {
      {"a spec that matches nothing after a table",
       {"A.DBF", "NONE.DBF"},
       0,
       "A.Sql              done!\r\ncannot open file \xAFNONE.DBF\xAE\r\n",
       kExitTableFailed},
      {"a failed table",
       {"A.DBF", "/DUMP"},
       2,
       "A.Sql\r\nDirectory: /\r\nError converting A: cannot create A.Dmp: error 5\r\n",
       kExitTableFailed},
      {"a script that cannot be created",
       {"A.DBF"},
       1,
       "A.Sql\r\nDirectory: /\r\nError converting A: cannot create A.Sql: error 5\r\n",
       kExitTableFailed},
      {"two failed tables of one directory",
       {"A.DBF", "B.DBF"},
       1,
       "A.Sql\r\nDirectory: /\r\nError converting A: cannot create A.Sql: error 5\r\n"
       "B.Sql\r\nDirectory: /\r\nError converting B: cannot create B.Sql: error 5\r\n",
       kExitTableFailed},
      {"a long table name", {long_name + ".DBF"}, 0, long_name + ".Sql done!\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemEnv mem;
    AddTable(mem, "/A.DBF");
    AddTable(mem, "/B.DBF");
    AddTable(mem, "/" + long_name + ".DBF");
    FaultEnv faults(&mem);
    // Every creation from that one on fails.
    if (c.fail_create > 0) {
      faults.FailNth(EnvCall::kCreateFile, c.fail_create, reAccessDenied, true);
    }
    const InMemoryRun run = RunConversion(&faults, c.args);
    EXPECT_EQ(run.code, c.code) << run.console;
    EXPECT_NE(run.console.find("press <Esc> to abort\r\n" + c.lines), std::string::npos)
        << run.console;
  }
}

}  // namespace
}  // namespace velmora::testing
