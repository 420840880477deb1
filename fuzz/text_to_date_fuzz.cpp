// TextToDate in every style. Input: byte 0 the DateStyle (any value), byte 1 bit 0 CenturyOn,
// the rest the text. A result is -1 or a valid day number whose date reads back the same from
// its stamp and, with the century on, from its display text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/dates.h"
#include "fuzz/support/fuzz_check.h"
#include "platform/env.h"
#include "tests/support/mem_env.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The century of two-digit years comes from the clock: a fixed date (15 June 2003, a
  // Sunday) keeps every run the same; no file is needed.
  static testing::MemEnv* env = [] {
    auto* e = new testing::MemEnv();
    e->SetToday(2003, 6, 15, 0);
    SetEnv(e);
    return e;
  }();
  (void)env;
  if (size < 2) return 0;
  ResetDateSettings();
  DateStyle = data[0];
  CenturyOn = (data[1] & 1) != 0;
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  int32_t j = TextToDate(text);
  FUZZ_CHECK(j == -1 || (j >= kMinDayNum && j <= kMaxDayNum));
  int32_t num = TextToDateNum(text);
  FUZZ_CHECK(num == (j < 1 ? 0 : j));
  FUZZ_CHECK(DateToText(j).size() == (CenturyOn ? 10u : 8u));
  FUZZ_CHECK(DateToStamp(j).size() == 8);
  if (j == -1) return 0;

  int32_t month, day, year;
  DayNumToDate(j, month, day, year);
  FUZZ_CHECK(IsValidDate(month, day, year));
  FUZZ_CHECK(DateToDayNum(month, day, year) == j);
  if (year <= 9999) {
    FUZZ_CHECK(TextToDate(DateToStamp(j)) == j);
    if (CenturyOn && DateStyle <= dsYmdSlash2 && DateStyle != dsYmdDot) {
      FUZZ_CHECK(TextToDate(DateToText(j)) == j);
    }
  }
  return 0;
}
