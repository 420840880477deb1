/*
 * Makes the OS/2 profile the built one for programs linking it.
 */
#include "platform/profile.h"

namespace velmora {
const Profile& BuiltProfile() {
  return kOs2Profile;
}
}  // namespace velmora
