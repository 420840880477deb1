// The whole conversion of a table and its memo file from the fuzz input, as the program runs it:
// to a script, and to a dump with its loading script, each with deleted records dropped and
// kept, and under the OS/2 profile to a "/CP" code page. Output goes to the in-memory Env, the
// console is a test console without keys. A fatal run-time error is an accepted end; the run
// loop reports a raised error itself. A table is never both reported as failed and as "done!".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/table_files.h"
#include "platform/console.h"
#include "platform/profile.h"
#include "tests/support/run_conversion.h"
#include "tests/support/test_console.h"

using namespace velmora;

namespace {

bool Has(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

void Convert(fuzzing::TableSession& session, const std::vector<std::string>& args) {
  velmora::testing::TestConsole console;
  SetConsole(&console);
  velmora::testing::ConvertInProcess(args);
  session.Restart();
  SetConsole(nullptr);
  // A failure's own line may quote the table's bytes (a damaged field's name): "done!" counts
  // only outside it.
  const std::string text = console.Text();
  bool failed = false;
  bool done = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (Has(line, "Error converting")) {
      failed = true;
    } else if (Has(line, "done!")) {
      done = true;
    }
    start = end + 1;
  }
  FUZZ_CHECK(!(failed && done));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::TableSession session(fuzzing::SplitTableInput(data, size));
  const std::vector<std::vector<std::string>> runs = {
      {"T.DBF"}, {"T.DBF", "/KEEPDEL"}, {"T.DBF", "/DUMP"}, {"T.DBF", "/DUMP", "/KEEPDEL"}};
  for (const auto& args : runs) Convert(session, args);
  SetProfileForTesting(&kOs2Profile);  // translation to a "/CP" code page, pauses
  Convert(session, {"T.DBF", "/CP850"});
  Convert(session, {"T.DBF", "/DUMP", "/CP1252"});
  SetProfileForTesting(nullptr);
  return 0;
}
