/*
 * Resets the configuration, applies the arguments in order and converts, using a flag to tell a
 * conversion that returned from one that was ended early.
 */
#include "tests/support/run_conversion.h"

#include <cstdint>

#include "converter/config.h"
#include "converter/run_loop.h"
#include "platform/runtime.h"

namespace velmora::testing {

RunResult ConvertInProcess(const std::vector<std::string>& args) {
  SetDefaults();
  for (const std::string& a : args) ApplyArgument(a);
  bool returned = false;
  const ProgramEnd end = RunProgram([&] {
    const int32_t code = ConvertAll();
    // Reached only when ConvertAll returns; otherwise the flag stays false and a non-fatal end
    // counts as halted.
    returned = true;
    return code;
  });
  return {end.code, !end.fatal && !returned, end.fatal};
}

}  // namespace velmora::testing
