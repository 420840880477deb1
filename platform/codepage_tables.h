// The single-byte code pages the system knows (the DOS pages 437, 737, 850, 852, 857, 860, 861,
// 863, 865, 866, 874; the ISO pages 813 = 8859-7, 819 = 8859-1, 912 = 8859-2, 915 = 8859-5,
// 923 = 8859-15; 1004; the Windows pages 1250 to 1254 and 1257; 10000 = Mac Roman) as tables
// from byte to Unicode code point (TranslateChar of codepage.h translates between them).
// The tables are generated (codepage_tables.cpp); the code of every target may use them.
#pragma once

#include <cstdint>

namespace velmora {

// No character for this byte in the table.
constexpr uint16_t kNoCodePoint = 0xFFFF;

// The 256 code points of `code_page`, or nullptr when there is no table for it.
const uint16_t* CodePageTable(int32_t code_page);

}  // namespace velmora
