#include "tests/faults/in_memory_run.h"

#include "converter/config.h"
#include "converter/run_loop.h"
#include "engine/work_areas.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "tests/support/test_console.h"

namespace velmora::testing {

InMemoryRun RunConversion(Env* env, const std::vector<std::string>& args, const std::string& keys) {
  SetEnv(env);
  SetRunErrorHandler(ThrowingRunErrorHandler);
  SetHaltCapturedForTesting(true);
  ResetExitProcsForTesting();
  StartEngine();
  TestConsole console(keys);
  SetConsole(&console);
  SetDefaults();
  for (const std::string& a : args) ApplyArgument(a);
  InMemoryRun run;
  try {
    run.code = ConvertAll();
  } catch (const RunErrorExit& e) {
    run.run_error = true;
    run.code = e.code;
  } catch (const HaltExit& e) {
    run.halted = true;
    run.code = e.code;
  }
  try {
    CloseAllAreas();  // as the end-of-run step would; a failed close is a run-time error too
  } catch (const RunErrorExit& e) {
    run.run_error = true;
    run.code = e.code;
  }
  run.console = console.Text();
  SetConsole(nullptr);
  SetRunErrorHandler(nullptr);
  SetHaltCapturedForTesting(false);
  SetEnv(nullptr);
  return run;
}

std::string ProgressLine(const std::string& console, std::string_view name) {
  size_t start = 0;
  while (start < console.size()) {
    size_t end = console.find('\n', start);
    if (end == std::string::npos) end = console.size();
    const std::string line = console.substr(start, end - start);
    if (line.rfind(std::string(name), 0) == 0) return line;
    start = end + 1;
  }
  return "";
}

bool ReportedFailed(const std::string& console, std::string_view name) {
  return console.find("Error converting " + std::string(name) + ": ") != std::string::npos;
}

}  // namespace velmora::testing
