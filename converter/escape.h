// Escaping and code-page conversion of free-text values, so that a value can stand between
// single quotes in a statement and inside a field of a dump file.
//
// The text is converted into the output's code page (ConvertText: the profile's conversion, the
// table's own code page, UTF-8 under /utf8), then NUL, LF, CR, SUB (26), '"', '\'' and '\\'
// become a backslash and a letter or the character itself; every other byte, TAB among them,
// passes unchanged. Converting first means no character the conversion gives can end a quoted
// value. Never fails.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

std::string EscapeValue(std::string_view text);

// The escaping step alone, without any code-page step (for texts that are written unconverted,
// such as dates, so that a damaged field cannot end the quoted value).
std::string EscapeOnly(std::string_view text);

}  // namespace velmora
