// The direct load of a build without MariaDB Connector/C: a run that asks for it is refused, and
// tables are converted one after the other.
#include "converter/direct_load.h"
#include "converter/exit_codes.h"
#include "platform/console.h"
#include "platform/runtime.h"

namespace velmora {

bool DirectLoadBuilt() {
  return false;
}

void PrepareDirectLoad() {
  Con().Write(
      "/direct: this program was built without the direct load; convert to scripts and load "
      "them with the client\r\n");
  Con().Beep();
  Halt(kExitUsage);
}

bool LoadTableDirect(TTableContext&) {
  return false;
}

struct TTableWorkers::State {
  size_t failed = 0;
};

TTableWorkers::TTableWorkers(size_t) : state_(std::make_unique<State>()) {}

TTableWorkers::~TTableWorkers() = default;

void TTableWorkers::Run(const std::string&, const std::function<bool()>& convert) {
  if (!convert()) ++state_->failed;
}

size_t TTableWorkers::Finish() {
  return state_->failed;
}

}  // namespace velmora
