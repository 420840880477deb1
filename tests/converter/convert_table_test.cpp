// Whole conversions of small tables: script and dump text, options, progress line, Esc.
#include "converter/convert_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "converter/exit_codes.h"
#include "converter/version.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "tests/converter/conversion_fixture.h"
#include "tests/support/fault_env.h"

namespace velmora::testing {
namespace {

// The exact head of a script under default settings, so a changed word or blank line there fails
// the tests that compare with it. The SQL_MODE it sets leaves out the strict modes, under which
// the server would refuse values such as '' for a date, and NO_AUTO_VALUE_ON_ZERO, so a 0 in the
// key column still draws the next number. The "flush tables" line is part of it, so a /noflush
// script does not start with this text.
const std::string kHead =
    "# MySQL script created by velmora " + std::string(kVersion) +
    "\r\n"
    "# thanks to the two friends who tested the first releases and sent reports\r\n"
    "# a current port of MySQL for OS/2 is listed at https://www.example.org/os2/ \r\n"
    "\r\n"
    "/*!40101 SET NAMES latin1 */;\r\n"
    "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_ENGINE_SUBSTITUTION' */;\r\n"
    "\r\n"
    "flush tables;\r\n"
    "\r\n";
// Starts with the CR LF of the blank line that parts it from the last statement, so a text put
// before it ends with just its own CR LF.
const std::string kTail = "\r\n/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n";

// Returns a table without records; a caller adds its own, or writes it as it is to test an empty
// table.
DbfBuilder NameQty() {
  DbfBuilder t;
  t.Field("NAME", 'C', 20).Field("QTY", 'N', 5);
  return t;
}

using ConvertTableTest = ConversionTest;

TEST_F(ConvertTableTest, WholeScriptWithDefaults) {
  DbfBuilder t = NameQty();
  // The flag true marks the second record deleted: it gives no insert line, yet it counts in the
  // progress total, hence 3/3 for two inserts. The spaces on both sides of O'Brien are trimmed and
  // its quote is escaped.
  t.Record({"Smith", "12"}).Record({"Gone", "1"}, true).Record({"  O'Brien ", "-7"});
  Write("T.DBF", t);
  // The argument is in lower case while the file is T.DBF; the table and the script still come out
  // as T and T.Sql.
  EXPECT_EQ(Run({"t.dbf"}).code, 0);
  EXPECT_EQ(Read("T.Sql"), kHead +
                               "# delete table if already exists\r\n"
                               "drop table if exists T;\r\n"
                               "\r\n"
                               "# create a new table\r\n"
                               "create table T (\r\n"
                               "  TID int unsigned not null auto_increment primary key,\r\n"
                               "  NAME Char(20) default '' not null,\r\n"
                               "  QTY Int(5) default 0 not null\r\n"
                               ") character set latin1;\r\n"
                               "\r\n"
                               "insert into T values (0,'Smith',12);\r\n"
                               "insert into T values (0,'O\\'Brien',-7);\r\n" +
                               kTail);
  EXPECT_EQ(console().RowText(2), "press <Esc> to abort");
  // The status starts at column 19 counted from 0: five characters of "T.Sql" and 14 spaces.
  EXPECT_EQ(console().RowText(3), "T.Sql" + std::string(14, ' ') + "done!");
  // The counts are looked for in the transcript because "done!" has replaced them on the row by
  // now.
  EXPECT_NE(console().transcript().find("1/3"), std::string::npos);
  EXPECT_NE(console().transcript().find("3/3"), std::string::npos);
}

DbfBuilder AllTypes() {
  DbfBuilder t;
  t.Field("NAME", 'C', 12)
      .Field("PRICE", 'N', 8, 2)
      .Field("SINCE", 'D', 8)
      .Field("OK", 'L', 1)
      .Field("AS", 'C', 3)
      .Field("RATE", 'F', 6, 1);
  // The first record fills every field, the second holds blanks, a zero and a lower-case n, and
  // the third a backslash, a negative number and a logical value that is neither true nor false.
  // The script and the dump test share them, so a change here needs both expected texts changed.
  t.Record({"a\tb \"q\"", "12.5", "20240115", "Y", "x", " 1.5"});
  t.Record({"   ", "0", "", "n", "", ""});
  t.Record({"C:\\X", "-3", "", "?", "", ""});
  return t;
}

TEST_F(ConvertTableTest, ValuesOfEveryTypeInAScript) {
  Write("V.DBF", AllTypes());
  // The three options take out the TID column, the "not null" of the columns and the drop
  // statement. What is left shows the type mapping: N 8,2 becomes Decimal(10,2), F becomes Double,
  // and the column AS is renamed AS_. The TAB in the first value stays a raw byte in a script.
  ASSERT_EQ(Run({"V", "/noid", "/nonull", "/nodrop"}).code, 0);
  EXPECT_EQ(Read("V.Sql"),
            kHead +
                "# create a new table\r\n"
                "create table V (\r\n"
                "  NAME Char(12) default '',\r\n"
                "  PRICE Decimal(10,2) default 0,\r\n"
                "  SINCE Date default '0000-00-00',\r\n"
                "  OK Enum('T','F'),\r\n"
                "  AS_ Char(3) default '',\r\n"
                "  RATE Double default 0\r\n"
                ") character set latin1;\r\n"
                "\r\n"
                "insert into V values ('a\tb \\\"q\\\"',12.50,'2024-01-15','T','x',1.5);\r\n"
                "insert into V values ('',0.00,'','F','',0);\r\n"
                "insert into V values ('C:\\\\X',-3.00,'','','',0);\r\n" +
                kTail);
}

TEST_F(ConvertTableTest, DumpWithLockAndDatabase) {
  Write("V.DBF", AllTypes());
  // The database name is joined to its option, so /dbsales gives "use sales;".
  ASSERT_EQ(Run({"v.dbf", "/dump", "/lockw", "/dbsales"}).code, 0);
  const std::string script = Read("V.Sql");
  EXPECT_NE(script.find("use sales;\r\n\r\n# delete table"), std::string::npos);
  // Under /dump the script ends with the load statement in place of the inserts, and the write
  // lock gets no unlock line, which the search for "unlock" below confirms.
  const std::string tail =
      ") character set latin1;\r\n\r\nlock tables V write;\r\n\r\n"
      "load data local infile 'V.Dmp' into table V character set latin1 fields terminated by "
      "'\\t' lines terminated by '\\r\\n';\r\n\r\n/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n";
  // Without this check a script shorter than the tail would wrap the unsigned subtraction below,
  // and substr would throw instead of the test failing plainly.
  ASSERT_GE(script.size(), tail.size());
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
  EXPECT_EQ(script.find("insert"), std::string::npos);
  EXPECT_EQ(script.find("unlock"), std::string::npos);
  // The leading 0 is the value for the key column. A TAB inside a value must be written as
  // backslash and t here, since a raw one would separate two columns; an empty value is just
  // nothing between two TABs.
  EXPECT_EQ(Read("V.Dmp"),
            "0\ta\\tb \\\"q\\\"\t12.50\t2024-01-15\tT\tx\t1.5\r\n"
            "0\t\t0.00\t\tF\t\t0\r\n"
            "0\tC:\\\\X\t-3.00\t\t\t\t0\r\n");
  EXPECT_EQ(console().RowText(3), "V.Sql" + std::string(14, ' ') + "done!");
}

TEST_F(ConvertTableTest, DamagedDateCannotEndItsQuotedValue) {
  DbfBuilder t;
  t.Field("D", 'D', 12);
  // The date is cut by position into four, two and the remaining characters, joined by hyphens:
  // 20'4, then TAB and x, then ); give 20'4-, TAB, x-);. The quote must be escaped after that, or
  // the value would end early and the rest would be read as SQL.
  t.Record({"20'4\tx);"});
  Write("D.DBF", t);
  ASSERT_EQ(Run({"D", "/noid"}).code, 0);
  EXPECT_NE(Read("D.Sql").find("insert into D values ('20\\'4-\tx-);');\r\n"), std::string::npos);
  ASSERT_EQ(Run({"D", "/noid", "/dump"}).code, 0);
  // The dump has the same pieces, but with the TAB escaped as well.
  EXPECT_EQ(Read("D.Dmp"), "20\\'4-\\tx-);\r\n");
}

TEST_F(ConvertTableTest, MemoLinesJoined) {
  DbtBuilder memo;
  // Add returns the block number, which the table stores as text in its memo field; that is how
  // record 1 finds its note. Record 2 names no block and gives an empty value.
  const int block = memo.Add("a\r\nb'\r\nc\tx");
  DbfBuilder t(0x83);
  t.Field("ID", 'N', 3).Field("NOTES", 'M', 10);
  t.Record({"1", std::to_string(block)}).Record({"2", ""});
  Write("M.DBF", t);
  WriteFileBytes(dir_ / "M.DBT", memo.Build());
  ASSERT_EQ(Run({"M", "/noid"}).code, 0);
  const std::string script = Read("M.Sql");
  EXPECT_NE(script.find("  NOTES LongText default '' not null\r\n"), std::string::npos);
  // A CR LF in a memo becomes the two characters \n, not \r\n as ordinary escaping would give, so
  // the record stays on one line of the script.
  EXPECT_NE(script.find("insert into M values (1,'a\\nb\\'\\nc\tx');\r\n"), std::string::npos);
  EXPECT_NE(script.find("insert into M values (2,'');\r\n"), std::string::npos);
  ASSERT_EQ(Run({"M", "/noid", "/dump"}).code, 0);
  EXPECT_EQ(Read("M.Dmp"), "1\ta\\nb\\'\\nc\\tx\r\n2\t\r\n");
}

TEST_F(ConvertTableTest, MemoFieldWithoutMemoFileGivesEmptyValues) {
  DbfBuilder t;  // version 3 and no memo block named: the engine opens it without a memo file
  t.Field("NOTES", 'M', 10).Field("N", 'N', 2);
  t.Record({"0", "5"});
  Write("NM.DBF", t);
  ASSERT_EQ(Run({"NM", "/noid"}).code, 0);
  EXPECT_NE(Read("NM.Sql").find("insert into NM values ('',5);"), std::string::npos);
  ASSERT_EQ(Run({"NM", "/noid", "/dump"}).code, 0);
  // The line begins with a TAB because the memo column is empty but still has its place; without
  // it the 5 would be loaded into NOTES.
  EXPECT_EQ(Read("NM.Dmp"), "\t5\r\n");
}

// One run of the option test: its options without the table name, then texts the script must hold
// and texts it must not.
struct OptionCase {
  std::vector<std::string> args;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST_F(ConvertTableTest, Options) {
  DbfBuilder t = NameQty();
  // The deleted record comes first so that the /keepdel case can show that it is written in its
  // place, before Smith.
  t.Record({"Gone", "1"}, true).Record({"Smith", "12"});
  Write("T.DBF", t);
  // The cases run in one directory, each replacing the T.Sql of the one before, and also show that
  // options do not carry over: /nonull expects the TID column that /noid left out, and /noflush
  // expects the delete comment that /nodrop left out. A bare /db gives no use statement, and a
  // name with a hyphen is put in backquotes.
  const std::vector<OptionCase> cases = {
      {{},
       {"insert into T values (0,'Smith',12);", "drop table if exists T;", " not null,"},
       {"'Gone'", "use ", "lock tables", "unlock"}},
      {{"/noid"}, {"insert into T values ('Smith',12);"}, {"TID", "(0,"}},
      {{"/nodrop"}, {"# create a new table"}, {"drop table", "# delete table"}},
      {{"/nonull"},
       {"  TID int unsigned not null auto_increment primary key,", "Int(5) default 0\r\n"},
       {"default '' not null"}},
      {{"/lockr"},
       {"\r\n\r\nlock tables T read;\r\n\r\ninsert", "12);\r\n\r\nunlock tables;\r\n\r\n"},
       {}},
      {{"/keepdel"}, {"(0,'Gone',1);\r\ninsert into T values (0,'Smith',12);"}, {}},
      {{"/db"}, {}, {"use "}},
      {{"/dbmy-db"}, {"\r\nuse `my-db`;\r\n\r\n"}, {}},
      {{"/noflush"}, {"*/;\r\n\r\n# delete table"}, {"flush"}},
  };
  for (const OptionCase& k : cases) {
    std::string label;
    for (const std::string& a : k.args) label += a + " ";
    SCOPED_TRACE(label);
    // The table name is added to a copy, after the options, so these runs also show that options
    // may stand before the table.
    ASSERT_EQ(Run([&] {
                auto args = k.args;
                args.push_back("T");
                return args;
              }())
                  .code,
              0);
    const std::string script = Read("T.Sql");
    for (const std::string& s : k.present) EXPECT_NE(script.find(s), std::string::npos) << s;
    for (const std::string& s : k.absent) EXPECT_EQ(script.find(s), std::string::npos) << s;
  }
}

TEST_F(ConvertTableTest, EmptyTableKeepsLockLinesAndEmptyDump) {
  Write("E.DBF", NameQty());
  ASSERT_EQ(Run({"E", "/lockw"}).code, 0);
  const std::string script = Read("E.Sql");
  // The extra CR LF before "unlock tables" is the blank line that otherwise follows the inserts;
  // it stays when there are none.
  const std::string tail =
      ") character set latin1;\r\n\r\nlock tables E write;\r\n\r\n\r\nunlock tables;\r\n" + kTail;
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
  EXPECT_EQ(script.find("insert"), std::string::npos);
  ASSERT_EQ(Run({"E", "/dump"}).code, 0);
  EXPECT_EQ(Read("E.Dmp"), "");
  EXPECT_EQ(console().RowText(3), "E.Sql" + std::string(14, ' ') + "done!");
}

TEST_F(ConvertTableTest, OutsideNamesAreQuotedInEveryStatement) {
  DbfBuilder t;
  // Names that differ in how they are made usable: ORDER and X;DROPID are put in backquotes, while
  // AS becomes AS_ and needs none.
  t.Field("ORDER", 'C', 5).Field("X;DROPID", 'N', 2).Field("AS", 'C', 1);
  t.Record({"a", "1", "b"});
  Write("X;DROP DATABASE Y.dbf", t);
  // The file was written with the extension .dbf and is asked for as .DBF, so it has to be found
  // whatever the case of its name.
  ASSERT_EQ(Run({"X;DROP DATABASE Y.DBF", "/lockr"}).code, 0);
  const std::string script = Read("X;DROP DATABASE Y.Sql");
  // The key column takes the whole table name plus ID, so it needs the backquotes too. Without
  // them, the semicolon in the name would end the statement and the rest would run as one of its
  // own.
  for (const char* line : {
           "drop table if exists `X;DROP DATABASE Y`;\r\n",
           "create table `X;DROP DATABASE Y` (\r\n",
           "  `X;DROP DATABASE YID` int unsigned not null auto_increment primary key,\r\n",
           "  `ORDER` Char(5) default '' not null,\r\n",
           "  `X;DROPID` Int(2) default 0 not null,\r\n",
           "  AS_ Char(1) default '' not null\r\n",
           "lock tables `X;DROP DATABASE Y` read;\r\n",
           "insert into `X;DROP DATABASE Y` values (0,'a',1,'b');\r\n",
       }) {
    EXPECT_NE(script.find(line), std::string::npos) << line;
  }
  ASSERT_EQ(Run({"X;DROP DATABASE Y.DBF", "/dump"}).code, 0);
  // The name appears twice under different rules: as a quoted string for the dump file and in
  // backquotes for the table.
  EXPECT_NE(Read("X;DROP DATABASE Y.Sql")
                .find("load data local infile 'X;DROP DATABASE Y.Dmp' into table "
                      "`X;DROP DATABASE Y` character set latin1 fields"),
            std::string::npos);
}

TEST_F(ConvertTableTest, KeyColumnMadeUniqueAndQuotesInDumpName) {
  DbfBuilder t;
  // The key column of table O'T would be O'TID, which equals this field when case is ignored, as
  // the server does with column names. The key column therefore gets an underscore and the field
  // keeps its name.
  t.Field("o'tid", 'N', 2);
  t.Record({"4"});
  Write("O'T.DBF", t);
  ASSERT_EQ(Run({"O'T", "/dump"}).code, 0);
  const std::string script = Read("O'T.Sql");
  EXPECT_NE(script.find("  `O'TID_` int unsigned"), std::string::npos);
  EXPECT_NE(script.find("  `o'tid` Int(2)"), std::string::npos);
  // In the file name the quote is escaped with a backslash; inside backquotes it stands as it is.
  EXPECT_NE(script.find("infile 'O\\'T.Dmp' into table `O'T` character set latin1 fields"),
            std::string::npos);
  EXPECT_EQ(Read("O'T.Dmp"), "0\t4\r\n");
}

TEST_F(ConvertTableTest, TwoHundredFiftyFiveFields) {
  DbfBuilder t;
  // 255 fields and /noid make the column list exactly the fields, so the check at its end proves
  // that the last one is there and has no comma after it.
  for (int i = 1; i <= 255; ++i) t.Field("F" + std::to_string(i), 'C', 1);
  Write("W.DBF", t);
  ASSERT_EQ(Run({"W", "/noid"}).code, 0);
  const std::string script = Read("W.Sql");
  EXPECT_NE(script.find("  F1 Char(1) default '' not null,\r\n"), std::string::npos);
  EXPECT_NE(script.find("  F254 Char(1) default '' not null,\r\n  F255 Char(1) default '' not "
                        "null\r\n) character set latin1;\r\n"),
            std::string::npos);
}

// Esc after a record, also after the last one, ends the run with kExitAborted: the table shows
// "Aborted by user!", its earlier outputs stay as they were (no output where there was none),
// the tables behind it are not converted, and no temporary file is left.
TEST_F(ConvertTableTest, EscAbortsTheRunAndLeavesTheEarlierOutputs) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string table;  // the one aborted
  } cases[] = {
      {"after the first of two records", {"T", "/noid"}, "T"},
      {"after the last record, where no script was", {"ONE", "/noid"}, "ONE"},
      {"a dump, with a table behind", {"T", "NEXT", "/dump"}, "T"},
  };
  DbfBuilder t = NameQty();
  t.Record({"A", "1"}).Record({"B", "2"});
  Write("T.DBF", t);
  Write("NEXT.DBF", t);
  DbfBuilder one = NameQty();
  one.Record({"A", "1"});
  Write("ONE.DBF", one);
  // ONE has no entry here: its case checks that an aborted run leaves no script where there was
  // none.
  const std::pair<const char*, const char*> earlier[] = {
      {"T.Sql", "old script"}, {"T.Dmp", "old dump"}, {"NEXT.Sql", "next"}};
  // The end pointer leaves the terminating zero out, so that the text read back compares equal.
  for (const auto& [name, text] : earlier)
    WriteFileBytes(dir_ / name, Bytes(text, text + strlen(text)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The Esc waits from the start, so the first key test, after record 1, finds it. For T that is
    // halfway, for ONE it is after the last record, when the outputs might otherwise already be
    // put in place.
    RunResult r = Run(c.args, "\x1b");
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.code, kExitAborted);
    // Pads to column 19 whatever the name: 14 spaces after T.Sql, 12 after ONE.Sql.
    EXPECT_EQ(console().RowText(3),
              c.table + ".Sql" + std::string(19 - c.table.size() - 4, ' ') + "Aborted by user!");
    EXPECT_EQ(console().transcript().find("done!"), std::string::npos);
    for (const auto& [name, text] : earlier) EXPECT_EQ(Read(name), text) << name;
    // NEXT.Dmp would appear if the third case went on to the table behind the aborted one.
    for (const char* name : {"ONE.Sql", "ONE.Dmp", "NEXT.Dmp"})
      EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      // Temporary outputs are recognised by ".~" in their names.
      EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos) << entry.path();
    }
  }
}

