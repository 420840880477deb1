// Faults met by the built program, run as a child: a full disk (or a file size limit) in the
// middle of a table, a fatal engine error, ending signals and SIGKILL in the middle, a read-only
// table directory, two runs on one table at once. Whatever ends a table early, its earlier outputs
// stay byte for byte, no temporary file is left, the outputs of the tables finished before stay,
// and the exit status says what happened.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "converter/exit_codes.h"
#include "platform/posix/posix_env.h"
#include "tests/support/child_program.h"
#include "tests/support/dbf_builder.h"

namespace velmora::testing {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The output line of the progress of Name ("A.Sql ... done!").
std::string LineOf(const std::string& output, const std::string& name) {
  const size_t at = output.find(name);
  if (at == std::string::npos) return "";
  return output.substr(at, output.find('\n', at) - at);
}

DbfBuilder SmallTable() {
  DbfBuilder t;
  t.Field("NAME", 'C', 10).Record({"Smith"}).Record({"Jones"});
  return t;
}

// A table large enough that its conversion outlasts the first 256 KB of output by far (most of
// a second in an optimised build), so that a signal sent then lands in the middle of it.
Bytes LargeTable() {
  DbfBuilder t;
  t.Field("NAME", 'C', 20).Field("NUM", 'N', 8);
  Bytes bytes = t.Build();
  bytes.pop_back();  // the end mark goes behind the records
  const int records = 3000000;
  const size_t header = bytes.size();
  const size_t rec_len = 29;
  bytes.resize(header + records * rec_len + 1, ' ');
  for (int i = 0; i < records; ++i) {
    uint8_t* rec = &bytes[header + i * rec_len];
    std::memcpy(rec + 1, "record", 6);
    // The record number right-aligned in NUM (bytes 21 to 28).
    for (int v = i, at = 28; at == 28 || v > 0; v /= 10, --at) rec[at] = '0' + v % 10;
  }
  bytes.back() = 0x1A;
  for (int b = 0; b < 4; ++b) bytes[4 + b] = static_cast<uint8_t>(records >> (8 * b));
  return bytes;
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

// The names in Dir that hold ".~" (temporary files of outputs).
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (Has(name, ".~")) names.push_back(name);
  }
  return names;
}

// Waits up to Seconds until a temporary file of the output Name in Dir holds bytes.
bool WaitForTemporary(const std::string& dir, const std::string& name, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& temp : Temporaries(dir)) {
      std::error_code ec;
      if (temp.rfind(name + ".~", 0) == 0 && std::filesystem::file_size(dir + "/" + temp, ec) > 0)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class ProgramFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ProgramPath().empty()) GTEST_SKIP() << "VELMORA_BIN not set";
  }
  // Earlier outputs of the table Name, to be found unchanged after a failure.
  void WriteEarlierOutputs(const std::string& name) {
    WriteText(dir_ / (name + ".Sql"), "earlier script of " + name + "\r\n");
    WriteText(dir_ / (name + ".Dmp"), "earlier dump of " + name + "\r\n");
  }
  void ExpectEarlierOutputs(const std::string& name) {
    EXPECT_EQ(ReadFileText(dir_ / (name + ".Sql")), "earlier script of " + name + "\r\n");
    EXPECT_EQ(ReadFileText(dir_ / (name + ".Dmp")), "earlier dump of " + name + "\r\n");
  }
  TempDir dir_;
};

