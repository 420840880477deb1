// The exit codes of a run that no fatal run-time error ended (that one ends with its error
// number). 9 and 10 are no run-time error number of this program.
#pragma once

#include <cstdint>

namespace velmora {

enum ExitCode : int32_t {
  kExitDone = 0,         // every matched table converted and put in place
  kExitUsage = 1,        // the usage text was shown
  kExitTableFailed = 9,  // a table failed (or a file spec matched nothing); the run went on
  kExitAborted = 10,     // Esc aborted the run
};

}  // namespace velmora
