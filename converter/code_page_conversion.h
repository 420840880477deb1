// How the text of the table being converted becomes the text of the output: from the table's
// own code page (SetTableCodePage; without one, the profile's: the OEM page in the Windows
// profile, the process page in the OS/2 profile) into the output's: UTF-8 with Config().Utf8,
// else the ANSI page (Windows profile) or the "/CP" page (OS/2 profile).
//
// Without a declared page the conversion is the profile's own: Windows converts from the OEM to the
// ANSI page as OemToCharA does (look-alikes for what the ANSI page lacks), OS/2 translates each
// character when the process page differs from "/CP" (a character without a counterpart stays as it
// is). Any other conversion goes through the code points of the tables; a character the output page
// cannot hold becomes "?" (U+FFFD in UTF-8 output), as does a byte that is no character of the
// table's page. Text from a UTF-8 table is read by its characters: a byte that is not part of a
// valid sequence becomes the substitute, and a sequence cut short at the end of the text (writers
// cut UTF-8 text at the field's width) is dropped. Bytes 0 to 127 stand for themselves in every
// page but UTF-8's sequences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// The code page the table being converted declares (see DeclaredCodePage), 0 for none.
void SetTableCodePage(int32_t code_page);

// The code page the table's text is read in, and the one the output is written in
// (kUtf8CodePage for UTF-8).
int32_t SourceCodePage();
int32_t OutputCodePage();

// The server's name of the character set of a code page ("latin1", "cp850", "utf8mb4" ...), or
// empty when the server has none for it.
std::string_view ServerCharsetName(int32_t code_page);

// Text of the table in the output's code page.
std::string ConvertText(std::string_view text);

// Whether ConvertText works byte by byte, so that converting each byte alone gives the same.
bool ConvertsByteWise();

// Output text as the code points it stands for (for comparing names as the server does).
std::u32string OutputCodePoints(std::string_view text);

}  // namespace velmora
