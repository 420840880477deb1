// Code pages of the Windows build: the console's input code page and user32's OEM-to-ANSI
// conversion. The code pages of the other build fall back to the system's OEM code page and to
// the generated tables that every target shares.
#include <string>

#include "platform/codepage.h"
#include "platform/win32/win_api.h"

namespace velmora {

int32_t KeyboardCodePage() {
  UINT cp = GetConsoleCP();
  if (cp == 0) cp = GetOEMCP();  // no console attached
  return static_cast<int32_t>(cp);
}

int32_t OemCodePage() {
  return static_cast<int32_t>(GetOEMCP());
}

int32_t AnsiCodePage() {
  return static_cast<int32_t>(GetACP());
}

void OemToAnsi(std::string& text) {
  if (text.empty()) return;
  OemToCharBuffA(text.data(), text.data(), static_cast<DWORD>(text.size()));
}

int32_t ProcessCodePage() {
  return static_cast<int32_t>(GetOEMCP());
}

int32_t CountryCodePage() {
  return static_cast<int32_t>(GetOEMCP());
}

}  // namespace velmora
