// A table and its memo file made from one fuzz input, in a fresh in-memory Env.
//
// Input layout: the first 4 bytes (little endian) give the length of the table part, taken
// modulo the bytes that follow; the table part comes next and the rest is the memo file. An
// input shorter than 4 bytes is all table. The table lies at /T.DBF and the memo file, when it
// has any bytes, at /T.DBT and at /T.FPT; the version byte of the table decides which the engine
// reads and how.
//
// A TableSession installs, for its lifetime, that Env and starts the engine; its end closes
// every table and puts the default Env and console back, so that one input leaves nothing
// behind for the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/support/mem_env.h"

namespace velmora::fuzzing {

struct TableFiles {
  std::string_view dbf;
  std::string_view dbt;
};

TableFiles SplitTableInput(const uint8_t* data, size_t size);

class TableSession {
 public:
  explicit TableSession(const TableFiles& files);
  ~TableSession();
  TableSession(const TableSession&) = delete;
  TableSession& operator=(const TableSession&) = delete;

  velmora::testing::MemEnv& env() { return env_; }
  // Starts the engine again after the end of a run has run the end-of-run steps.
  void Restart();

 private:
  velmora::testing::MemEnv env_;
};

}  // namespace velmora::fuzzing
