// File names on a case-sensitive file system, the DOS way: "\" separates directories as "/"
// does, a name that does not exist as written resolves component by component to the entry of
// its directory that matches without regard to ASCII case (the first in sorted order when
// several do and none matches exactly). Wildcards: platform/wildcard.h.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Name with "\" turned into "/".
std::string NativeSeparators(std::string_view name);

// The name of the existing file that Name stands for; components that match nothing stay as
// written (so a new file is created under the name given).
std::string ResolveName(std::string_view name);

// For a name that was not found (ENOENT): reFileNotFound when its directory exists, else
// rePathNotFound, as DOS tells the two apart.
int NotFoundResult(const std::string& path);

}  // namespace velmora
