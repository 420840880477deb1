/*
 * Converts between calendar dates, day numbers and text. Output runs from a day number through
 * DayNumToDate and SplitDate into a stamp or a layout chosen by StyleOf; input runs through
 * TextToDate, which cuts out the parts, completes a short year, checks the date and only then
 * calls DateToDayNum. DateStyle and CenturyOn are shared settings read at each call, so the same
 * number can give different text after they change.
 */
#include "engine/dates.h"

#include <cstdio>

#include "engine/short_text.h"
#include "platform/env.h"

namespace velmora {

uint8_t DateStyle = dsMdySlash;
bool CenturyOn = false;
std::string DefaultTableExt = ".DBF";

namespace {

std::string g_century;  // empty until the first CenturyPrefix

enum class Order { kMdy, kDmy, kYmd };

struct StyleInfo {
  Order order;
  char separator;
};

// Styles above 10 have no layout of their own; they are written like the start style.
StyleInfo StyleOf(uint8_t style) {
  switch (style) {
    case dsYmdDot:
      return {Order::kYmd, '.'};
    case dsDmySlash:
    case dsDmySlash2:
    case dsDmySlash3:
      return {Order::kDmy, '/'};
    case dsDmyDot:
      return {Order::kDmy, '.'};
    case dsDmyDash:
      return {Order::kDmy, '-'};
    case dsYmdSlash:
    case dsYmdSlash2:
      return {Order::kYmd, '/'};
    case dsMdyDash:
      return {Order::kMdy, '-'};
    // Takes in styles 0 and 8 as well as the numbers above 10.
    default:
      return {Order::kMdy, '/'};
  }
}

// Year, month and day of a valid day number as 4, 2 and 2 characters, blanks turned into "0".
// Years above 9999 keep their last four digits, so the text never grows past its layout.
struct DateParts {
  std::string year, month, day;
};

bool SplitDate(int32_t j, DateParts* parts) {
  if (j < 0) return false;
  int32_t month, day, year;
  DayNumToDate(j, month, day, year);
  // Month 0 is how DayNumToDate marks a number outside its range.
  if (month == 0) return false;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(year % 10000));
  parts->year = buf;
  std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(month));
  parts->month = buf;
  std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(day));
  parts->day = buf;
  return true;
}

}  // namespace

void ResetDateSettings() {
  DateStyle = dsMdySlash;
  CenturyOn = false;
  DefaultTableExt = ".DBF";
  g_century.clear();
}

bool IsLeapYear(int32_t year) {
  // So 2000 is a leap year, while 1900 and 4000 are not.
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) && year % 4000 != 0;
}

bool IsValidDate(int32_t month, int32_t day, int32_t year) {
  if (day < 1 || month < 1 || month > 12) return false;
  // Day numbers start at 1 March of year 0, so the two months before it have none. Negative years
  // pass here and are turned into -1 by DateToDayNum.
  if (year == 0 && month <= 2) return false;
  static constexpr int32_t kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int32_t length = kLength[month - 1];
  if (month == 2 && IsLeapYear(year)) length = 29;
  return day <= length;
}

int32_t DateToDayNum(int32_t month, int32_t day, int32_t year) {
  // 64-bit steps: any 32-bit arguments give a result without wrapping around.
  int64_t m, y;
  // The year is counted from March, which puts the leap day at its end: March is month 0, and
  // January and February are months 10 and 11 of the year before.
  if (month > 2) {
    m = int64_t{month} - 3;
    y = year;
  } else {
    m = int64_t{month} + 9;
    y = int64_t{year} - 1;
  }
  // 1460969 is the days in 4000 years, 146097 in 400 and 1461 in 4; (153 * m + 2) / 5 is the days
  // before month m. For 1 March 2000, m is 0 and y is 2000, giving 730485 + 0 + 0 + 1 + 1721119 =
  // 2451605.
  int64_t j = (y / 4000) * 1460969 + (((y % 4000) / 100) * 146097) / 4 +
              (((y % 4000) % 100) * 1461) / 4 + (153 * m + 2) / 5 + day + 1721119;
  if (j < kMinDayNum || j > kMaxDayNum) return -1;
  return static_cast<int32_t>(j);
}

void DayNumToDate(int32_t j, int32_t& month, int32_t& day, int32_t& year) {
  if (j < kMinDayNum || j > kMaxDayNum) {
    month = day = year = 0;
    return;
  }
  // Undoes DateToDayNum step by step. 2451605 gives e = 730486, then 4 * e - 1 = 2921943, which
  // holds 20 centuries with remainder 3; d is 3, the next e is 2, so month is 0 and day 1: 1 March
  // 2000.
  int32_t e = j - 1721119;
  year = ((e - 1) / 1460969) * 4000;
  e = ((e - 1) % 1460969) + 1;
  e = 4 * e - 1;
  int32_t d = ((e % 146097) / 4) * 4 + 3;
  year += (e / 146097) * 100 + d / 1461;
  e = (((d % 1461) + 4) / 4) * 5 - 3;
  month = e / 153;
  day = ((e % 153) + 5) / 5;
  // Back from the March-based count: 0 to 9 become March to December, 10 and 11 January and
  // February of the next year.
  if (month < 10) {
    month += 3;
  } else {
    month -= 9;
    year += 1;
  }
}

