// How the platform's command line and file names differ from the DOS conventions that the converter
// follows. On Windows and OS/2 only "\" and ":" separate a directory and every argument that begins
// with "/" is an option; on POSIX only "/" separates (a "\" typed in an argument becomes one), an
// argument that is a path is no option, the shell has already expanded the wildcards, "--help" and
// "--version" are understood, and names bound for the server keep the case they were typed in.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Whether `c` ends a directory part of a file name ("\" and ":" on Windows and OS/2, "/" alone on
// POSIX, where "\" and ":" are ordinary characters of a name).
bool IsDirSeparator(char c);
// A file name pattern as typed, with the separators of the DOS convention as the platform's own:
// on POSIX a "\" typed in an argument becomes "/"; elsewhere the text is returned unchanged.
std::string TypedPath(std::string_view spec);
// Whether an argument that begins with "/" is a path rather than an option.
bool ArgumentIsPath(std::string_view arg);
// Whether every non-option argument is a file spec of its own (the shell expanded the wildcards)
// rather than the last one replacing the others.
bool EveryArgumentIsASpec();
// Whether "--help", "-h", "--version" and "-V" ask for the usage text or the version.
bool UnderstandsDashOptions();
// Whether a database name given on the command line keeps the letter case it was typed in
// (the server's names are case sensitive) rather than being upper-cased with the rest.
bool DatabaseNameKeepsCase();
// Whether the file system's names are normally UTF-8 (POSIX) rather than text in the ANSI code
// page, as the Windows calls deliver them.
bool FileNamesAreUtf8();

}  // namespace velmora
