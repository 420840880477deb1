// The temporary files of the Windows program that Ctrl+C, Ctrl+Break or closing the console
// window must not leave behind. WinEnv holds each temporary it creates, that is, keeps its name
// on a list here, until it is renamed or deleted, and the console control handler deletes every
// file still on the list before the process ends. The files are opened with FILE_SHARE_DELETE, so
// that they can be deleted while open.
#pragma once

#include <string>

namespace velmora::win32 {

// Puts the file `name` on the list (as created; the handler runs in the process's current
// directory, which does not change while a temporary is on the list). Installs the handler on
// first use.
void HoldTemporary(const std::string& name);
// Takes `name` off the list, if it is there.
void ReleaseTemporary(const std::string& name);

}  // namespace velmora::win32