// A disk that fills in the middle of a table (every file the program writes is capped by the file
// size limit, whose SIGXFSZ must not kill the run): the table is reported with the reason, its
// earlier outputs stay, the next table is converted, and the run ends with kExitTableFailed.
TEST_F(ProgramFaults, FullDiskFailsOnlyItsTable) {
  WriteFileBytes(dir_ / "A.DBF", LargeTable());
  WriteFileBytes(dir_ / "B.DBF", SmallTable().Build());
  WriteEarlierOutputs("A");
  for (const bool dump : {false, true}) {
    SCOPED_TRACE(dump ? "dump" : "script");
    std::vector<std::string> args = {"A.DBF", "B.DBF"};
    if (dump) args.push_back("/DUMP");
    const ChildResult r = RunChild(dir_.path(), args, 4 << 20);
    EXPECT_EQ(r.exit_code, kExitTableFailed) << r.output;
    EXPECT_TRUE(Has(r.output, "\r\nDirectory:")) << r.output;  // plain lines drop the end blank
    EXPECT_TRUE(Has(r.output, std::string("Error converting A: cannot write A.") +
                                  (dump ? "Dmp" : "Sql") + ": disk full\r\n"))
        << r.output;
    EXPECT_FALSE(Has(LineOf(r.output, "A.Sql"), "done!")) << r.output;
    EXPECT_TRUE(Has(LineOf(r.output, "B.Sql"), "done!")) << r.output;
    EXPECT_TRUE(Has(ReadFileText(dir_ / (dump ? "B.Dmp" : "B.Sql")), "Jones"));
    ExpectEarlierOutputs("A");
    EXPECT_TRUE(Temporaries(dir_.path()).empty());
  }
}

// A fatal engine error in the middle of a table (a damaged memo block at record 901) ends the
// run with the error's number and a report that says what failed; the earlier outputs of that
// table stay, no temporary file is left, and the table converted before keeps its new output.
TEST_F(ProgramFaults, EngineErrorInTheMiddleLeavesTheEarlierOutputs) {
  DbtBuilder memo(0x8B);
  const int good = memo.Add("fine");
  const int bad = memo.AddRawBlocks("no memo block mark");
  DbfBuilder t(0x8B);
  t.Field("N", 'N', 5).Field("NOTES", 'M', 10);
  for (int i = 1; i <= 1000; ++i)
    t.Record({std::to_string(i), std::to_string(i == 901 ? bad : good)});
  WriteFileBytes(dir_ / "A.DBF", SmallTable().Build());
  WriteFileBytes(dir_ / "M.DBF", t.Build());
  WriteFileBytes(dir_ / "M.DBT", memo.Build());
  WriteEarlierOutputs("M");
  for (const bool dump : {false, true}) {
    SCOPED_TRACE(dump ? "dump" : "script");
    std::vector<std::string> args = {"A.DBF", "M.DBF"};
    if (dump) args.push_back("/DUMP");
    const ChildResult r = RunChild(dir_.path(), args);
    EXPECT_EQ(r.exit_code, 1005 & 0xFF) << r.output;
    EXPECT_TRUE(Has(r.output, "\r\nRuntime error 1005 at reading a memo of M.DBT: ")) << r.output;
    EXPECT_TRUE(Has(ReadFileText(dir_ / (dump ? "A.Dmp" : "A.Sql")), "Jones"));
    ExpectEarlierOutputs("M");
    EXPECT_TRUE(Temporaries(dir_.path()).empty());
  }
}

// A signal that ends the process in the middle of a table (from a user, the shell, a closed
// pipe, a timer): the program dies by the signal, after removing its temporary files; the
// earlier outputs stay.
TEST_F(ProgramFaults, SignalInTheMiddleRemovesTheTemporaries) {
  WriteFileBytes(dir_ / "BIG.DBF", LargeTable());
  WriteEarlierOutputs("BIG");
  for (const int sig : {SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGRTMIN}) {
    SCOPED_TRACE(sig);
    Child child(dir_.path(), {"BIG.DBF", "/DUMP"});
    ASSERT_TRUE(WaitForTemporary(dir_.path(), "BIG.Dmp", 60));
    kill(child.pid(), sig);
    const ChildResult r = child.Finish();
    EXPECT_EQ(r.signal, sig) << r.output;
    EXPECT_FALSE(Has(r.output, "done!")) << r.output;
    ExpectEarlierOutputs("BIG");
    EXPECT_TRUE(Temporaries(dir_.path()).empty());
  }
  // A dump in parts of 1 MB: the signal removes the twenty and more temporaries of the parts.
  Child child(dir_.path(), {"BIG.DBF", "/DUMP", "/TXN1"});
  ASSERT_TRUE(WaitForTemporary(dir_.path(), "BIG.Dmp20", 60));
  kill(child.pid(), SIGTERM);
  const ChildResult r = child.Finish();
  EXPECT_EQ(r.signal, SIGTERM) << r.output;
  ExpectEarlierOutputs("BIG");
  EXPECT_TRUE(Temporaries(dir_.path()).empty());
}

