// The number text worked out from the stored digits is the text of the long way (the engine's
// conversion to extended precision, then fixed-point formatting), or is declined.
#include <string>

#include "converter/value_format.h"
#include "engine/text_conv.h"
#include "gtest/gtest.h"

namespace velmora {
namespace {

std::string LongWay(std::string_view stored, int decimals) {
  NumberText buffer;
  return std::string(FormatNumber(TextToReal(stored), decimals, buffer));
}

TEST(StoredNumberTest, MatchesTheLongWayOrDeclines) {
  const struct {
    const char* stored;
    int decimals;
    bool fast;  // whether the short way takes it
  } kCases[] = {
      {"   -78088.28", 2, true},
      {"    12.5", 2, true},
      {"      -7", 0, true},
      {"38407858", 0, true},
      {"0", 0, true},
      {"-0", 0, true},
      {"  -0.00", 2, true},
      {"+3.1", 3, true},
      {".5", 1, true},
      {"5.", 0, true},
      {"-.25", 4, true},
      {"000123", 2, true},
      {"9223372036854775807", 0, true},
      {"922337203685477580.7", 1, true},
      {"92233720368547758.08", 2, false},
      {"9223372036854775808", 0, false},
      {"1.234", 2, false},
      {"12  ", 0, false},
      {"1e5", 0, false},
      {"  ", 2, false},
      {"", 0, false},
      {"-", 0, false},
      {".", 2, false},
      {"1.2.3", 2, false},
      {"- 5", 0, false},
      {"12,5", 2, false},
      {"1", 19, false},
      {"99999999.99", 2, true},
      {"1", 18, true},
      {"123456789012345678", 1, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.stored << "\" with " << c.decimals);
    NumberText buffer;
    std::string_view text;
    const bool fast = FormatStoredNumber(c.stored, c.decimals, buffer, &text);
    EXPECT_EQ(fast, c.fast);
    if (fast) {
      EXPECT_EQ(std::string(text), LongWay(c.stored, c.decimals));
    }
  }
}

// Every value of a few digits at every scale the table fields use.
TEST(StoredNumberTest, MatchesTheLongWayOverARange) {
  for (int decimals = 0; decimals <= 4; ++decimals) {
    for (int v = -20000; v <= 20000; v += 7) {
      for (int frac = 0; frac <= decimals; ++frac) {
        std::string digits = std::to_string(v < 0 ? -v : v);
        if (static_cast<int>(digits.size()) <= frac)
          digits.insert(0, frac + 1 - digits.size(), '0');
        if (frac > 0) digits.insert(digits.size() - frac, ".");
        const std::string stored = (v < 0 ? "-" : "") + digits;
        NumberText buffer;
        std::string_view text;
        ASSERT_TRUE(FormatStoredNumber(stored, decimals, buffer, &text)) << stored;
        ASSERT_EQ(std::string(text), LongWay(stored, decimals)) << stored << " " << decimals;
      }
    }
  }
}

}  // namespace
}  // namespace velmora
