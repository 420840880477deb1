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

// What a script puts in front of a backslash that would stand behind a byte above 127: the
// literal is closed and a new one opened, which the server joins to it. A client reading the
// script in a page of two-byte characters (sjis, cp932, gbk, big5) takes a byte above 127 and a
// byte from 0x40 to 0x7E behind it for one character, so that the backslash would escape nothing
// and the quote behind it would end the value; neither the quote nor the blank is such a second
// byte in any page.
inline constexpr std::string_view kLiteralReopen = "' '";

// Escaped text as a script writes it between its quotes: kLiteralReopen in front of each
// backslash that stands behind a byte above 127.
std::string ReopenedLiteral(std::string_view escaped);

}  // namespace velmora
