// The mark a POSIX run puts into the names of its temporary files, so that a later run can tell
// which of them were left by runs that have ended (killed by SIGKILL, a crash, a power cut). The
// mark is "MACHINE-PID": MACHINE is 16 hexadecimal digits that stand for the host name, the boot
// (the kernel's boot id) and the process-id namespace, PID the process id in hexadecimal. A process
// id tells whether a run is still going only among the processes of one namespace of one host since
// its boot, and hosts that share a directory may have the same name (a cloned machine) but never
// the same boot id; so a temporary is taken for an ended run's only when its MACHINE digits are
// this process's and no process of its PID runs. A run whose process id has been taken again
// since keeps its files until that process ends too.
#pragma once

#include <string>

namespace velmora {

// The mark of this process.
std::string RunMark();

// Removes the temporary files for `beside` (the names `TemporaryName(beside, mark, serial)` in its
// directory) whose mark has this machine's digits and the id of a process that no longer runs.
// Nothing is removed where the boot id or the namespace cannot be read. A directory is read once
// a process: what ended runs left there is remembered until an output of this run claims it, and
// its process is looked for again then.
void RemoveEndedRunTemporaries(const std::string& beside);

}  // namespace velmora
