// ParseCommandLine over program arguments from the fuzz input (split at NUL bytes); "/?" and
// "/H" end the run in ShowUsage (ProgramEnd, code 1). Whatever the arguments, the configuration
// stays within its value ranges.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/config.h"
#include "fuzz/support/fuzz_check.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "tests/support/test_console.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"velmora"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  velmora::testing::TestConsole console;
  SetConsole(&console);
  SetProgramArguments(static_cast<int>(args.size()), argv.data());
  SetDefaults();
  bool usage = false;
  try {
    ParseCommandLine();
  } catch (const ProgramEnd& e) {
    FUZZ_CHECK(e.code == 1);
    usage = true;
  }
  ResetExitProcsForTesting();
  const TConfig& config = Config();
  FUZZ_CHECK(config.LockMode == ' ' || config.LockMode == 'R' || config.LockMode == 'W');
  FUZZ_CHECK(config.AddId <= 1 && config.AddDrop <= 1 && config.NotNull <= 1);
  FUZZ_CHECK(config.KeepDeleted <= 1 && config.Dump <= 1);
  FUZZ_CHECK(usage || console.Text().empty());
  SetProgramArguments(0, nullptr);
  SetConsole(nullptr);
  return 0;
}
