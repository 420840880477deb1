// State shared by every table, set up before any table exists: the procedure that receives every
// failure a table reports, a notification procedure that nothing calls, and the switch that
// decides whether records marked as deleted are visible.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// The engine's own run-time codes.
enum EngineCode : int32_t {
  ecNotATable = 1001,  // the file is no table: unknown version byte, damaged header
  ecRecordBelowOne = 1002,
  ecNoSuchField = 1003,     // typed field request names no field
  ecWrongFieldType = 1004,  // typed request on a field of another type; MemoLoad on a non-memo
  ecBadMemoBlock = 1005,    // a memo block without the memo block mark
  ecUnknownKeyField = 1006,
  ecNoTable = 1008,  // no table selected
};

// The reason given with ecNotATable for a file whose first byte is no version byte: no table at
// all, where the other reasons tell a table's damaged header.
inline constexpr std::string_view kNoVersionReason = "unknown version byte";

using EngineErrorProcType = void (*)(int32_t code, int32_t op);
using EngineNotifyProcType = void (*)(int32_t a, int32_t b, int32_t c);

// Receives every failure that a table reports through its Error.
extern EngineErrorProcType EngineErrorProc;
// Receives what a table's Notify passes on.
extern EngineNotifyProcType EngineNotifyProc;
// Deleted records are visible. One switch for all tables, open now or later.
extern bool ShowDeleted;

// Ends the run with run-time error `code`, reported at the place that `op` and the reporting table
// make (error_place.h); the end-of-run steps still run.
void DefaultEngineError(int32_t code, int32_t op);
void IgnoreEngineNotify(int32_t a, int32_t b, int32_t c);

// Installs the defaults: DefaultEngineError, IgnoreEngineNotify, ShowDeleted true.
void ResetEngineState();

}  // namespace velmora
