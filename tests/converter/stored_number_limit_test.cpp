// Stored numbers whose value in units of the last decimal lies around 2^63: the short way takes
// exactly those below 2^63, at every scale, with or without leading zeros and a sign, and then
// writes the text of the long way.
#include <cstdint>
#include <string>

#include "converter/value_format.h"
#include "engine/text_conv.h"
#include "gtest/gtest.h"

namespace velmora {
namespace {

TEST(StoredNumberLimitTest, TakesExactlyTheValuesBelowTwoToThe63) {
  const uint64_t kScaled[] = {
      999999999999999999u,  1000000000000000000u, 9223372036854775807u, 9223372036854775808u,
      9223372036854775899u, 9999999999999999999u, 1234567890123456789u, 42u};
  for (int decimals = 0; decimals <= 18; ++decimals) {
    for (uint64_t scaled : kScaled) {
      std::string digits = std::to_string(scaled);
      if (static_cast<int>(digits.size()) <= decimals)
        digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
      if (decimals > 0) digits.insert(digits.size() - static_cast<size_t>(decimals), ".");
      for (const std::string& stored : {digits, " -" + digits, "000" + digits}) {
        SCOPED_TRACE(::testing::Message() << '"' << stored << "\" with " << decimals);
        NumberText buffer;
        std::string_view text;
        const bool fast = FormatStoredNumber(stored, decimals, buffer, &text);
        ASSERT_EQ(fast, scaled < (uint64_t{1} << 63));
        if (!fast) continue;
        NumberText long_buffer;
        EXPECT_EQ(std::string(text),
                  std::string(FormatNumber(TextToReal(stored), decimals, long_buffer)));
      }
    }
  }
}

}  // namespace
}  // namespace velmora
