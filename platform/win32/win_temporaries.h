// The temporary files of the Windows program that Ctrl+C, Ctrl+Break or closing the console
// window must not leave behind: WinEnv holds each temporary it creates until it is renamed or
// deleted, and the console control handler deletes every file still held before the process
// ends. The files are opened with FILE_SHARE_DELETE, so that they can go while open.
#pragma once

#include <string>

namespace velmora::win32 {

// Holds the file Name (as created; the handler runs in the process's current directory, which
// does not change while a temporary is held). Installs the handler on first use.
void HoldTemporary(const std::string& name);
// Stops holding Name, if it is held.
void ReleaseTemporary(const std::string& name);

}  // namespace velmora::win32
