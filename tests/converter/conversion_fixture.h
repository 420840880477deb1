// A fixture for whole conversions: a fresh temporary directory made current, the engine started,
// runs made as the program makes them (ConvertInProcess), and a test console.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "converter/config.h"
#include "engine/work_areas.h"
#include "platform/profile.h"
#include "platform/runtime.h"
#include "tests/support/dbf_builder.h"
#include "tests/support/run_conversion.h"
#include "tests/support/test_console.h"

namespace velmora::testing {

class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_dir_ = buf;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    StartEngine();
    SetDefaults();
  }
  void TearDown() override {
    CloseAllAreas();
    console_.reset();
    SetProfileForTesting(nullptr);
    ASSERT_EQ(chdir(old_dir_.c_str()), 0);
  }

  // Converts with the command-line arguments Args (file specs and options).
  RunResult Run(const std::vector<std::string>& args, const std::string& keys = "") {
    console_.reset();  // the old console lets go of the console slot first
    return Run(std::make_unique<TestConsole>(keys), args);
  }
  // The same on a console of the test's own.
  RunResult Run(std::unique_ptr<TestConsole> console, const std::vector<std::string>& args) {
    console_ = std::move(console);  // an old console lets go of the console slot here
    SetConsole(console_.get());
    return ConvertInProcess(args);
  }

  // Converts table T with /noid, in a script or a dump, and returns the lines that hold the
  // records (the insert lines of a script), each without its LF.
  std::vector<std::string> RecordLines(bool dump) {
    std::vector<std::string> args = {"T", "/noid"};
    if (dump) args.push_back("/dump");
    std::vector<std::string> lines;
    if (Run(args).code != 0) return lines;
    std::istringstream in(Read(dump ? "T.Dmp" : "T.Sql"));
    for (std::string line; std::getline(in, line, '\n');)
      if (dump || line.rfind("insert", 0) == 0) lines.push_back(line);
    return lines;
  }

  void Write(const std::string& name, const DbfBuilder& table) {
    WriteFileBytes(dir_ / name, table.Build());
  }
  std::string Read(const std::string& name) { return ReadFileText(dir_ / name); }
  // The directory a failure line names for a table of the current directory.
  static std::string CurrentDirectory() { return std::filesystem::current_path().string(); }
  TestConsole& console() { return *console_; }

  TempDir dir_;
  std::string old_dir_;
  std::unique_ptr<TestConsole> console_;
};

}  // namespace velmora::testing
