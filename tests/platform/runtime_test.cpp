// End-of-run steps, Halt and the fatal run-time error report.
#include "platform/runtime.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/posix/posix_console.h"
#include "tests/support/test_console.h"

namespace velmora {
namespace {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExitProcsForTesting();
    SetHaltCapturedForTesting(true);
    SetConsole(&console_);
  }
  void TearDown() override {
    ResetExitProcsForTesting();
    SetHaltCapturedForTesting(false);
    SetRunErrorHandler(nullptr);
    SetConsole(nullptr);
  }
  testing::TestConsole console_;
};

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
  } catch (const HaltExit& e) {
    EXPECT_EQ(e.code, 7);  // the inner Halt ends the run
  }
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_GE(console_.restores(), 1);

  order.clear();
  EXPECT_THROW(Halt(0), HaltExit);
  EXPECT_TRUE(order.empty()) << "steps ran twice";
}

TEST_F(RuntimeTest, ThrowingHandlerCarriesCodeAndPlace) {
  SetRunErrorHandler(ThrowingRunErrorHandler);
  try {
    RunError(1001, "UseTable");
  } catch (const RunErrorExit& e) {
    EXPECT_EQ(e.code, 1001);
    EXPECT_EQ(e.place, "UseTable");
  }
  EXPECT_THROW(Raise(101, "write"), RaisedError);
}

TEST_F(RuntimeTest, DefaultHandlerWritesReportOnItsOwnLineThenHalts) {
  AddExitProc([] {});
  console_.Write("CUST.Sql");
  EXPECT_THROW(RunError(100, "ReadAt"), HaltExit);
  EXPECT_EQ(console_.Text(), "CUST.Sql\r\nRuntime error 100 at ReadAt\r\n");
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
    AddExitProc([] { Raise(101, "a failing step"); });  // must not stop the others
    console->Write("TABLE.Sql");
    RunError(code, "ReadAt");
  }
  close(out[1]);
  ChildResult result{"", 0};
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) result.output.append(buf, n);
  close(out[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

TEST(RuntimeProcess, FatalErrorReportsFullNumberAndExitsWithIt) {
  struct Case {
    int32_t code;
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
