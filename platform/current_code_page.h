// The code page the system reports as current, asked anew at every call: the keyboard code page
// in the Windows profile; the first code page of the process, or the default country's code
// page when that is 0, in the OS/2 profile.
#pragma once

#include <cstdint>

namespace velmora {

int32_t CurrentCodePage();

}  // namespace velmora
