/*
 * Defines both profiles and chooses the one in force: an override, while set, wins over the linked
 * profile.
 */
#include "platform/profile.h"

namespace velmora {

const Profile kWindowsProfile = {
    .name = "windows",
    .process_code_page = false,
    .translate_per_char = false,
    .usage_names_code_page = false,
    .pause_every_hundred = false,
    .lock_wait_ms = 0,
};

const Profile kOs2Profile = {
    .name = "os2",
    .process_code_page = true,
    .translate_per_char = true,
    .usage_names_code_page = true,
    .pause_every_hundred = true,
    .lock_wait_ms = 1000,
};

namespace {
// Not owned: the profile passed in must outlive its use as the override.
const Profile* g_override = nullptr;
}

const Profile& ActiveProfile() {
  return g_override ? *g_override : BuiltProfile();
}

void SetProfileForTesting(const Profile* profile) {
  g_override = profile;
}

}  // namespace velmora
