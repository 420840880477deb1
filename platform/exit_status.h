// The process exit status that carries a program exit code on this target.
#pragma once

#include <cstdint>

namespace velmora {

// POSIX: a parent sees only the low 8 bits, so a nonzero code with none of them set becomes
// 255 rather than arrive as success. Windows keeps all 32 bits.
int ExitStatusFor(int32_t code);

}  // namespace velmora