TEST_F(ConvertTableTest, OtherKeysAreDiscardedOnePerRecord) {
  DbfBuilder t = NameQty();
  t.Record({"A", "1"}).Record({"B", "2"});
  Write("T.DBF", t);
  RunResult r = Run({"T"}, "xy\x1b");  // x and y are read after records 1 and 2
  EXPECT_FALSE(r.halted);
  // Just the Esc is left. Had a key test emptied the whole queue, it would have met the Esc and
  // aborted the run.
  EXPECT_EQ(console().keys_left(), 1u);
  EXPECT_EQ(console().RowText(3), "T.Sql" + std::string(14, ' ') + "done!");
}

TEST_F(ConvertTableTest, ReadOnlyEarlierScriptIsReplaced) {
  Write("T.DBF", NameQty());
  const std::string old = dir_ / "T.Sql";
  WriteFileBytes(old, {'o', 'l', 'd'});
  // Opening this file for writing is refused to an ordinary user, while putting a new file in its
  // place needs rights on the directory alone. An output that overwrote the old file directly
  // would fail here.
  ASSERT_EQ(chmod(old.c_str(), 0444), 0);
  ASSERT_EQ(Run({"T"}).code, 0);
  EXPECT_EQ(Read("T.Sql").substr(0, kHead.size()), kHead);
}

