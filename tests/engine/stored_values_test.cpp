/*
 * Checks how field values are decoded from the bytes a table file stores. Each test writes its
 * bytes as hex text, turns them into a string with Hex and compares the decoded value.
 * Little-endian values have their low byte first, while the ordered dBase 7 forms have the high
 * byte first and the sign changed so that comparing bytes sorts them like numbers.
 */
#include "engine/stored_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace velmora {
namespace {

// The bytes of a hex text: "80000035" is 80 00 00 35.
std::string Hex(const char* hex) {
  std::string out;
  // Reads two digits at a time; a single digit left at the end is dropped.
  for (const char* p = hex; p[0] && p[1]; p += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
  }
  return out;
}

// The size comes from the length of the text, and the top bit of the last byte is the sign: FEFFFF
// is -2 in three bytes.
TEST(StoredValues, LittleEndianIntegersOfEverySize) {
  const struct {
    const char* hex;
    int64_t value;
  } cases[] = {
      {"01", 1},
      {"FF", -1},
      {"3412", 0x1234},
      {"FEFF", -2},
      {"FEFFFF", -2},
      {"FFFF7F", 0x7FFFFF},
      {"01000000", 1},
      {"FFFFFF7F", 0x7FFFFFFF},
      {"00000080", std::numeric_limits<int32_t>::min()},
      {"FFFFFFFFFFFFFFFF", -1},
      {"0000000000000080", std::numeric_limits<int64_t>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(StoredLeInt(Hex(c.hex)), c.value);
  }
  EXPECT_EQ(StoredLeInt(""), 0);
  // The same eight bytes that StoredLeInt reads as -1 are the largest count here, as a counter has
  // no sign.
  EXPECT_EQ(StoredLeCounter(Hex("FFFFFFFFFFFFFFFF")), std::numeric_limits<uint64_t>::max());
}

TEST(StoredValues, LittleEndianDateTime) {
  // 2020-01-01 (Julian day 2458850) 12:00:00.005.
  const TStoredStamp t = StoredLeStamp(Hex("E2842500") + Hex("052E9302"));
  EXPECT_EQ(t.day, 2458850);
  EXPECT_EQ(t.ms, 43200005);
  EXPECT_EQ(StoredLeStamp(std::string(8, '\0')).day, 0);
}

// The top bit is flipped: 80000035 becomes 00000035, which is 53, and 7FFFFFFF becomes FFFFFFFF,
// which is -1.
TEST(StoredValues, Dbase7OrderedIntegers) {
  const struct {
    const char* hex;
    int32_t value;
  } cases[] = {
      {"80000035", 53},  // a real table's Qty
      {"80000001", 1},   // and its Item ID
      {"80000000", 0},
      {"7FFFFFFF", -1},
      {"FFFFFFFF", std::numeric_limits<int32_t>::max()},
      {"00000001", std::numeric_limits<int32_t>::min() + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(StoredOrderedInt32(Hex(c.hex)), c.value);
  }
  // StoredIsZero asks about the bytes, not the number: 80000000 decodes to 0 and is still not all
  // zero bytes.
  EXPECT_TRUE(StoredIsZero(Hex("00000000")));
  EXPECT_FALSE(StoredIsZero(Hex("80000000")));
}

// A positive double has its sign bit flipped, so 3FF0... for 1.0 is stored as BFF0...; a negative
// one has all its bits inverted.
TEST(StoredValues, Dbase7OrderedDoubles) {
  const struct {
    const char* hex;
    double value;
  } cases[] = {
      {"BFF0000000000000", 1.0},   {"8000000000000000", 0.0},
      {"3FFBFFFFFFFFFFFF", -2.5},  // every bit of C004000000000000 inverted
      {"C0590CCCCCCCCCCD", 100.2}, {"3FA6F33333333332", -100.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(StoredOrderedDouble(Hex(c.hex)), c.value);
  }
}

// The ordered double counts milliseconds with 0001-01-01 as day 1, so that date is stored as
// 86400000. Counts below one day give the empty stamp, day 0 and ms 0.
TEST(StoredValues, Dbase7Timestamps) {
  const struct {
    const char* hex;
    int64_t day;
    int64_t ms;
  } cases[] = {
      {"C2CCF93C26A50000", 2458850, 43200000},     // 2020-01-01 12:00
      {"C194997000000000", kJulianDayOfYear1, 0},  // 0001-01-01, day 1 of the count
      {"0000000000000000", 0, 0},                  // empty
      {"8000000000000000", 0, 0},                  // 0 ms lies before day 1
      {"3FFBFFFFFFFFFFFF", 0, 0},                  // a negative count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    const TStoredStamp t = StoredOrderedStamp(Hex(c.hex));
    EXPECT_EQ(t.day, c.day);
    EXPECT_EQ(t.ms, c.ms);
  }
}

}  // namespace
}  // namespace velmora
