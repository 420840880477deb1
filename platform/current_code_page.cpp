/*
 * Chooses the source of the code page by the active profile's process_code_page flag, keeping
 * nothing between calls.
 */
#include "platform/current_code_page.h"

#include "platform/codepage.h"
#include "platform/profile.h"

namespace velmora {

int32_t CurrentCodePage() {
  if (!ActiveProfile().process_code_page) return KeyboardCodePage();
  int32_t code_page = ProcessCodePage();
  return code_page != 0 ? code_page : CountryCodePage();
}

}  // namespace velmora
