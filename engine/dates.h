// Dates: day numbers (signed 32-bit Julian day numbers, 1721120 = 1 March of year 0 to
// 25657575 = 31 December 65535; -1 a missing date), the Gregorian calendar with the extra rule
// that a year divisible by 4000 is no leap year, and the eleven date styles for display text.
//
// DateStyle values above 10 are written like style 0 and read only in the stamp layout
// (YYYYMMDD); style 1 (year.month.day) is written but, like those, read only as a stamp. Years
// above 9999 keep their last four digits in stamps and display texts, which never grow past
// 8 (stamp, short year) or 10 characters. The century for two-digit years comes from the clock
// (CurrentEnv()->Today) on first use and is kept until ResetDateSettings.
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

extern uint8_t DateStyle;            // start value dsMdySlash
extern bool CenturyOn;               // start value false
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
