// A script's text as the client splits it into statements, for a caller that sends them one at a
// time: each ends at a ";" that stands outside a quoted text ('...', "...", with backslash
// escapes and doubled quotes), a quoted name (`...`, with doubled backticks) and a comment (from
// "#" or "-- " to the line's end, or between "/*" and "*/"). A statement keeps its comments; one
// of nothing but blanks and comments is left out, unless a comment is one the server runs
// ("/*!" or "/*M!", as "/*!40101 SET NAMES latin1 */").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The statements of Script, without their ";" and without the blanks around them.
std::vector<std::string> ScriptStatements(std::string_view script);

}  // namespace velmora
