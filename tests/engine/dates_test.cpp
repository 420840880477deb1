/*
 * Exercises the calendar arithmetic, the date texts and the date settings of the engine against
 * fixed expectations and one full walk of the calendar. The calendar tests use plain functions,
 * while those on DatesTest run with a fake clock, because reading a two-digit year depends on the
 * current century. DateStyle, CenturyOn and DefaultTableExt are globals, and the century is
 * remembered after its first use, so the fixture resets them on both sides of a test. A test that
 * changes the clock's year must reset as well before the new century counts.
 */
#include "engine/dates.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/env.h"

namespace velmora {
namespace {

// An Env that only tells the date; every file service fails.
class ClockEnv : public Env {
 public:
  // The starting year decides two-digit years in the tests below: 2003 gives the century 20, so
  // "12/31/99" is expected to read as 2099.
  int year = 2003, month = 6, day = 15, day_of_week = 0;
  // Counts the calls of Today, which lets a test tell a remembered century from one that is asked
  // for again.
  int today_calls = 0;

  int FindFiles(std::string_view, uint8_t, std::vector<DirEntry>*) override { return 3; }
  int FindEntry(std::string_view, uint8_t, DirEntry*) override { return 2; }
  int ChangeDir(std::string_view) override { return 3; }
  std::string CurrentDir() override { return "/"; }
  std::string FullPath(std::string_view name) override { return std::string(name); }
  int SetAttributes(std::string_view, uint8_t) override { return 2; }
  int OpenFile(std::string_view, uint8_t, FileHandle*) override { return 2; }
  int CreateFile(std::string_view, FileHandle*) override { return 5; }
  int CloseFile(FileHandle) override { return 103; }
  int ReadAt(FileHandle, uint64_t, void*, uint32_t, uint32_t*) override { return 103; }
  int WriteAt(FileHandle, uint64_t, const void*, uint32_t, uint32_t*) override { return 103; }
  int FileSize(FileHandle, uint64_t*) override { return 103; }
  int Truncate(FileHandle, uint64_t) override { return 103; }
  int Sync(FileHandle) override { return 103; }
  int RenameFile(std::string_view, std::string_view) override { return 2; }
  int DeleteFile(std::string_view) override { return 2; }
  int LockRange(FileHandle, uint64_t, uint64_t, uint32_t) override { return 103; }
  int UnlockRange(FileHandle, uint64_t, uint64_t) override { return 103; }
  std::string ErrorMessage(int) override { return std::string(); }
  // Hands out the public fields as they are at the moment of the call, so a test sets the date by
  // assigning to clock_.
  void Today(int* y, int* m, int* d, int* w) override {
    ++today_calls;
    *y = year;
    *m = month;
    *d = day;
    *w = day_of_week;
  }
  uint64_t LargestFreeBlock() override { return 0; }
};

class DatesTest : public ::testing::Test {
 protected:
  // The reset forgets a century left by an earlier test but does not ask the clock itself:
  // CenturyComesFromTheClockOnce counts a single call after this and its first CenturyPrefix.
  void SetUp() override {
    SetEnv(&clock_);
    ResetDateSettings();
  }
  // Takes the pointer to clock_ out of the global environment before the fixture, and clock_ with
  // it, is destroyed.
  void TearDown() override {
    ResetDateSettings();
    SetEnv(nullptr);
  }
  ClockEnv clock_;
};

// Besides the usual 4, 100 and 400 rules, multiples of 4000 are common years here, and so is year
// 0. Thus 2400 is a leap year, but 4000, 8000 and 12000 are not.
TEST(CalendarTest, LeapYearsAndValidDates) {
  for (int32_t y : {4, 2000, 2004, 2400, 65532}) EXPECT_TRUE(IsLeapYear(y)) << y;
  for (int32_t y : {0, 1, 1900, 2001, 2100, 4000, 8000, 12000}) EXPECT_FALSE(IsLeapYear(y)) << y;

  // In year 0 the calendar starts on March 1: January 15 and February 1 are invalid, while March 1
  // and December 31 are valid.
  struct Case {
    int32_t month, day, year;
    bool valid;
  } cases[] = {
      {2, 29, 2000, true},  {2, 29, 1900, false}, {2, 29, 4000, false}, {2, 28, 4000, true},
      {1, 15, 0, false},    {2, 1, 0, false},     {3, 1, 0, true},      {12, 31, 0, true},
      {4, 30, 2001, true},  {4, 31, 2001, false}, {1, 31, 2001, true},  {1, 0, 2001, false},
      {1, -1, 2001, false}, {0, 1, 2001, false},  {13, 1, 2001, false}, {11, 31, 1999, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << "/" << c.year);
    EXPECT_EQ(IsValidDate(c.month, c.day, c.year), c.valid);
  }
}

TEST(CalendarTest, DayNumbersAtTheLimits) {
  EXPECT_EQ(DateToDayNum(1, 1, 2000), 2451545);  // the usual Julian day number
  EXPECT_EQ(DateToDayNum(12, 31, 1999), 2451544);
  EXPECT_EQ(DateToDayNum(3, 1, 0), kMinDayNum);
  // The day before the first one gives -1, the answer for an invalid date, and so does the day
  // after the last one below.
  EXPECT_EQ(DateToDayNum(2, 28, 0), -1);
  EXPECT_EQ(DateToDayNum(12, 31, 65535), kMaxDayNum);
  EXPECT_EQ(DateToDayNum(1, 1, 65536), -1);
  // February 28 and March 1 of 4000 are neighbours, because that year has no February 29; in a
  // leap year the difference would be 2.
  EXPECT_EQ(DateToDayNum(3, 1, 4000) - DateToDayNum(2, 28, 4000), 1);
  // Arguments far outside every calendar give -1, not a wrapped-around number.
  EXPECT_EQ(DateToDayNum(INT32_MAX, INT32_MAX, INT32_MAX), -1);
  // The smallest integers would overflow if a month or year were adjusted before the range check.
  EXPECT_EQ(DateToDayNum(INT32_MIN, INT32_MIN, INT32_MIN), -1);
  EXPECT_EQ(DateToDayNum(3, 1, 1000000), -1);

  int32_t m, d, y;
  DayNumToDate(kMaxDayNum, m, d, y);
  // Packs the three parts into one number to compare them together: 12,000,000 + 3,100,000 +
  // 65,535 = 15,165,535.
  EXPECT_EQ(m * 1000000 + d * 100000 + y, 12 * 1000000 + 31 * 100000 + 65535);
  // Day numbers outside the range must set the three outputs to 0. At the first pass they still
  // hold 12, 31 and 65535 from above, so a call that left them alone would fail.
  for (int32_t j : {kMinDayNum - 1, kMaxDayNum + 1, 0, -1, INT32_MIN, INT32_MAX}) {
    DayNumToDate(j, m, d, y);
    // The OR is 0 only when month, day and year are each 0.
    EXPECT_EQ(m | d | y, 0) << j;
  }
}

// Walks every day of the range with a plain calendar counter and checks both conversions.
TEST(CalendarTest, EveryDayRoundTrips) {
  // March 1 of year 0 is the date of kMinDayNum, so counter and day number start together.
  int32_t month = 3, day = 1, year = 0;
  for (int32_t j = kMinDayNum; j <= kMaxDayNum; ++j) {
    int32_t m, d, y;
    DayNumToDate(j, m, d, y);
    // A plain test instead of an EXPECT for each day, as the loop makes about 24 million passes.
    // FAIL also leaves the test at the first mismatch, which keeps one error from being repeated
    // for each later day.
    if (m != month || d != day || y != year || DateToDayNum(month, day, year) != j) {
      FAIL() << "day " << j << ": expected " << month << "/" << day << "/" << year << ", got " << m
             << "/" << d << "/" << y << ", back " << DateToDayNum(month, day, year);
    }
    // The month ends where the next day is no longer valid. On February 28, 4000 the 29th is
    // refused, so the counter goes to March 1, and DayNumToDate has to agree.
    if (IsValidDate(month, day + 1, year)) {
      ++day;
    } else if (month < 12) {
      ++month, day = 1;
    } else {
      ++year, month = 1, day = 1;
    }
  }
  // After the last day the counter has moved one step further, to January 1, 65536: 655,360,000 +
  // 100 + 1.
  EXPECT_EQ(year * 10000 + month * 100 + day, 655360101);
}

TEST_F(DatesTest, Stamps) {
  EXPECT_EQ(DateToStamp(DateToDayNum(12, 31, 1999)), "19991231");
  EXPECT_EQ(DateToStamp(kMinDayNum), "00000301");
  // A number outside the calendar is written as zeros, but -1, which DateToDayNum returns for an
  // invalid date, as eight blanks.
  EXPECT_EQ(DateToStamp(0), "00000000");
  EXPECT_EQ(DateToStamp(kMaxDayNum + 1), "00000000");
  EXPECT_EQ(DateToStamp(-1), "        ");
  // Five-digit years keep their last four digits within the eight characters.
  EXPECT_EQ(DateToStamp(kMaxDayNum), "55351231");
  EXPECT_EQ(DateToStamp(DateToDayNum(1, 2, 10000)), "00000102");
}

TEST_F(DatesTest, TextInEveryStyle) {
  // Month 02, day 05 and year 01 all differ, so a style that swaps two parts cannot pass.
  const int32_t j = DateToDayNum(2, 5, 2001);
  // The blank form keeps the width and separators of the style. With the century on, the year's
  // place is two blanks wider: "  /  /  " becomes "  /  /    ".
  struct Case {
    uint8_t style;
    bool century;
    const char* date;
    const char* empty;
  } cases[] = {
      {dsMdySlash, false, "02/05/01", "  /  /  "},  {dsMdySlash, true, "02/05/2001", "  /  /    "},
      {dsYmdDot, false, "01.02.05", "  .  .  "},    {dsYmdDot, true, "2001.02.05", "    .  .  "},
      {dsDmySlash, false, "05/02/01", "  /  /  "},  {dsDmySlash2, true, "05/02/2001", "  /  /    "},
      {dsDmyDot, false, "05.02.01", "  .  .  "},    {dsDmyDash, true, "05-02-2001", "  -  -    "},
      {dsYmdSlash, false, "01/02/05", "  /  /  "},  {dsYmdSlash, true, "2001/02/05", "    /  /  "},
      {dsMdyDash, false, "02-05-01", "  -  -  "},   {dsMdySlash2, true, "02/05/2001", "  /  /    "},
      {dsDmySlash3, false, "05/02/01", "  /  /  "}, {dsYmdSlash2, true, "2001/02/05", "    /  /  "},
      {42, false, "02/05/01", "  /  /  "},  // unknown styles write like style 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << int{c.style} << " century " << c.century);
    DateStyle = c.style;
    CenturyOn = c.century;
    EXPECT_EQ(DateToText(j), c.date);
    EXPECT_EQ(DateToText(-1), c.empty);
    // Unlike DateToStamp, the text form treats a number past the end just like -1.
    EXPECT_EQ(DateToText(kMaxDayNum + 1), c.empty);
  }
}

TEST_F(DatesTest, TextOfSmallAndLargeYears) {
  CenturyOn = true;
  EXPECT_EQ(DateToText(DateToDayNum(3, 1, 5)), "03/01/0005");
  // The year's place holds four digits, so 65535 loses its first one and reads 5535; year 5 is
  // filled up to 0005.
  EXPECT_EQ(DateToText(kMaxDayNum), "12/31/5535");
  CenturyOn = false;
  EXPECT_EQ(DateToText(DateToDayNum(1, 1, 2000)), "01/01/00");
  DateStyle = dsYmdSlash;
  EXPECT_EQ(DateToText(DateToDayNum(1, 1, 2000)), "00/01/01");
}

TEST_F(DatesTest, ReadingText) {
  // The rows with year 99 expect 2099, not this date: the clock says 2003 and supplies the missing
  // 20.
  const int32_t dec31 = DateToDayNum(12, 31, 1999);
  const int32_t jan5 = DateToDayNum(1, 5, 1999);
  // In the month-first and day-first rows the parts stand in fixed columns: "1/5/1999" fails,
  // while " 1/ 5/1999" is read, a blank taking the place of the leading zero. With dsYmdSlash the
  // year may be longer, as in "10000/01/1", but not absent.
  struct Case {
    uint8_t style;
    const char* text;
    int32_t expected;
  } cases[] = {
      {dsMdySlash, "12/31/1999", dec31},
      {dsMdySlash, "12/31/99", DateToDayNum(12, 31, 2099)},
      {dsMdySlash, "1/5/1999", -1},
      {dsMdySlash, "01/05/1999", jan5},
      {dsMdySlash, " 1/ 5/1999", jan5},
      {dsMdySlash, "13/01/1999", -1},
      {dsMdySlash, "02/30/1999", -1},
      {dsMdySlash, "12/31/1999 trailing", dec31},
      {dsMdySlash, "12/31/", -1},
      {dsMdySlash, "12/31/19x9", -1},
      {dsMdySlash, "  /  /    ", -1},
      {dsMdyDash, "12-31-1999", dec31},
      {dsMdySlash2, "12.31.1999", dec31},  // any separator serves
      {dsDmySlash, "31/12/1999", dec31},
      {dsDmyDot, "31.12.1999", dec31},
      {dsDmyDash, "31-12-99", DateToDayNum(12, 31, 2099)},
      {dsDmySlash3, "12/31/1999", -1},
      {dsYmdSlash, "1999/12/31", dec31},
      {dsYmdSlash2, "99/12/31", DateToDayNum(12, 31, 2099)},
      {dsYmdSlash, "10000/01/1", DateToDayNum(1, 1, 10000)},
      {dsYmdSlash, "/12/31", -1},
      {dsYmdDot, "1999.12.31", -1},
      {dsYmdDot, "99/12/31", -1},
      {42, "12/31/1999", -1},
      {dsMdySlash, "03/01/0000", kMinDayNum},
      {dsMdySlash, "02/28/0000", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << int{c.style} << " \"" << c.text << "\"");
    // CenturyOn stays false from the reset, yet four-digit years are read whole. The text decides
    // whether a century is added, not the switch.
    DateStyle = c.style;
    EXPECT_EQ(TextToDate(c.text), c.expected);
  }
}

TEST_F(DatesTest, StampLayoutInEveryStyle) {
  // Eight digits without separators are read as year, month and day whatever the style, even an
  // unknown one such as 42.
  for (int style : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 42}) {
    SCOPED_TRACE(style);
    DateStyle = static_cast<uint8_t>(style);
    EXPECT_EQ(TextToDate("19991231"), DateToDayNum(12, 31, 1999));
    EXPECT_EQ(TextToDate("00000301"), kMinDayNum);
    EXPECT_EQ(TextToDate("19990229"), -1);
    EXPECT_EQ(TextToDate("1999123"), DateToDayNum(12, 3, 1999));  // a short day part
    EXPECT_EQ(TextToDate("199912"), -1);
    EXPECT_EQ(TextToDate(""), -1);
    // TextToDateNum answers 0 for an invalid date where TextToDate answers -1.
    EXPECT_EQ(TextToDateNum("19991231"), DateToDayNum(12, 31, 1999));
    EXPECT_EQ(TextToDateNum("19991232"), 0);
  }
}

TEST_F(DatesTest, CenturyComesFromTheClockOnce) {
  // The prefix is two characters wide and filled with a blank: year 950 gives " 9", and "99" then
  // reads as year 999.
  clock_.year = 950;
  EXPECT_EQ(CenturyPrefix(), " 9");
  EXPECT_EQ(TextToDate("12/31/99"), DateToDayNum(12, 31, 999));
  // The new year has no effect yet, because the century was kept from the first call; the count of
  // 1 confirms it.
  clock_.year = 2150;
  EXPECT_EQ(CenturyPrefix(), " 9");
  EXPECT_EQ(clock_.today_calls, 1);
  ResetDateSettings();
  // After the reset the reading itself asks the clock, 2150 giving 21 and so 2199. CenturyPrefix
  // then reuses that answer, which leaves the count at 2.
  EXPECT_EQ(TextToDate("12/31/99"), DateToDayNum(12, 31, 2199));
  EXPECT_EQ(CenturyPrefix(), "21");
  EXPECT_EQ(clock_.today_calls, 2);
}

TEST_F(DatesTest, SettingsAndToday) {
  // Moves the three settings away from their defaults, so that the reset has something to restore.
  DateStyle = dsYmdSlash2;
  CenturyOn = true;
  DefaultTableExt = ".XYZ";
  ResetDateSettings();
  EXPECT_EQ(DateStyle, dsMdySlash);
  EXPECT_FALSE(CenturyOn);
  EXPECT_EQ(DefaultTableExt, ".DBF");

  clock_.year = 2024, clock_.month = 2, clock_.day = 29, clock_.day_of_week = 4;
  int32_t y, m, d, w;
  // The year comes first here, whereas DayNumToDate puts it last; the arguments are all int32_t,
  // so the compiler would not notice a swap.
  GetToday(y, m, d, w);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
  EXPECT_EQ(w, 4);
}

}  // namespace
}  // namespace velmora
