// TableTest: an EngineTest that writes tables into a fresh directory and opens them as table
// objects, and checks after each test that no table object was left open.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/block_file.h"
#include "engine/dbf_table.h"
#include "platform/runtime.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/table_ptr.h"
#include "tests/support/dbf_builder.h"

namespace velmora::testing {

inline void Put16(Bytes& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

class TableTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    files_before_ = OpenFiles().size();
  }
  void TearDown() override {
    EngineTest::TearDown();
    EXPECT_EQ(OpenFiles().size(), files_before_) << "a table object was left behind";
  }

  std::string Write(const std::string& name, const Bytes& bytes) {
    WriteFileBytes(dir_ / (name + ".DBF"), bytes);
    return dir_ / name;
  }
  TablePtr Open(const std::string& name) {
    TablePtr t(TDbfTable::Create(dir_ / name));
    t->Activate();
    return t;
  }
  TablePtr OpenBytes(const Bytes& bytes) {
    Write("T", bytes);
    return Open("T");
  }
  // How opening ends: the run-time error's code and place; code 0 when the table opens.
  ProgramEnd OpenEnd(const std::string& name) {
    try {
      Open(name);
    } catch (const ProgramEnd& e) {
      return e;
    }
    return {};
  }
  int32_t OpenError(const std::string& name) { return OpenEnd(name).code; }
  void ExpectReports(std::vector<std::pair<int32_t, int32_t>> want) {
    EXPECT_EQ(g_reports, want);
    g_reports.clear();
  }

  TempDir dir_;
  size_t files_before_ = 0;
};

}  // namespace velmora::testing
