/*
 * Installs the given Env and a test console for one conversion, then answers questions about the
 * collected text by plain string search.
 */
#include "tests/faults/in_memory_run.h"

#include "engine/work_areas.h"
#include "platform/console.h"
#include "tests/support/run_conversion.h"
#include "tests/support/test_console.h"

namespace velmora::testing {

InMemoryRun RunConversion(Env* env, const std::vector<std::string>& args, const std::string& keys) {
  SetEnv(env);
  StartEngine();
  TestConsole console(keys);
  SetConsole(&console);
  const RunResult result = ConvertInProcess(args);
  const InMemoryRun run{result, console.Text()};
  // The console is a local, so its pointer is withdrawn before the return destroys it; the text is
  // already held in run.
  SetConsole(nullptr);
  SetEnv(nullptr);
  return run;
}

std::string ProgressLine(const std::string& console, std::string_view name) {
  size_t start = 0;
  while (start < console.size()) {
    size_t end = console.find('\n', start);
    if (end == std::string::npos) end = console.size();
    const std::string line = console.substr(start, end - start);
    // The first line starting with the name wins. Splitting at \n leaves a \r at the end of the
    // returned line.
    if (line.rfind(std::string(name), 0) == 0) return line;
    start = end + 1;
  }
  return "";
}

bool ReportedFailed(const std::string& console, std::string_view name) {
  // The colon closes the name, so A does not match "Error converting AB: ".
  return console.find("Error converting " + std::string(name) + ": ") != std::string::npos;
}

}  // namespace velmora::testing
