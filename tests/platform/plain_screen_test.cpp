// The plain-line screen: what a log of the console looks like when the output is no terminal.
#include "platform/plain_screen.h"

#include <string>

#include "gtest/gtest.h"

namespace velmora {
namespace {

class PlainScreenTest : public ::testing::Test {
 protected:
  std::string log_;
  int lines_ = 0;
  PlainScreen screen_{[this](std::string_view line) {
    log_ += line;
    ++lines_;
  }};

  // What the converter does for one table: header rows, name, counts, final text.
  void ConvertTable(const std::string& name, int records) {
    screen_.GotoXY(1, 2);
    screen_.Write("press <Esc> to abort");
    screen_.GotoXY(1, 3);
    screen_.ClearToEndOfRow();
    screen_.Write(name);
    for (int i = 1; i <= records; ++i) {
      screen_.GotoXY(20, screen_.WhereY());
      screen_.Write(std::to_string(i) + "/" + std::to_string(records));
    }
    screen_.GotoXY(20, screen_.WhereY());
    screen_.Write("done!                  ");
  }
};

TEST_F(PlainScreenTest, TypicalRunLogsOneLinePerRowEvent) {
  screen_.ClearScreen();
  screen_.Write("velmora 0.75 - free of charge\r\n");
  screen_.Write("\r\n");
  ConvertTable("CUST.Sql", 1000);
  ConvertTable("ORDERS.Sql", 3);
  screen_.Flush();
  EXPECT_EQ(log_,
            "velmora 0.75 - free of charge\r\n"
            "press <Esc> to abort\r\n"
            "CUST.Sql           done!\r\n"
            "ORDERS.Sql         done!\r\n");
  screen_.Flush();
  EXPECT_EQ(lines_, 4) << "an unchanged row was handed out again";
}

TEST_F(PlainScreenTest, RowClearedAndWrittenAlikeIsLoggedAgain) {
  ConvertTable("CUST.Sql", 2);
  ConvertTable("CUST.Sql", 2);  // a second table of the same name
  screen_.Flush();
  EXPECT_EQ(log_,
            "press <Esc> to abort\r\n"
            "CUST.Sql           done!\r\n"
            "CUST.Sql           done!\r\n");
}

TEST_F(PlainScreenTest, RowLeftAndReenteredIsLoggedWhenChanged) {
  screen_.GotoXY(1, 3);
  screen_.Write("A.Sql");
  screen_.Write("\r\n");
  screen_.Write("Directory: X\r\nError converting A\r\n");
  screen_.GotoXY(1, 3);  // back up: unchanged, nothing new
  screen_.GotoXY(7, 3);
  screen_.Write("x");  // changed: logged when left
  screen_.GotoXY(1, 9);
  EXPECT_EQ(log_, "A.Sql\r\nDirectory: X\r\nError converting A\r\nA.Sql x\r\n");
  EXPECT_EQ(screen_.WhereX(), 1);
  EXPECT_EQ(screen_.WhereY(), 9);
}

TEST_F(PlainScreenTest, CrReturnsLfMovesOnAndEmptyRowsStaySilent) {
  screen_.Write("abcdef\rXY");
  EXPECT_EQ(screen_.WhereX(), 3);
  screen_.Write("\n\n\n");
  EXPECT_EQ(screen_.WhereY(), 4);
  EXPECT_EQ(screen_.WhereX(), 3);  // LF keeps the column
  screen_.Write("z");
  screen_.Flush();
  EXPECT_EQ(log_, "XYcdef\r\n  z\r\n");
}

TEST_F(PlainScreenTest, EightBitBytesPassUnchanged) {
  screen_.Write("cannot open file \xAFNOTHERE.DBF\xAE\r\n");
  EXPECT_EQ(log_, "cannot open file \xAFNOTHERE.DBF\xAE\r\n");
}

}  // namespace
}  // namespace velmora
