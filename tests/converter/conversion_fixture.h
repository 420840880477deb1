// A fixture for whole conversions: a fresh temporary directory made current, the engine started,
// halts and fatal run-time errors caught as exceptions, and a capturing console.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "converter/config.h"
#include "converter/run_loop.h"
#include "engine/work_areas.h"
#include "platform/profile.h"
#include "platform/runtime.h"
#include "tests/converter/capture_console.h"
#include "tests/support/dbf_builder.h"

namespace velmora::testing {

// What a run ended with: 0 when ConvertAll returned, else the halt or run-time error code.
struct RunResult {
  int code = 0;
  bool halted = false;
};

class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_dir_ = buf;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    SetHaltCapturedForTesting(true);
    SetRunErrorHandler(ThrowingRunErrorHandler);
    ResetExitProcsForTesting();
    StartEngine();
    SetDefaults();
  }
  void TearDown() override {
    CloseAllAreas();
    console_.reset();
    SetProfileForTesting(nullptr);
    SetRunErrorHandler(nullptr);
    SetHaltCapturedForTesting(false);
    ASSERT_EQ(chdir(old_dir_.c_str()), 0);
  }

  // Converts with the command-line arguments Args (file specs and options).
  RunResult Run(const std::vector<std::string>& args, const std::string& keys = "") {
    console_.reset();  // the old console lets go of the console slot first
    return Run(std::make_unique<CaptureConsole>(keys), args);
  }
  // The same on a console of the test's own.
  RunResult Run(std::unique_ptr<CaptureConsole> console, const std::vector<std::string>& args) {
    console_ = std::move(console);  // an old console lets go of the console slot here
    SetConsole(console_.get());
    SetDefaults();
    for (const std::string& a : args) ApplyArgument(a);
    RunResult result;
    try {
      ConvertAll();
    } catch (const HaltExit& e) {
      result = {e.code, true};
    } catch (const RunErrorExit& e) {
      result = {e.code, true};
    }
    return result;
  }

  void Write(const std::string& name, const DbfBuilder& table) {
    WriteFileBytes(dir_ / name, table.Build());
  }
  std::string Read(const std::string& name) { return ReadFileText(dir_ / name); }
  CaptureConsole& console() { return *console_; }

  TempDir dir_;
  std::string old_dir_;
  std::unique_ptr<CaptureConsole> console_;
};

}  // namespace velmora::testing
