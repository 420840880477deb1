/*
 * Returns the given code unchanged, without clamping or remapping it.
 */
#include "platform/exit_status.h"

namespace velmora {

int ExitStatusFor(int32_t code) {
  return code;
}

}  // namespace velmora
