// The program entry: banner, configuration from the command line, then the run loop.
#include <cstdio>

#include "converter/config.h"
#include "converter/run_loop.h"
#include "converter/version.h"
#include "engine/work_areas.h"
#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  using namespace velmora;
  SetProgramArguments(argc, argv);
  // "--help" and "--version" answer on standard output, as plain lines, and convert nothing.
  if (const std::vector<std::string> lines = InformationLines(); !lines.empty()) {
    for (const std::string& line : lines) std::fputs((line + "\n").c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // The script on standard output puts the screen on standard error, before its first line.
  if (ArgumentsSendScriptToStandardOutput()) PutConsoleOnStandardError();
  StartEngine();
  const ProgramEnd end = RunProgram([] {
    Con().ClearScreen();
    Con().SetColor(14);
    Con().Write("velmora " + std::string(kVersion) +
                " - free of charge - velmora@example.org - released 12/2026\r\n\r\n");
    Con().SetColor(7);
    SetDefaults();
    ParseCommandLine();
    return ConvertAll();
  });
  return ExitStatusFor(end.code);
}