// SIGKILL cannot be caught: the killed run's temporaries stay until a later run on the same
// table, which removes them and puts its own outputs in place; a temporary of a run that still
// goes (this test's own process) stays.
TEST_F(ProgramFaults, LaterRunRemovesWhatAKilledRunLeft) {
  WriteFileBytes(dir_ / "BIG.DBF", LargeTable());
  WriteEarlierOutputs("BIG");
  Child killed(dir_.path(), {"BIG.DBF", "/DUMP"});
  ASSERT_TRUE(WaitForTemporary(dir_.path(), "BIG.Dmp", 60));
  kill(killed.pid(), SIGKILL);
  EXPECT_EQ(killed.Finish().signal, SIGKILL);
  ASSERT_FALSE(Temporaries(dir_.path()).empty());
  ExpectEarlierOutputs("BIG");

  PosixEnv env;
  std::string running;
  FileHandle handle = 0;
  ASSERT_EQ(env.CreateTemporary(dir_ / "BIG.Sql", &running, &handle), 0);
  WriteFileBytes(dir_ / "BIG.DBF", SmallTable().Build());
  const ChildResult r = RunChild(dir_.path(), {"BIG.DBF", "/DUMP"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(ReadFileText(dir_ / "BIG.Dmp"), "Jones"));
  EXPECT_EQ(Temporaries(dir_.path()),
            std::vector<std::string>{std::filesystem::path(running).filename().string()});
  env.CloseFile(handle);
  env.DeleteFile(running);
}

// A table directory nobody may write to (as root too: a read-only bind mount): the script
// cannot be created, which the failure lines say with the reason, the run goes on with the next
// table and ends with kExitTableFailed.
TEST_F(ProgramFaults, ReadOnlyDirectoryIsReported) {
  std::filesystem::create_directory(dir_ / "RO");
  std::filesystem::create_directory(dir_ / "RW");
  WriteFileBytes(dir_ / "RO/A.DBF", SmallTable().Build());
  WriteFileBytes(dir_ / "RW/B.DBF", SmallTable().Build());
  const std::string ro = dir_ / "RO";
  bool mounted = false;
  if (geteuid() == 0) {
    // A mount of this process's own namespace: nothing outside sees it, and it goes with the
    // process.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) ||
        mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr)) {
      GTEST_SKIP() << "no read-only bind mount: " << std::strerror(errno);
    }
    mounted = true;
  } else {
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
  }
  const ChildResult r = RunChild(dir_.path(), {"RO/A.DBF", "RW/B.DBF"});
  if (mounted) {
    umount(ro.c_str());
  } else {
    chmod(ro.c_str(), 0755);
  }
  EXPECT_EQ(r.exit_code, kExitTableFailed) << r.output;
  const std::string reason = mounted ? "read-only file system" : "access denied";
  EXPECT_TRUE(Has(r.output, "A.Sql\r\nDirectory: " + std::filesystem::canonical(ro).string() +
                                "\r\nError converting A: cannot create " + "A.Sql: " + reason +
                                "\r\n"))
      << r.output;
  EXPECT_FALSE(Has(LineOf(r.output, "A.Sql"), "done!")) << r.output;
  EXPECT_TRUE(Has(LineOf(r.output, "B.Sql"), "done!")) << r.output;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "RO/A.Sql"));
  EXPECT_TRUE(Temporaries(ro).empty());
}

