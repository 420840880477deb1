// The number text of a stored numeric value, worked out on its decimal digits: every form the
// writers store (right- or left-aligned, NUL-padded, signed, with an exponent, with more or
// fewer decimals than declared, longer than any binary floating-point value keeps), and the
// same text put in place, which declines only a text longer than the field's bound.
#include <string>

#include "converter/value_format.h"
#include "gtest/gtest.h"

namespace velmora {
namespace {

// The text put in place with the bound of a field of the stored text's length, or "declined";
// the stored text has 16 readable bytes behind it and the place 16 bytes of space more.
std::string InPlace(std::string_view stored, int decimals) {
  const size_t bound = stored.size() + static_cast<size_t>(decimals) + 3;
  std::string padded(stored);
  padded.append(16, '?');
  std::string out(bound + 16, '?');
  char* const end =
      PutNumber(out.data(), bound, std::string_view(padded.data(), stored.size()), decimals);
  return end ? out.substr(0, static_cast<size_t>(end - out.data())) : "declined";
}

TEST(NumberValueTest, EveryStoredForm) {
  using namespace std::string_literals;
  const struct {
    std::string stored;
    int decimals;
    std::string written;
    bool in_place;  // whether the text fits the bound
  } kCases[] = {
      {"   -78088.28", 2, "-78088.28", true},
      {"    12.5", 2, "12.50", true},
      {"      -7", 0, "-7", true},
      {"0", 0, "0", true},
      {"-0", 0, "-0", true},
      {"  -0.00", 2, "-0.00", true},
      {"+3.1", 3, "3.100", true},
      {".5", 1, "0.5", true},
      {"5.", 0, "5", true},
      {"-.25", 4, "-0.2500", true},
      {"000123", 2, "123.00", true},
      {"12   ", 0, "12", true},
      {"  -4.5  ", 1, "-4.5", true},
      {"12\0\0\0"s, 0, "12", true},
      {"\0\0 7.25\0"s, 2, "7.25", true},
      {"99999999999999999999", 0, "99999999999999999999", true},
      {"-9999999999999999999", 0, "-9999999999999999999", true},
      {"1234567890123456.6789", 4, "1234567890123456.6789", true},
      {"1293859294.0000000000000", 15, "1293859294.000000000000000", true},
      {"999999999999999999999999", 15, "999999999999999999999999.000000000000000", true},
      {"0.123", 7, "0.1230000", true},
      {"1", 30, "1." + std::string(30, '0'), true},
      {"     ", 2, "0.00", true},
      {"\0\0\0\0\0"s, 2, "0.00", true},
      {"", 0, "0", true},
      {"1.2E3", 2, "1200.00", true},
      {"-1.2e+3", 0, "-1200", true},
      {"15E-2", 1, "0.2", true},
      {"1E4998", 0, "1" + std::string(4998, '0'), false},
      {"1E-4998", 2, "0.00", true},
      {"1E4999", 0, "0", true},
      {"1.234", 2, "1.23", true},
      {"1.235", 2, "1.24", true},
      {"-1.235", 2, "-1.24", true},
      {"9.995", 2, "10.00", true},
      {"0.5", 0, "1", true},
      {"-2.5", 0, "-3", true},
      {"0.49", 0, "0", true},
      {"-0.004", 2, "-0.00", true},
      {"1234567890123456.67895", 4, "1234567890123456.6790", true},
      {"1,5", 2, "0.00", true},
      {"- 5", 0, "0", true},
      {"1 2", 0, "0", true},
      {"12\0 3"s, 0, "0", true},
      {"1.2.3", 2, "0.00", true},
      {"-", 0, "0", true},
      {".", 2, "0.00", true},
      {"1e", 0, "0", true},
      {"1e+", 0, "0", true},
      {"*****", 0, "0", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.stored << "\" with " << c.decimals);
    EXPECT_EQ(NumberValue(c.stored, c.decimals), c.written);
    EXPECT_EQ(InPlace(c.stored, c.decimals), c.in_place ? c.written : "declined");
  }
}

// Plain numbers of up to 40 digits at every scale up to 38, padded on either side: each is put
// in place with every digit.
TEST(NumberValueTest, LongPlainNumbersKeepEveryDigit) {
  const std::string kDigits = "9223372036854775808123456789012345678901";
  for (int decimals = 0; decimals <= 38; ++decimals) {
    for (size_t length = 1; length <= kDigits.size(); length += 3) {
      for (size_t fraction = 0; fraction <= static_cast<size_t>(decimals) && fraction < length;
           fraction += 1 + static_cast<size_t>(decimals) / 4) {
        std::string number = kDigits.substr(0, length);
        if (fraction > 0) number.insert(number.size() - fraction, ".");
        std::string written = number;
        if (fraction == 0 && decimals > 0) written += ".";
        written += std::string(static_cast<size_t>(decimals) - fraction, '0');
        if (written[0] == '.') written.insert(0, "0");
        for (const std::string& stored : {number, "  -" + number, number + "   ", "000" + number}) {
          SCOPED_TRACE(::testing::Message() << '"' << stored << "\" with " << decimals);
          const std::string want = (stored[2] == '-' ? "-" : "") + written;
          ASSERT_EQ(NumberValue(stored, decimals), want);
          ASSERT_EQ(InPlace(stored, decimals), want);
        }
      }
    }
  }
}

}  // namespace
}  // namespace velmora
