#include "engine/engine_state.h"

#include "platform/runtime.h"

namespace velmora {

EngineErrorProcType EngineErrorProc = DefaultEngineError;
EngineNotifyProcType EngineNotifyProc = IgnoreEngineNotify;
bool ShowDeleted = true;

void DefaultEngineError(int32_t code, int32_t /*op*/) {
  RunError(code, "table engine");
}

void IgnoreEngineNotify(int32_t, int32_t, int32_t) {}

void ResetEngineState() {
  EngineErrorProc = DefaultEngineError;
  EngineNotifyProc = IgnoreEngineNotify;
  ShowDeleted = true;
}

}  // namespace velmora
