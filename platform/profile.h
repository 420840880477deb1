// The build profile: the few behaviours in which the Windows and the OS/2 program differ.
// Each program links exactly one profile (profile_windows.cpp or profile_os2.cpp); the converter
// and the engine ask ActiveProfile() and carry no conditional compilation of their own.
#pragma once

#include <cstdint>

namespace velmora {

struct Profile {
  const char* name;  // "windows" or "os2"
  // Default code page: true takes the process code page (or the default country's), false the
  // keyboard code page.
  bool process_code_page;
  // Value conversion: true translates character by character from the process code page to the
  // "/CP" code page; false converts every value from the OEM to the ANSI code page.
  bool translate_per_char;
  // The usage text names the "/cpXXXX" option.
  bool usage_names_code_page;
  // Pause 32 ms after every record whose number is a multiple of 100.
  bool pause_every_hundred;
  // How long a byte-range lock request waits for a conflicting lock, in milliseconds.
  uint32_t lock_wait_ms;
};

extern const Profile kWindowsProfile;
extern const Profile kOs2Profile;

// The profile in force: the one linked into the program, unless a test replaced it.
const Profile& ActiveProfile();

// The profile linked into this program.
const Profile& BuiltProfile();

// Tests run both profiles in one binary; nullptr returns to the built profile.
void SetProfileForTesting(const Profile* profile);

}  // namespace velmora
