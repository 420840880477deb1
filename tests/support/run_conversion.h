// A whole conversion run in this process as the program runs it: the configuration's defaults,
// then each argument as given on the command line, then every table, inside RunProgram, so
// that every way of ending runs the end-of-run steps as in the program. It runs on the Env and
// the console in force, with the engine as the caller started it.
#pragma once

#include <string>
#include <vector>

namespace velmora::testing {

struct RunResult {
  int code = 0;            // what the conversion returned, else the exit code of the end
  bool halted = false;     // ended before the conversion returned, by no run-time error (Esc)
  bool run_error = false;  // ended by a fatal run-time error; Code holds its number
};

RunResult ConvertInProcess(const std::vector<std::string>& args);

}  // namespace velmora::testing
