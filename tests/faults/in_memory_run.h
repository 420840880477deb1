// Runs a whole conversion in this process over a given Env, as the program runs it with the
// given arguments (RunProgram: every end runs the end-of-run steps), console output collected.
// Afterwards the default Env and console are back in force.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace velmora::testing {

struct InMemoryRun {
  std::string console;     // the plain-line console output
  bool run_error = false;  // ended by a fatal run-time error
  bool halted = false;     // ended before ConvertAll returned, not by a run-time error (Esc)
  int code = 0;            // the run-time error number or the exit code (of ConvertAll too)
};

InMemoryRun RunConversion(Env* env, const std::vector<std::string>& args,
                          const std::string& keys = "");

// The console line that shows the progress of output Name (e.g. "A.Sql"), or "".
std::string ProgressLine(const std::string& console, std::string_view name);

// Whether the console reports table Name as failed ("Error converting Name: reason").
bool ReportedFailed(const std::string& console, std::string_view name);

}  // namespace velmora::testing
