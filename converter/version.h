// The program's version number, from the build: the project version of CMakeLists.txt, which
// the man pages and the packages take too.
#pragma once

#include <string_view>

namespace velmora {

inline constexpr std::string_view kVersion = VELMORA_VERSION;

}  // namespace velmora
