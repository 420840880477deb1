// The fixtures of the engine tests. EngineTest: the engine's settings as the program starts
// with them (error procedure, notify hook and deleted switch, the date settings, the block-file
// registry) and no failures recorded in g_reports; the settings put back after the test.
// RecordingEngineTest: the same, and every failure a table reports is recorded in g_reports
// instead of ending the run. AreasTest: the engine started as the program starts it (empty work
// areas, area 1 current), every table closed after the test. ScriptTablesTest: an AreasTest on
// the tables that a Python script of tests/engine writes into a fresh directory, skipped when
// the script's modules are missing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "engine/block_file.h"
#include "engine/dates.h"
#include "engine/engine_state.h"
#include "engine/work_areas.h"
#include "tests/engine/table_readback.h"
#include "tests/support/dbf_builder.h"

namespace velmora::testing {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    ResetDateSettings();
    StartBlockFiles();
    g_reports.clear();
  }
  void TearDown() override { ResetEngineState(); }
};

class RecordingEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EngineErrorProc = RecordingErrorProc;
  }
};

class AreasTest : public ::testing::Test {
 protected:
  void SetUp() override { StartEngine(); }
  void TearDown() override {
    CloseAllAreas();
    ResetEngineState();
  }
};

class ScriptTablesTest : public AreasTest {
 protected:
  // Script: the file name in tests/engine; Modules: what it imports, as "dbf, dbfread".
  ScriptTablesTest(std::string script, std::string modules)
      : script_(std::move(script)), modules_(std::move(modules)) {}
  void SetUp() override {
    if (!HavePythonModule(modules_.c_str()))
      GTEST_SKIP() << "python3 cannot import " << modules_ << " (python3-dbf, python3-dbfread)";
    const std::string cmd =
        "/usr/bin/python3 " VELMORA_SOURCE_DIR "/tests/engine/" + script_ + " " + dir_.path();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    AreasTest::SetUp();
  }

  TempDir dir_;

 private:
  std::string script_;
  std::string modules_;
};

}  // namespace velmora::testing
