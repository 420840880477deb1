// Code pages: what the system reports as the current code page, and conversions between them.
// On POSIX the OEM, ANSI and process code pages are build settings; the OEM-to-ANSI conversion
// gives the bytes of the Windows call (oem_to_ansi_tables.cpp), the others use the tables of
// codepage_tables.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Windows: the keyboard code page as the console reports it (0 when none).
int32_t KeyboardCodePage();
// Windows: the system's OEM and ANSI code pages.
int32_t OemCodePage();
int32_t AnsiCodePage();
// Windows: converts `text` in place from the OEM to the ANSI code page.
void OemToAnsi(std::string& text);
// OS/2: the first code page of the process (0 when none) and the default country's code page.
int32_t ProcessCodePage();
int32_t CountryCodePage();
// One character from code page `from` to code page `to`, by the tables of codepage_tables.h: the
// byte of `to` with the same code point. A character without a counterpart, or a code page
// without a table, comes back unchanged.
uint8_t TranslateChar(int32_t from, int32_t to, uint8_t c);

}  // namespace velmora
