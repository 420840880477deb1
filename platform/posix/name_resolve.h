// File names on a case-sensitive file system, found the DOS way without losing the exact ones:
// only "/" separates ("\" and ":" are ordinary characters of a name). A name is taken as written
// when it exists; otherwise it resolves component by component: a component that exists as
// written is taken, else the entry of its directory that matches without regard to ASCII case
// and agrees with the written component in the longest run of leading characters, letter case
// included (the first in sorted order among equals). So "cust.DBF", which the engine makes of
// the table name "cust", finds cust.dbf before CUST.DBF, and "cust.DBT" finds cust.dbt before
// CUST.DBT. Wildcards: platform/wildcard.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The name of the existing file that `name` stands for; components that match nothing stay as
// written (so a new file is created under the name given).
std::string ResolveName(std::string_view name);

// `name` with its directory part resolved and its last component as written: the name of a file
// to be made (an output is never written under another file's name).
std::string ResolveDirectoryOf(std::string_view name);

// Of `candidates` (names that match `name` without regard to case), the one `name` resolves to:
// `name` itself when it is one, else the best as above; "" when there is none.
std::string BestMatch(std::string_view name, const std::vector<std::string>& candidates);

// For a name that was not found (ENOENT): reFileNotFound when its directory exists, else
// rePathNotFound, as DOS tells the two apart.
int NotFoundResult(const std::string& path);

}  // namespace velmora