// A console that notes, at the first key test, whether the failure lines were flushed (so that
// plain-line output shows them) and the beep sounded before.
class WaitWatch : public TestConsole {
 public:
  using TestConsole::TestConsole;
  // Keeps a copy of the transcript as it is now, so that text written later without a flush is
  // missing from it and shows up in the comparison.
  void Flush() override { flushed_ = transcript(); }
  void Beep() override {
    beeped_ = true;
    TestConsole::Beep();
  }
  bool KeyPressed() override {
    // Noted at the first test alone; later tests of the same wait must not replace it with a later
    // state.
    if (!asked_) at_wait_ = {flushed_, beeped_};
    asked_ = true;
    return TestConsole::KeyPressed();
  }
  // The text flushed and whether the beep had sounded, both as of the first key test.
  std::pair<std::string, bool> at_wait_;

 private:
  std::string flushed_;
  bool beeped_ = false;
  bool asked_ = false;
};

TEST_F(ConvertTableTest, ScriptNotCreatableIsReportedAndTheKeyDiscarded) {
  Write("T.DBF", NameQty());
  // A directory of the script's name stands in the way, so that T.Sql cannot be created.
  ASSERT_EQ(mkdir((dir_ / "T.Sql").c_str(), 0755), 0);
  auto watch = std::make_unique<WaitWatch>("\x1b");
  // Taken before the move: the object stays where it is and the fixture owns it from then on, so
  // the reference holds until the next run or TearDown.
  WaitWatch& seen = *watch;
  RunResult r = Run(std::move(watch), {"T"});
  EXPECT_FALSE(r.halted);  // the Esc ended the wait and was discarded
  EXPECT_EQ(r.code, kExitTableFailed);
  EXPECT_EQ(console().keys_left(), 0u);
  EXPECT_EQ(console().beeps(), 1);
  // The table is reported as every failed table is, with the reason; the lines are flushed and
  // the beep has sounded when the wait begins.
  const std::string& out = console().transcript();
  EXPECT_TRUE(out.ends_with("T.Sql\r\nDirectory: " + CurrentDirectory() +
                            "\r\nError converting T: cannot create T.Sql: access denied\r\n"))
      << out;
  // Equal to the full transcript, so nothing was left unflushed at the wait and nothing was
  // written after it.
  EXPECT_EQ(seen.at_wait_, std::make_pair(out, true));
  EXPECT_EQ(out.find("done!"), std::string::npos);
}

