// DOS file-name matching, the same on every target: ASCII letters compare without regard to
// case, * matches any run of characters, ? one character, and a final ".*" also matches a name
// without extension (so "*.*" matches every name).
#pragma once

#include <string_view>

namespace velmora {

bool SameNameIgnoringCase(std::string_view a, std::string_view b);
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace velmora
