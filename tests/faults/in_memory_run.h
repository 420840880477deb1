// Runs a whole conversion in this process over a given Env with the engine started afresh and a
// test console (ConvertInProcess), the console output collected. Afterwards the default Env and
// console are back in force.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "tests/support/run_conversion.h"

namespace velmora::testing {

struct InMemoryRun : RunResult {
  std::string console;  // the plain-line console output
};

InMemoryRun RunConversion(Env* env, const std::vector<std::string>& args,
                          const std::string& keys = "");

// The console line that shows the progress of output Name (e.g. "A.Sql"), or "".
std::string ProgressLine(const std::string& console, std::string_view name);

// Whether the console reports table Name as failed ("Error converting Name: reason").
bool ReportedFailed(const std::string& console, std::string_view name);

}  // namespace velmora::testing
