// The single-byte code pages the system knows (437, 850, 852, 819 = ISO-8859-1, 1004, 1252) as
// tables from byte to Unicode code point, and the translation of a byte between two of them.
// The tables are generated (codepage_tables.cpp); the code of every target may use them.
#pragma once

#include <cstdint>

namespace velmora {

// No character for this byte in the table.
constexpr uint16_t kNoCodePoint = 0xFFFF;

// The 256 code points of Code_page, or nullptr when there is no table for it.
const uint16_t* CodePageTable(int32_t code_page);

// Byte C of code page From as the byte of code page To with the same code point. A byte without
// a counterpart, or a code page without a table, comes back unchanged.
uint8_t TranslateByTables(int32_t from, int32_t to, uint8_t c);

}  // namespace velmora
