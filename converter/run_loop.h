// The run loop: turns the file spec (or, where the shell expanded the wildcards, every file spec)
// into the list of matching table files and converts them one after the other in work area 1.
//
// A failure raised while one table is converted is reported with the lines "Directory: DIR" (the
// table's directory in full) and "Error converting NAME: REASON", and the run goes on; a failure
// the engine reports ends the run.
// When no file matched at all, the usage text ends the program with exit code 1.
#pragma once

#include <string>

namespace velmora {

// Returns the exit code of the run: kExitDone when every table was converted and put in place,
// kExitTableFailed when a table failed or a file spec matched nothing (exit_codes.h).
int ConvertAll();

// A file name without the extension of its full path (as the platform expands it).
std::string StripExtension(const std::string& name);

}  // namespace velmora
