/*
 * Makes the Windows profile the built one for programs linking it.
 */
#include "platform/profile.h"

namespace velmora {
const Profile& BuiltProfile() {
  return kWindowsProfile;
}
}  // namespace velmora
