// Dates: day numbers (signed 32-bit Julian day numbers, 1721120 = 1 March of year 0 to
// 25657575 = 31 December 65535; -1 a missing date), the Gregorian calendar with the extra rule
// that a year divisible by 4000 is no leap year, and the eleven date styles for display text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

enum DateStyleCode : uint8_t {
  dsMdySlash = 0,
  dsYmdDot = 1,
  dsDmySlash = 2,
  dsDmySlash2 = 3,
  dsDmyDot = 4,
  dsDmyDash = 5,
  dsYmdSlash = 6,
  dsMdyDash = 7,
  dsMdySlash2 = 8,
  dsDmySlash3 = 9,
  dsYmdSlash2 = 10,
};

constexpr int32_t kMinDayNum = 1721120;
constexpr int32_t kMaxDayNum = 25657575;

extern uint8_t DateStyle;        // start value dsMdySlash
extern bool CenturyOn;           // start value false
extern std::string DefaultTableExt;  // ".DBF"

// Puts the start values back (DateStyle, CenturyOn, DefaultTableExt, the century text).
void ResetDateSettings();

bool IsLeapYear(int32_t year);
bool IsValidDate(int32_t month, int32_t day, int32_t year);
int32_t DateToDayNum(int32_t month, int32_t day, int32_t year);
void DayNumToDate(int32_t j, int32_t& month, int32_t& day, int32_t& year);
std::string DateToStamp(int32_t j);
std::string DateToText(int32_t j);
int32_t TextToDate(std::string_view s);
int32_t TextToDateNum(std::string_view s);
std::string CenturyPrefix();
void GetToday(int32_t& year, int32_t& month, int32_t& day, int32_t& day_of_week);

}  // namespace velmora
