// The program's run-time: arguments, end-of-run steps, the fatal run-time error and the errors
// that are raised to the nearest handler.
//
// How a run ends, in the program and in tests alike: every way of ending goes through Halt or
// RunError, which run the registered end-of-run steps (the last registered first) and restore
// the console right where the end was reached, and then throw ProgramEnd. RunProgram, around
// the program's whole work, catches it and returns it; the program entry hands its code to the
// system, a test looks at it. So a test that runs the program's work through RunProgram sees
// what the program leaves behind. ProgramEnd derives from no standard exception, so that no
// handler of raised errors or faults takes it on the way up.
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
// The same, unless the step registered under Key has not run yet: a unit started again
// registers its step once.
void AddExitProcOnce(const void* key, std::function<void()> step);
// Forgets every end-of-run step (tests of single operations that go on after a fatal error).
void ResetExitProcsForTesting();

// The end of a run, thrown by Halt and RunError once the end-of-run steps have run.
struct ProgramEnd {
  int32_t code = 0;    // the exit code; after a fatal run-time error its number
  bool fatal = false;  // ended by a fatal run-time error, whose report the console shows
  std::string place;   // where the fatal run-time error happened
};

// Runs the end-of-run steps, restores the console and ends the run with the exit code. Steps
// run at most once; a Halt or fatal run-time error inside a step ends the run there, after the
// steps still left.
[[noreturn]] void Halt(int32_t exit_code);

// A fatal run-time error: writes "Runtime error CODE at PLACE" on a line of its own and ends
// the run as Halt does, with `code` as the exit code.
[[noreturn]] void RunError(int32_t code, const char* place);

// Runs Body, the program's work, and hands what it returns to Halt; returns how the run ended.
// A raised error or fault that no handler took becomes a fatal run-time error: a raised error
// with its code and text, running out of memory 203, any other 216. Once the run has ended, what
// runs on the way up (the clean-up of a handler) cannot end it again: a later Halt or RunError
// writes nothing and throws the same ProgramEnd.
ProgramEnd RunProgram(const std::function<int32_t()>& body);

// A raised error: ends the current operation and travels to the nearest handler (the run loop
// reports the table as failed). `code` is a run-time error number.
struct RaisedError : std::runtime_error {
  RaisedError(int32_t c, const std::string& what) : std::runtime_error(what), code(c) {}
  int32_t code;
};
[[noreturn]] void Raise(int32_t code, const std::string& what);

}  // namespace velmora
