// The program's run-time: arguments, end-of-run steps, the fatal run-time error and the errors
// that are raised to the nearest handler.
//
// Every way of ending goes through Halt, which runs the registered end-of-run steps, the last
// registered first, restores the console and ends the process. A fatal run-time error goes
// through the run-error handler; the default one writes "Runtime error N at PLACE" on the console
// and halts with N as the exit code. Tests and fuzzers install a handler that throws RunErrorExit
// instead, so that no process ends.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace velmora {

// Run-time error numbers used across the system.
enum RunErrorCode : int32_t {
  reInvalidFunction = 1,  // a service the file system does not offer (region locks)
  reFileNotFound = 2,
  rePathNotFound = 3,
  reTooManyFiles = 4,
  reAccessDenied = 5,
  reInvalidHandle = 6,
  reNotEnoughMemory = 8,
  reInvalidAccess = 12,
  reNoMoreFiles = 18,
  reSharingViolation = 32,
  reLockViolation = 33,
  reDiskFull = 39,
  reFileExists = 80,
  reInvalidParameter = 87,
  reDiskReadError = 100,
  reDiskWriteError = 101,
  reFileNotOpen = 103,
  reRangeCheck = 201,
  reHeapOverflow = 203,
  reInvalidPointer = 204,
  reListIndex = 213,
  reListOverflow = 214,  // a list that cannot grow any further
  reIntOverflow = 215,
  reAccessViolation = 216,
};

// Program arguments, as the platform split them. Set once by the program entry.
void SetProgramArguments(int argc, char** argv);
int ParamCount();
std::string ParamStr(int i);  // 1-based; "" outside 1..ParamCount()

// Registers a step to run once when the program ends, in every way it can end.
void AddExitProc(std::function<void()> step);

// Runs the end-of-run steps (last registered first), restores the console and ends the process
// with the exit code. Steps run at most once even if Halt is reached again from inside a step.
[[noreturn]] void Halt(int32_t exit_code);

// A fatal run-time error: hands Code and Place to the run-error handler, which does not return.
[[noreturn]] void RunError(int32_t code, const char* place);

using RunErrorHandler = void (*)(int32_t code, const char* place);
// The default handler: writes the report line and halts with Code.
[[noreturn]] void DefaultRunErrorHandler(int32_t code, const char* place);
// nullptr restores the default. A replacement must not return (throw or halt).
void SetRunErrorHandler(RunErrorHandler handler);

// Thrown by the testing run-error handler below: a fatal run-time error caught instead of ending
// the process.
struct RunErrorExit : std::runtime_error {
  RunErrorExit(int32_t c, std::string p)
      : std::runtime_error("Runtime error " + std::to_string(c)), code(c), place(std::move(p)) {}
  int32_t code;
  std::string place;
};
[[noreturn]] void ThrowingRunErrorHandler(int32_t code, const char* place);

// Thrown by Halt while halting is captured (tests and fuzzers): the end-of-run steps have run.
struct HaltExit : std::runtime_error {
  explicit HaltExit(int32_t c) : std::runtime_error("halt " + std::to_string(c)), code(c) {}
  int32_t code;
};
// While captured, Halt runs the steps and throws HaltExit instead of ending the process.
void SetHaltCapturedForTesting(bool captured);
// Forgets every end-of-run step and re-arms them (tests that start the engine again).
void ResetExitProcsForTesting();

// A raised error: ends the current operation and travels to the nearest handler (the run loop
// reports the table as failed). Code is a run-time error number.
struct RaisedError : std::runtime_error {
  RaisedError(int32_t c, const std::string& what) : std::runtime_error(what), code(c) {}
  int32_t code;
};
[[noreturn]] void Raise(int32_t code, const std::string& what);

}  // namespace velmora
