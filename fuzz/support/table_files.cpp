/*
 * Cuts one fuzz input into two parts and starts the engine over them as in-memory files. The parts
 * are views into the input, which must outlive them.
 */
#include "fuzz/support/table_files.h"

#include <string>

#include "engine/work_areas.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/runtime.h"

namespace velmora::fuzzing {

TableFiles SplitTableInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  if (size < 4) return {std::string_view(bytes, size), {}};
  const uint32_t claimed = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                           static_cast<uint32_t>(data[2]) << 16 |
                           static_cast<uint32_t>(data[3]) << 24;
  const size_t rest = size - 4;
  // The + 1 lets the table take every byte: with 10 left, a claimed 10 gives 10 and no memo, while
  // 11 wraps to 0.
  const size_t dbf_length = rest == 0 ? 0 : claimed % (rest + 1);
  return {std::string_view(bytes + 4, dbf_length),
          std::string_view(bytes + 4 + dbf_length, rest - dbf_length)};
}

TableSession::TableSession(const TableFiles& files) {
  env_.AddFile("/T.DBF", files.dbf);
  if (!files.dbt.empty()) {
    env_.AddFile("/T.DBT", files.dbt);
    env_.AddFile("/T.FPT", files.dbt);
  }
  SetEnv(&env_);
  Restart();
}

void TableSession::Restart() {
  StartEngine();
}

TableSession::~TableSession() {
  // Tables must close first, while env_ is still the Env in force.
  CloseAllAreas();
  SetEnv(nullptr);
  SetConsole(nullptr);
}

}  // namespace velmora::fuzzing