std::string DateToStamp(int32_t j) {
  if (j < 0) return std::string(8, ' ');
  DateParts parts;
  // A number from 0 up that is out of range gives zeros, a negative one blanks.
  if (!SplitDate(j, &parts)) return std::string(8, '0');
  return parts.year + parts.month + parts.day;
}

std::string DateToText(int32_t j) {
  StyleInfo style = StyleOf(DateStyle);
  const char sep = style.separator;
  std::string text;
  if (style.order == Order::kYmd) {
    // The blank layout is also the result for a missing date, so the text keeps its width and
    // separators.
    text = std::string(4, ' ') + sep + "  " + sep + "  ";
    if (!CenturyOn) text.erase(0, 2);
  } else {
    text = std::string("  ") + sep + "  " + sep + "    ";
    if (!CenturyOn) text.resize(8);
  }
  DateParts parts;
  if (!SplitDate(j, &parts)) return text;
  std::string year = CenturyOn ? parts.year : parts.year.substr(2);
  switch (style.order) {
    case Order::kMdy:
      text.replace(0, 2, parts.month).replace(3, 2, parts.day).replace(6, year.size(), year);
      break;
    case Order::kDmy:
      text.replace(0, 2, parts.day).replace(3, 2, parts.month).replace(6, year.size(), year);
      break;
    case Order::kYmd:
      // Month and day follow the year's width: they start at 3 and 6 after a two-digit year, at 5
      // and 8 after a four-digit one.
      text.replace(0, year.size(), year);
      text.replace(year.size() + 1, 2, parts.month).replace(year.size() + 4, 2, parts.day);
      break;
  }
  return text;
}

int32_t TextToDate(std::string_view s) {
  std::string_view t = s.substr(0, 10);
  int p = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    // Slash, dash, dot and blank all sort below "0". p is the 1-based place of the first one; 0
    // means none was found and the text is read as a stamp.
    if (static_cast<unsigned char>(t[i]) < '0') {
      p = static_cast<int>(i) + 1;
      break;
    }
  }
  std::string month, day, year;
  if (p == 0) {
    month = SubStr(t, 5, 2);
    day = SubStr(t, 7, 2);
    year = SubStr(t, 1, 4);
  } else {
    if (DateStyle > dsYmdSlash2 || DateStyle == dsYmdDot) return -1;
    switch (StyleOf(DateStyle).order) {
      case Order::kMdy:
        month = SubStr(t, 1, 2);
        day = SubStr(t, 4, 2);
        year = SubStr(t, 7, 4);
        break;
      case Order::kDmy:
        day = SubStr(t, 1, 2);
        month = SubStr(t, 4, 2);
        year = SubStr(t, 7, 4);
        break;
      case Order::kYmd:
        // "2024/03/05" has p = 5, so the month starts at 6 and the day at 9; "24/03/05" has p = 3,
        // giving 4 and 7.
        year = SubStr(t, 1, p - 1);
        month = SubStr(t, p + 1, 2);
        day = SubStr(t, p + 4, 2);
        break;
    }
  }
  if (year.size() == 2) year = CenturyPrefix() + year;
  int32_t m, d, y;
  if (!ParseInt(month, &m) || !ParseInt(day, &d) || !ParseInt(year, &y)) return -1;
  // DateToDayNum does not check the day: 31 April would silently become the number of 1 May.
  if (!IsValidDate(m, d, y)) return -1;
  return DateToDayNum(m, d, y);
}

int32_t TextToDateNum(std::string_view s) {
  int32_t j = TextToDate(s);
  // 0 lies below every valid day number, so it can stand for a missing date.
  return j < 1 ? 0 : j;
}

std::string CenturyPrefix() {
  if (g_century.empty()) {
    int32_t year, month, day, day_of_week;
    GetToday(year, month, day, day_of_week);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d", static_cast<int>(year / 100));
    g_century = buf;
  }
  return g_century;
}

void GetToday(int32_t& year, int32_t& month, int32_t& day, int32_t& day_of_week) {
  int y = 0, m = 0, d = 0, w = 0;
  CurrentEnv()->Today(&y, &m, &d, &w);
  year = y;
  month = m;
  day = d;
  day_of_week = w;
}

}  // namespace velmora