TEST_F(ConvertTableTest, Os2PausesEveryHundredRecords) {
  DbfBuilder t;
  t.Field("N", 'N', 3);
  // 250 records give a pause after the 100th and the 200th; the last 50 do not fill a hundred and
  // give none.
  for (int i = 0; i < 250; ++i) t.Record({std::to_string(i)});
  Write("P.DBF", t);
  SetProfileForTesting(&kOs2Profile);
  ASSERT_EQ(Run({"P"}).code, 0);
  EXPECT_EQ(console().delays(), (std::vector<uint32_t>{32, 32}));
  // The second run has a new console, so its list of delays starts empty.
  SetProfileForTesting(&kWindowsProfile);
  ASSERT_EQ(Run({"P"}).code, 0);
  EXPECT_TRUE(console().delays().empty());
}

// A console that, like a terminal, asks for a frame only now and then: the progress line is
// written only then, yet whenever the console is used otherwise it holds what writing it for
// every record would have left, also when the count becomes shorter (the table was cut).
class SeldomFrames : public TestConsole {
 public:
  // Takes the path of the table to cut and the number of the key test that reports a key. Keys are
  // tested once per record, so that number is also the record's.
  SeldomFrames(std::string table, int key_after)
      : table_(std::move(table)), key_after_(key_after) {}
  bool WantsRedraw() override {
    const int rec = ++asked_ + 1;  // asked from the second record on
    // Cuts the last record off while the table is being read: the total drops from 1000 to 999,
    // and the count gets one character shorter, from "100/1000" to "101/999".
    if (rec == 101) std::filesystem::resize_file(table_, kHeader + 999 * kRecLen);
    return rec == 99 || rec == 101;
  }
  bool KeyPressed() override { return ++tested_ == key_after_; }
  int ReadKey() override {
    // Keeps the row as it stands when the key is read, before the run goes on; the x is an
    // ordinary key and is discarded.
    at_key_ = RowText(3);
    return 'x';
  }
  // The file header, one field descriptor and the byte that ends the descriptors. A record is its
  // deletion mark and the four characters of N, so the cut file is 65 + 999 * 5 = 5060 bytes long.
  static constexpr int kHeader = 32 + 32 + 1;
  static constexpr int kRecLen = 1 + 4;
  std::string at_key_;

