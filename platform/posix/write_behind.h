// The writes that PosixEnv lets go on behind the caller: one thread of the process makes them
// one at a time, with pwrite as WriteAt does, while the caller goes on. The thread starts with
// the first write (again in a child process made by fork) and is stopped, after the write under
// way, when the program ends. Signals are blocked in that thread.
#pragma once

#include <cstdint>

#include "platform/env.h"

namespace velmora {

// Starts writing Count bytes of Buf at Offset of Handle with Write (PosixEnv::WriteAt); the
// previous write must have been waited for.
void StartWriteBehind(Env& env, FileHandle handle, uint64_t offset, const void* buf,
                      uint32_t count);
// Waits for the write under way, if any, and gives its result (0 and 0 bytes without one).
int WaitWriteBehind(uint32_t* put);

}  // namespace velmora
