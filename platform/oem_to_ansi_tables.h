// The Windows OEM-to-ANSI conversion (OemToCharBuffA) as measured, byte by byte, for the pairs
// of OEM and ANSI code pages of common Windows locales. Box-drawing and other characters that
// the ANSI page lacks become the look-alikes Windows gives them ("+", "-", 0xA6 ...).
#pragma once

#include <cstdint>

namespace velmora {

// The 256 results for the pair, or nullptr when that pair was not measured.
const uint8_t* MeasuredOemToAnsi(int32_t oem, int32_t ansi);

}  // namespace velmora
