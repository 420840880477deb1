// Faults met by the built program, run as a child: a full disk behind the output, a read-only
// table directory, Esc and SIGINT in the middle of a large table. The run goes on with the next
// table where a table fails, the exit code is 0 where the user ended the run, and no output of
// another table is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/faults/child_program.h"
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

class ProgramFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ProgramPath().empty()) GTEST_SKIP() << "VELMORA_BIN not set";
  }
  TempDir dir_;
};

// An output on a full disk: its table is reported with the "Directory: " and "Error
// converting " lines, the next table is converted, and the run ends with 0. A small output
// fails when it is closed, a large one while the table is converted.
TEST_F(ProgramFaults, FullDiskFailsOnlyItsTable) {
  for (const bool dump : {false, true}) {
    for (const bool large : {false, true}) {
      SCOPED_TRACE(std::string(dump ? "dump" : "script") + (large ? ", large" : ""));
      TempDir dir;
      WriteFileBytes(dir / "A.DBF", large ? LargeTable() : SmallTable().Build());
      WriteFileBytes(dir / "B.DBF", SmallTable().Build());
      std::filesystem::create_symlink("/dev/full", dir / (dump ? "A.Dmp" : "A.Sql"));
      std::vector<std::string> args = {"A.DBF", "B.DBF"};
      if (dump) args.push_back("/DUMP");
      const ChildResult r = RunChild(dir.path(), args);
      EXPECT_EQ(r.exit_code, 0) << r.output;
      EXPECT_TRUE(Has(r.output, "Directory:")) << r.output;  // plain lines drop the end blank
      EXPECT_TRUE(Has(r.output, "Error converting A\r\n")) << r.output;
      EXPECT_FALSE(Has(LineOf(r.output, "A.Sql"), "done!")) << r.output;
      EXPECT_TRUE(Has(LineOf(r.output, "B.Sql"), "done!")) << r.output;
      EXPECT_TRUE(Has(ReadFileText(dir / (dump ? "B.Dmp" : "B.Sql")), "Jones"));
    }
  }
}

// A table directory the user may not write to: the script cannot be created, which the
// progress line says, and the run goes on with the next table.
TEST_F(ProgramFaults, ReadOnlyDirectoryIsReported) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  std::filesystem::create_directory(dir_ / "RO");
  std::filesystem::create_directory(dir_ / "RW");
  WriteFileBytes(dir_ / "RO/A.DBF", SmallTable().Build());
  WriteFileBytes(dir_ / "RW/B.DBF", SmallTable().Build());
  ASSERT_EQ(chmod((dir_ / "RO").c_str(), 0555), 0);
  const ChildResult r = RunChild(dir_.path(), {"RO/A.DBF", "RW/B.DBF"});
  chmod((dir_ / "RO").c_str(), 0755);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(LineOf(r.output, "A.Sql"), "5 - ")) << r.output;
  EXPECT_FALSE(Has(LineOf(r.output, "A.Sql"), "done!")) << r.output;
  EXPECT_TRUE(Has(LineOf(r.output, "B.Sql"), "done!")) << r.output;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "RO/A.Sql"));
}

// Esc in the middle of a large table ends the run with 0 after "Aborted by user!"; the next
// table is not converted and the output of another table stays as it was.
TEST_F(ProgramFaults, EscAbortsTheRun) {
  WriteFileBytes(dir_ / "BIG.DBF", LargeTable());
  WriteFileBytes(dir_ / "NEXT.DBF", SmallTable().Build());
  WriteFileBytes(dir_ / "NEXT.Sql", {'o', 'l', 'd'});
  Child child(dir_.path(), {"BIG.DBF", "NEXT.DBF"});
  // The Esc waits in the input from the start and is read after the first record, however
  // busy the machine is.
  child.Keys("\x1b");
  const ChildResult r = child.Finish();
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(LineOf(r.output, "BIG.Sql"), "Aborted by user!")) << r.output;
  EXPECT_FALSE(Has(r.output, "done!")) << r.output;
  EXPECT_EQ(ReadFileText(dir_ / "NEXT.Sql"), "old");
}

// SIGINT in the middle of a large table on a terminal: the program ends, the terminal
// settings are back as they were, and the output of another table stays as it was.
TEST_F(ProgramFaults, InterruptRestoresTheTerminal) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  WriteFileBytes(dir_ / "BIG.DBF", LargeTable());
  WriteFileBytes(dir_ / "NEXT.DBF", SmallTable().Build());
  WriteFileBytes(dir_ / "NEXT.Sql", {'o', 'l', 'd'});
  const std::string script = std::string(VELMORA_SOURCE_DIR) + "/tests/faults/pty_interrupt.py";
  const std::string cmd = "/usr/bin/python3 '" + script + "' '" + dir_.path() + "' '" +
                          (dir_ / "BIG.Sql") + "' '" + (dir_ / "result") + "' '" + ProgramPath() +
                          "' BIG.DBF NEXT.DBF";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string result = ReadFileText(dir_ / "result");
  const std::string status = result.substr(0, result.find('\n'));
  EXPECT_TRUE(Has(status, "interrupted=1")) << result;
  EXPECT_TRUE(Has(status, "restored=1")) << result;
  EXPECT_TRUE(Has(status, "signal=2") || Has(status, "exit=")) << result;
  EXPECT_FALSE(Has(status, "exit=0")) << "an interrupted run is no success\n" << result;
  EXPECT_FALSE(Has(result, "done!")) << result;
  EXPECT_EQ(ReadFileText(dir_ / "NEXT.Sql"), "old");
}

}  // namespace
}  // namespace velmora::testing
