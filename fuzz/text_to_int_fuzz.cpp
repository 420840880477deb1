// TextToInt and ParseInt over any bytes: they agree, and leading blanks change nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/short_text.h"
#include "fuzz/support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  int32_t value = 12345;
  bool ok = velmora::ParseInt(text, &value);
  FUZZ_CHECK(velmora::TextToInt(text) == (ok ? value : 0));
  if (!ok) FUZZ_CHECK(value == 12345);
  int32_t again = 0;
  std::string padded(2, ' ');
  padded.append(text);
  FUZZ_CHECK(velmora::ParseInt(padded, &again) == ok);
  if (ok) FUZZ_CHECK(again == value);
  return 0;
}
