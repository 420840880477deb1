// Escaping and code-page conversion of free-text values, so that a value can stand between
// single quotes in a statement and inside a field of a dump file.
//
// NUL, LF, CR, SUB (26), '"', '\'' and '\\' become a backslash and a letter or the character
// itself; every other byte, TAB among them, passes unchanged. Then the profile's code-page step:
// Windows converts the whole result from the OEM to the ANSI code page; OS/2 translates every
// character that was not escaped from the current code page to Config().CodePage when the two
// differ. Never fails; the result is allocated once, at its final length.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

std::string EscapeValue(std::string_view text);

// The escaping step alone, without any code-page step (for texts that are written unconverted,
// such as dates, so that a damaged field cannot end the quoted value).
std::string EscapeOnly(std::string_view text);

}  // namespace velmora
