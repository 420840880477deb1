/*
 * Holds the two procedure pointers and the switch that tables share; the default error procedure
 * joins a failure's numbers and the reporting table's file into one text and passes it to
 * RunError.
 */
#include "engine/engine_state.h"

#include <string>

#include "engine/error_place.h"
#include "platform/runtime.h"

namespace velmora {

EngineErrorProcType EngineErrorProc = DefaultEngineError;
EngineNotifyProcType EngineNotifyProc = IgnoreEngineNotify;
bool ShowDeleted = true;

void DefaultEngineError(int32_t code, int32_t op) {
  const std::string place = ErrorPlace(code, op, ReportingTableFile());
  RunError(code, place.c_str());
}

void IgnoreEngineNotify(int32_t, int32_t, int32_t) {}

void ResetEngineState() {
  EngineErrorProc = DefaultEngineError;
  EngineNotifyProc = IgnoreEngineNotify;
  ShowDeleted = true;
}

}  // namespace velmora
