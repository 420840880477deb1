// TextToReal over any bytes: the result is always finite, leading blanks change nothing, and
// the value can be written back as text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/short_text.h"
#include "fuzz/support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  long double value = velmora::TextToReal(text);
  FUZZ_CHECK(std::isfinite(value));
  std::string padded(1, ' ');
  padded.append(text);
  long double again = velmora::TextToReal(padded);
  FUZZ_CHECK(again == value);
  FUZZ_CHECK(velmora::NumToText(value, 20, 4).size() <= 255);
  return 0;
}