// SIGINT in the middle of a large table on a terminal: the program ends, the terminal
// settings are back as they were, and no output or temporary file is left where there was none.
TEST_F(ProgramFaults, InterruptRestoresTheTerminal) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  WriteFileBytes(dir_ / "BIG.DBF", LargeTable());
  WriteFileBytes(dir_ / "NEXT.DBF", SmallTable().Build());
  WriteText(dir_ / "NEXT.Sql", "old");
  const std::string script = std::string(VELMORA_SOURCE_DIR) + "/tests/faults/pty_interrupt.py";
  const std::string cmd = "/usr/bin/python3 '" + script + "' '" + dir_.path() + "' '" +
                          (dir_ / "BIG.Sql.~*") + "' '" + (dir_ / "result") + "' '" +
                          ProgramPath() + "' BIG.DBF NEXT.DBF";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string result = ReadFileText(dir_ / "result");
  const std::string status = result.substr(0, result.find('\n'));
  EXPECT_TRUE(Has(status, "interrupted=1")) << result;
  EXPECT_TRUE(Has(status, "restored=1")) << result;
  EXPECT_TRUE(Has(status, "signal=2")) << result;
  EXPECT_FALSE(Has(result, "done!")) << result;
  EXPECT_EQ(ReadFileText(dir_ / "NEXT.Sql"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "BIG.Sql"));
  EXPECT_TRUE(Temporaries(dir_.path()).empty());
}

// A script that cannot be created, with the output going to a file and the keyboard a terminal:
// the message is in the file and the bell rings on the terminal before the program waits for
// the key; the next table is converted after it.
TEST_F(ProgramFaults, FailedCreationIsShownBeforeTheWait) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  WriteFileBytes(dir_ / "A.DBF", SmallTable().Build());
  WriteFileBytes(dir_ / "B.DBF", SmallTable().Build());
  std::filesystem::create_directory(dir_ / "A.Sql");
  const std::string script = std::string(VELMORA_SOURCE_DIR) + "/tests/faults/pty_wait.py";
  const std::string cmd = "/usr/bin/python3 '" + script + "' '" + dir_.path() + "' '" +
                          (dir_ / "log") + "' '" + (dir_ / "result") + "' '" + ProgramPath() +
                          "' A.DBF B.DBF";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string result = ReadFileText(dir_ / "result");
  EXPECT_TRUE(Has(result, "bell=1 exit=9\n")) << result;
  EXPECT_TRUE(Has(result, "\r\nError converting A: cannot create A.Sql: access denied\r\n"))
      << result;
  EXPECT_TRUE(Has(LineOf(ReadFileText(dir_ / "log"), "B.Sql"), "done!"));
}

// Two runs on one table at once with different options: each leaves a whole output of its own
// options, and the script and dump in place are those of the run that finished last, never a
// script of one beside the dump of the other.
TEST_F(ProgramFaults, ConcurrentRunsEachLeaveAWholeOutput) {
  DbfBuilder t;
  t.Field("NAME", 'C', 30).Field("NUM", 'N', 8);
  for (int i = 0; i < 50000; ++i) t.Record({"name " + std::to_string(i), std::to_string(i)});
  WriteFileBytes(dir_ / "T.DBF", t.Build());
  const std::vector<std::vector<std::string>> options = {{"T.DBF", "/DUMP"},
                                                         {"T.DBF", "/DUMP", "/NOID", "/NODROP"}};
  auto outputs = [&] { return ReadFileText(dir_ / "T.Sql") + ReadFileText(dir_ / "T.Dmp"); };
  std::vector<std::string> whole;
  for (const auto& args : options) {
    ASSERT_EQ(RunChild(dir_.path(), args).exit_code, 0);
    whole.push_back(outputs());
  }
  ASSERT_NE(whole[0], whole[1]);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    Child first(dir_.path(), options[round % 2]);
    Child second(dir_.path(), options[1 - round % 2]);
    EXPECT_EQ(first.Finish().exit_code, 0);
    EXPECT_EQ(second.Finish().exit_code, 0);
    const std::string now = outputs();
    EXPECT_TRUE(now == whole[0] || now == whole[1]) << now.size() << " bytes";
    EXPECT_TRUE(Temporaries(dir_.path()).empty());
  }
}

}  // namespace
}  // namespace velmora::testing
