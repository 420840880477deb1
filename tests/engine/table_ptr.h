// What the table tests share: a table that is destroyed with Done when it goes out of scope, and
// an error procedure that records every failure a table reports instead of ending the run.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/dbf_table.h"

namespace velmora::testing {

struct TableDone {
  void operator()(TDbfTable* t) const { t->Done(); }
};
using TablePtr = std::unique_ptr<TDbfTable, TableDone>;

// (Code, Op) of every failure reported through RecordingErrorProc, in order.
using Report = std::pair<int32_t, int32_t>;
inline std::vector<Report> g_reports;
inline void RecordingErrorProc(int32_t code, int32_t op) {
  g_reports.emplace_back(code, op);
}

}  // namespace velmora::testing
