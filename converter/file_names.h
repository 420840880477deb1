// Splitting file names into directory, name and extension. A directory part ends at the last
// character for which the platform's IsDirSeparator holds ("\" and ":", and "/" on POSIX); an
// extension runs from the last "." behind it to the end.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Index of the character behind the directory part (0 when there is none).
size_t NameStart(std::string_view path);

// Length of the extension of a path, its "." included; 0 without one.
size_t ExtensionLength(std::string_view path);

// The search pattern of a file spec: its extension replaced by ".dbf", or ".dbf" appended.
std::string SearchPattern(std::string_view spec);

// The directory part of a pattern, with a closing separator removed when the text is longer
// than 3 characters (X:\ANY\ becomes X:\ANY; X:\ and ..\ stay).
std::string DirectoryText(std::string_view pattern);

}  // namespace velmora
