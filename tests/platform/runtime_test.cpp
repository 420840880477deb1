// End-of-run steps, Halt and the fatal run-time error report.
#include "platform/runtime.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/exit_status.h"
#include "platform/posix/posix_console.h"
#include "tests/support/test_console.h"

namespace velmora {
namespace {

// The list of exit steps and the console in force are shared by the whole process, so each test
// starts and ends with an empty list and has a console of its own.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExitProcsForTesting();
    SetConsole(&console_);
  }
  void TearDown() override {
    // Steps added by a test capture its locals by reference. One left in the list would point at
    // dead variables when a later test ends its run.
    ResetExitProcsForTesting();
    SetConsole(nullptr);
  }
  testing::TestConsole console_;
};

// Expected path: step 3 runs, step 2 calls Halt(7), which goes on with step 1 and throws, so the
// code 0 of the outer Halt is lost.
TEST_F(RuntimeTest, HaltRunsStepsLastFirstOnceAndRestoresConsole) {
  std::vector<int> order;
  AddExitProc([&] { order.push_back(1); });
  AddExitProc([&] {
    order.push_back(2);
    Halt(7);  // re-entered from a step: goes on with the earlier steps
  });
  AddExitProc([&] { order.push_back(3); });
  try {
    Halt(0);
    FAIL() << "Halt returned";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.code, 7);  // the inner Halt ends the run
  }
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_GE(console_.restores(), 1);

  order.clear();
  EXPECT_THROW(Halt(0), ProgramEnd);
  EXPECT_TRUE(order.empty()) << "steps ran twice";
}

TEST_F(RuntimeTest, RunErrorReportsOnItsOwnLineThenEndsTheRun) {
  bool step_ran = false;
  AddExitProc([&] { step_ran = true; });
  // Leaves the cursor in mid-row, so the report must first end that row: the expected text has a
  // line break between CUST.Sql and Runtime error.
  console_.Write("CUST.Sql");
  try {
    RunError(100, "ReadAt");
    FAIL() << "RunError returned";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.code, 100);
    EXPECT_TRUE(e.fatal);
    EXPECT_EQ(e.place, "ReadAt");
  }
  EXPECT_TRUE(step_ran);
  EXPECT_GE(console_.restores(), 1);
  EXPECT_EQ(console_.Text(), "CUST.Sql\r\nRuntime error 100 at ReadAt\r\n");
}

// Every way the program's work can end, through RunProgram; handlers of raised errors and
// faults on the way do not take the end of the run.
TEST_F(RuntimeTest, RunProgramEndsEveryWayOnce) {
  struct Case {
    const char* label;
    std::function<int32_t()> body;
    ProgramEnd end;
    const char* report;
  } cases[] = {
      {"returns", [] { return 3; }, {3, false, ""}, ""},
      {"raised error",
       []() -> int32_t { Raise(101, "cannot write T.Sql: disk write error"); },
       {101, true, "cannot write T.Sql: disk write error"},
       "Runtime error 101 at cannot write T.Sql: disk write error\r\n"},
      {"out of memory",
       []() -> int32_t { throw std::bad_alloc(); },
       {203, true, "out of memory"},
       "Runtime error 203 at out of memory\r\n"},
      {"other fault",
       []() -> int32_t { throw std::logic_error("bad index"); },
       {216, true, "bad index"},
       "Runtime error 216 at bad index\r\n"},
      {"halt past a handler",
       []() -> int32_t {
         // Code 10 and not 99 is expected, so what Halt throws must not derive from
         // std::exception; otherwise this handler would swallow the end of the run.
         try {
           Halt(10);
         } catch (const std::exception&) {
         }
         return 99;
       },
       {10, false, ""},
       ""},
      {"run-time error past a handler",
       []() -> int32_t {
         try {
           RunError(1005, "reading a memo");
         } catch (const std::exception&) {
         }
         return 99;
       },
       {1005, true, "reading a memo"},
       "Runtime error 1005 at reading a memo\r\n"},
      {"failing clean-up on the way up",
       []() -> int32_t {
         try {
           RunError(2, "opening T.DBT");
         } catch (...) {
           // Replaces the exception in flight with a second fatal error. The first one must still
           // win: code 2 is returned and 103 is not reported.
           RunError(103, "closing T.DBF");
         }
       },
       {2, true, "opening T.DBT"},
       "Runtime error 2 at opening T.DBT\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TestConsole console;
    SetConsole(&console);
    int steps = 0;
    // Each case adds one step and RunProgram uses it up, so the count is 1 per case and no step
    // outlives the local it captures.
    AddExitProc([&] { ++steps; });
    const ProgramEnd end = RunProgram(c.body);
    EXPECT_EQ(end.code, c.end.code);
    EXPECT_EQ(end.fatal, c.end.fatal);
    EXPECT_EQ(end.place, c.end.place);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(console.Text(), c.report);
    EXPECT_EQ(console.restores(), 1);
    SetConsole(&console_);
  }
  // Outside RunProgram a raised error arrives as RaisedError, which a handler can catch;
  // RunProgram is what turned the same call into a fatal end above.
  EXPECT_THROW(Raise(101, "write"), RaisedError);
}

TEST(RuntimeArgs, ParamStrIsOneBasedAndEmptyOutside) {
  char prog[] = "velmora", a[] = "x.dbf", b[] = "/noid";
  char* argv[] = {prog, a, b, nullptr};
  SetProgramArguments(3, argv);
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(1), "x.dbf");
  EXPECT_EQ(ParamStr(2), "/noid");
  EXPECT_EQ(ParamStr(0), "");
  EXPECT_EQ(ParamStr(3), "");
}

// A child process raises a fatal run-time error through the default handler; the parent reads
// its console output and exit status.
struct ChildResult {
  std::string output;
  int status;
};

ChildResult RunErrorInChild(int32_t code) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    int null_in = open("/dev/null", O_RDONLY);
    auto* console = new PosixConsole(null_in, out[1]);
    SetConsole(console);
    AddExitProc([] { Con().Write("step ran\r\n"); });
    // Added last, so it runs first; its error must leave the step above to write its line and must
    // not change the reported code.
    AddExitProc([] { Raise(101, "a failing step"); });  // must not stop the others
    console->Write("TABLE.Sql");
    std::exit(ExitStatusFor(RunProgram([&]() -> int32_t { RunError(code, "ReadAt"); }).code));
  }
  // With the parent's copy of the write end open, read would never see end of file after the child
  // exits.
  close(out[1]);
  ChildResult result{"", 0};
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) result.output.append(buf, n);
  close(out[0]);
  // Waits only after the pipe is drained; a child blocked on a full pipe would otherwise never
  // exit.
  waitpid(pid, &result.status, 0);
  return result;
}

TEST(RuntimeProcess, FatalErrorReportsFullNumberAndExitsWithIt) {
  struct Case {
    int32_t code;
    // An exit status has eight bits: 1001 is 3 * 256 + 233, so 233 remains, while 1280 is 5 * 256
    // and would leave 0, so 255 is used.
    int exit_status;
  } cases[] = {{2, 2}, {1001, 233}, {1280, 255}};  // 1280 keeps no low bit: never success
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ChildResult r = RunErrorInChild(c.code);
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), c.exit_status);
    EXPECT_EQ(r.output, "TABLE.Sql\r\nRuntime error " + std::to_string(c.code) +
                            " at ReadAt\r\nstep ran\r\n");
  }
}

}  // namespace
}  // namespace velmora