 private:
  std::string table_;
  int key_after_;
  int asked_ = 0;
  int tested_ = 0;
};

TEST_F(ConvertTableTest, ProgressLineWrittenOnlyForFramesLooksWrittenEveryTime) {
  const std::string pad(14, ' ');
  // Record 101 has a frame of its own; at 250 the last frame is long past, so the count held back
  // must be written before the key is read.
  for (const int key_after : {101, 250}) {
    SCOPED_TRACE(key_after);
    DbfBuilder t;
    t.Field("N", 'N', 4);
    for (int i = 0; i < 1000; ++i) t.Record({std::to_string(i)});
    // Written anew for each pass, as the pass before has cut the file.
    Write("T.DBF", t);
    auto console = std::make_unique<SeldomFrames>(dir_ / "T.DBF", key_after);
    SeldomFrames& seen = *console;
    ASSERT_EQ(Run(std::move(console), {"T"}).code, 0);
    // "100/1000" was never asked for, but it was written before the shorter "101/999".
    EXPECT_EQ(seen.at_key_, "T.Sql" + pad + std::to_string(key_after) + "/9990");
    EXPECT_EQ(seen.RowText(3), "T.Sql" + pad + "done!");
  }
}

// Frames every record (the simple way: the count written for each record) or never.
class FramesAlwaysOrNever : public TestConsole {
 public:
  explicit FramesAlwaysOrNever(bool always) : always_(always) {}
  bool WantsRedraw() override { return always_; }

