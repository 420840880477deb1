// The program's run-time: arguments, end-of-run steps, Halt and the run-error handlers.
#include "platform/runtime.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/exit_status.h"

namespace velmora {

namespace {

std::vector<std::string>& Arguments() {
  static std::vector<std::string> args;
  return args;
}

std::vector<std::function<void()>>& ExitSteps() {
  static std::vector<std::function<void()>> steps;
  return steps;
}

RunErrorHandler g_handler = nullptr;
bool g_halt_captured = false;

}  // namespace

void SetProgramArguments(int argc, char** argv) {
  auto& args = Arguments();
  args.clear();
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
}

int ParamCount() {
  int n = static_cast<int>(Arguments().size());
  return n > 0 ? n - 1 : 0;
}

std::string ParamStr(int i) {
  if (i < 1 || i > ParamCount()) return "";
  return Arguments()[i];
}

void AddExitProc(std::function<void()> step) {
  ExitSteps().push_back(std::move(step));
}

void Halt(int32_t exit_code) {
  // Each step is taken off the list before it runs, so a Halt from inside a step goes on with
  // the steps registered before it and none runs twice.
  auto& steps = ExitSteps();
  while (!steps.empty()) {
    std::function<void()> step = std::move(steps.back());
    steps.pop_back();
    if (g_halt_captured) {
      step();
      continue;
    }
    // A step that fails must not keep the others from running or the console from being put
    // back: the process is ending anyway.
    try {
      step();
    } catch (...) {
    }
  }
  Con().Flush();
  Con().Restore();
  if (g_halt_captured) throw HaltExit(exit_code);
  std::exit(ExitStatusFor(exit_code));
}

void DefaultRunErrorHandler(int32_t code, const char* place) {
  Console& con = Con();
  if (con.WhereX() != 1) con.Write("\r\n");
  con.Write("Runtime error " + std::to_string(code) + " at " + (place ? place : "?") + "\r\n");
  Halt(code);
}

void RunError(int32_t code, const char* place) {
  if (g_handler) g_handler(code, place);
  // A handler that returns breaks its promise; the run still ends.
  DefaultRunErrorHandler(code, place);
}

void SetRunErrorHandler(RunErrorHandler handler) {
  g_handler = handler;
}

void ThrowingRunErrorHandler(int32_t code, const char* place) {
  throw RunErrorExit(code, place ? place : "");
}

void SetHaltCapturedForTesting(bool captured) {
  g_halt_captured = captured;
}

void ResetExitProcsForTesting() {
  ExitSteps().clear();
}

void Raise(int32_t code, const std::string& what) {
  throw RaisedError(code, what);
}

}  // namespace velmora
