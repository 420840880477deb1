// The program's run-time: arguments, end-of-run steps and how a run ends.
#include "platform/runtime.h"

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"

namespace velmora {

namespace {

std::vector<std::string>& Arguments() {
  static std::vector<std::string> args;
  return args;
}

struct ExitStep {
  const void* key;  // nullptr: registered by AddExitProc
  std::function<void()> run;
};

std::vector<ExitStep>& ExitSteps() {
  static std::vector<ExitStep> steps;
  return steps;
}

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
  ExitSteps().push_back({nullptr, std::move(step)});
}

void AddExitProcOnce(const void* key, std::function<void()> step) {
  auto& steps = ExitSteps();
  for (const ExitStep& s : steps) {
    if (s.key == key) return;
  }
  steps.push_back({key, std::move(step)});
}

namespace {

int g_programs = 0;               // RunProgram calls under way
std::optional<ProgramEnd> g_end;  // the end of the run under way, once it is complete

// Ends the run: runs the steps left, restores the console, throws `end`.
[[noreturn]] void EndRun(ProgramEnd end) {
  if (g_end) throw *g_end;
  // Each step is taken off the list before it runs, so an end reached inside a step goes on
  // with the steps registered before it, and none runs twice.
  auto& steps = ExitSteps();
  while (!steps.empty()) {
    std::function<void()> step = std::move(steps.back().run);
    steps.pop_back();
    try {
      step();
    } catch (const ProgramEnd&) {
      throw;  // ended inside the step, after the steps left and the console
    } catch (...) {
      // A step that fails must not keep the others from running or the console from being
      // put back: the run is ending anyway.
    }
  }
  Con().Flush();
  Con().Restore();
  if (g_programs > 0) g_end = end;
  throw end;
}

}  // namespace

void Halt(int32_t exit_code) {
  EndRun({exit_code, false, ""});
}

void RunError(int32_t code, const char* place) {
  if (g_end) throw *g_end;
  Console& con = Con();
  if (con.WhereX() != 1) con.Write("\r\n");
  con.Write("Runtime error " + std::to_string(code) + " at " + (place ? place : "?") + "\r\n");
  EndRun({code, true, place ? place : ""});
}

ProgramEnd RunProgram(const std::function<int32_t()>& body) {
  ++g_programs;
  try {
    try {
      Halt(body());
    } catch (const RaisedError& e) {
      RunError(e.code, e.what());
    } catch (const std::bad_alloc&) {
      RunError(reHeapOverflow, "out of memory");
    } catch (const std::exception& e) {
      RunError(reAccessViolation, e.what());
    }
  } catch (ProgramEnd& end) {
    if (--g_programs == 0) g_end.reset();
    return std::move(end);
  }
}

void ResetExitProcsForTesting() {
  ExitSteps().clear();
}

void Raise(int32_t code, const std::string& what) {
  throw RaisedError(code, what);
}

}  // namespace velmora