 private:
  bool always_;
};

// A failure in the middle of the table finds the progress line as writing the count for every
// record leaves it, though the count was held back: a raised write failure, and a fatal read
// failure, whose report is written below that line.
TEST_F(ConvertTableTest, FailureMidTableFindsTheCountOfItsRecord) {
  DbfBuilder t;
  t.Field("TEXT", 'C', 120);
  // Enough text that output has to be written long before the last record, which puts the failing
  // first write in the middle of the table.
  for (int i = 0; i < 5000; ++i) t.Record({std::string(100, 'a' + i % 26)});
  Write("T.DBF", t);
  struct Case {
    const char* label;
    EnvCall call;
    int nth;
  };
  const Case cases[] = {{"write", EnvCall::kWriteAt, 1}, {"read", EnvCall::kReadAt, 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string rows[2];
    // The run with a frame for every record gives the row that the run without frames must match.
    for (const bool always : {true, false}) {
      FaultEnv env(DefaultEnv());
      env.FailNth(c.call, c.nth, reDiskFull);
      SetEnv(&env);
      auto console = std::make_unique<FramesAlwaysOrNever>(always);
      FramesAlwaysOrNever& seen = *console;
      Run(std::move(console), {"T"});
      // Must come before the assertion, which leaves the test when it fails: env dies with this
      // scope, and the program would go on using a destroyed object.
      SetEnv(nullptr);
      // Without a failure both rows would be alike for the wrong reason.
      ASSERT_TRUE(env.Fired());
      rows[always] = seen.RowText(3);
    }
    EXPECT_EQ(rows[false], rows[true]);
    // A count of three or four digits shows that the run stopped well inside the table and that
    // the count was still on the row.
    EXPECT_TRUE(std::regex_match(rows[true], std::regex("T\\.Sql +[1-9][0-9]{2,3}/5000")))
        << rows[true];
  }
}

// The context names the table's directory: its code page and memo file are found there, and the
// outputs go there whatever directory is current when the table is converted.
TEST_F(ConvertTableTest, ContextFindsTheTableFilesWhereverTheRunIs) {
  DbtBuilder memo;
  const int block = memo.Add("note");
  DbfBuilder t(0x83);
  t.Field("NAME", 'C', 6).Field("NOTES", 'M', 10);
  t.Record({"M\xE9xico", std::to_string(block)});
  Write("T.DBF", t);
  WriteFileBytes(dir_ / "T.DBT", memo.Build());
  WriteFileBytes(dir_ / "T.cpg", {'1', '2', '5', '2'});  // else 0xE9 is the OEM page's
  // Sets up console and option by hand, as this test calls ConvertTable itself and not through the
  // fixture's Run.
  console_ = std::make_unique<TestConsole>("");
  SetConsole(console_.get());
  ApplyArgument("/noid");
  // Declared outside the block so that it outlives the context and can be looked at afterwards.
  TempDir elsewhere;
  {
    // Made while the table's directory is still current, then the directory changes: a path kept
    // relative would now lead to the wrong place.
    TTableContext context(Config(), dir_.path() + "/", "T", "T");
    ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
    ConvertTable(context);
  }
  EXPECT_NE(Read("T.Sql").find("insert into T values ('M\xE9xico','note');"), std::string::npos)
      << Read("T.Sql");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

}  // namespace
}  // namespace velmora::testing
