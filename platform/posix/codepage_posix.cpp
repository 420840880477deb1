// Code pages on POSIX: the system has no console or process code page of the DOS kind, so the
// build settings stand in for them. The OEM-to-ANSI conversion is the one measured from the
// Windows call where the pair of code pages was measured; other conversions use the tables.
#include "platform/codepage.h"
#include "platform/codepage_tables.h"
#include "platform/oem_to_ansi_tables.h"

namespace velmora {

int32_t KeyboardCodePage() {
  return VELMORA_OEM_CODEPAGE;
}

int32_t OemCodePage() {
  return VELMORA_OEM_CODEPAGE;
}

int32_t AnsiCodePage() {
  return VELMORA_ANSI_CODEPAGE;
}

void OemToAnsi(std::string& text) {
  if (const uint8_t* measured = MeasuredOemToAnsi(VELMORA_OEM_CODEPAGE, VELMORA_ANSI_CODEPAGE)) {
    for (char& c : text) c = static_cast<char>(measured[static_cast<uint8_t>(c)]);
    return;
  }
  for (char& c : text) {
    c = static_cast<char>(
        TranslateChar(VELMORA_OEM_CODEPAGE, VELMORA_ANSI_CODEPAGE, static_cast<uint8_t>(c)));
  }
}

int32_t ProcessCodePage() {
  return VELMORA_PROCESS_CODEPAGE;
}

int32_t CountryCodePage() {
  return VELMORA_PROCESS_CODEPAGE;
}

}  // namespace velmora
