/*
 * Turns a nonzero code whose low byte is zero into 255, since a parent process sees only that
 * byte: 256 would read as success.
 */
#include "platform/exit_status.h"

namespace velmora {

int ExitStatusFor(int32_t code) {
  if (code != 0 && (code & 0xFF) == 0) return 0xFF;
  return code;
}

}  // namespace velmora
