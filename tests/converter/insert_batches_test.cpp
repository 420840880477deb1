// Rows gathered into multi-row INSERT statements of a limited size, and whole /ext scripts.
#include "converter/insert_batches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/converter/conversion_fixture.h"

namespace velmora::testing {
namespace {

constexpr size_t kLimit = TInsertBatches::kMaxStatement;
const std::string kHead = "insert into T values\r\n";

// The statements of Text, each with its end, and the rows of each.
struct Statement {
  std::string text;
  std::vector<std::string> rows;
};

std::vector<Statement> Split(const std::string& text) {
  std::vector<Statement> statements;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(");\r\n", at);
    if (text.compare(at, kHead.size(), kHead) != 0 || end == std::string::npos) {
      ADD_FAILURE() << "no statement at " << at;
      break;
    }
    Statement s;
    s.text = text.substr(at, end + 4 - at);
    const std::string body = text.substr(at + kHead.size(), end + 1 - at - kHead.size());
    for (size_t from = 0;;) {
      const size_t next = body.find("),\r\n(", from);
      s.rows.push_back(body.substr(from, next == std::string::npos ? next : next + 1 - from));
      if (next == std::string::npos) break;
      from = next + 4;
    }
    statements.push_back(s);
    at = end + 4;
  }
  return statements;
}

std::string Row(size_t size, char fill) {
  return "(" + std::string(size - 2, fill) + ")";
}

std::string Batched(const std::vector<std::string>& rows) {
  TTextOutput out;
  out.OpenInMemory();
  TInsertBatches batches(out, "insert into T values");
  for (const std::string& row : rows) batches.Add(row);
  batches.Finish();
  return std::string(out.Held());
}

TEST(InsertBatches, StatementsStayWithinTheLimitAndKeepEveryRowInOrder) {
  // A statement of N rows of R bytes takes 22 + N * (R + 3) bytes: the head line, the rows,
  // "," and CR LF behind each but the last, ";" and CR LF behind that.
  ASSERT_EQ(kHead.size(), 22u);
  static_assert((kLimit - 22) % 5 == 0, "five rows of one size fill the limit");
  constexpr size_t kFifth = (kLimit - 22) / 5 - 3;
  struct Case {
    const char* label;
    std::vector<std::string> rows;
    std::vector<size_t> rows_per_statement;
    size_t longest;
  };
  const Case cases[] = {
      {"one small row", {Row(5, 'a')}, {1}, 30},
      {"five rows fill the limit to the byte",
       std::vector<std::string>(6, Row(kFifth, 'b')),
       {5, 1},
       kLimit},
      {"five rows would be one byte over",
       std::vector<std::string>(5, Row(kFifth + 1, 'c')),
       {4, 1},
       22 + 4 * (kFifth + 4)},
      {"a row that fills a statement alone", {Row(kLimit - 25, 'd'), Row(3, 'e')}, {1, 1}, kLimit},
      {"a row longer than the limit goes alone",
       {Row(10, 'f'), Row(kLimit + 10, 'g'), Row(10, 'h')},
       {1, 1, 1},
       kLimit + 35},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    const std::vector<Statement> statements = Split(Batched(k.rows));
    std::vector<size_t> counts;
    std::vector<std::string> rows;
    size_t longest = 0;
    for (const Statement& s : statements) {
      counts.push_back(s.rows.size());
      rows.insert(rows.end(), s.rows.begin(), s.rows.end());
      longest = std::max(longest, s.text.size());
    }
    EXPECT_EQ(counts, k.rows_per_statement);
    EXPECT_EQ(rows, k.rows);
    EXPECT_EQ(longest, k.longest);
  }
  EXPECT_EQ(Batched({}), "");
}

using ExtendedScriptTest = ConversionTest;

TEST_F(ExtendedScriptTest, RowsNameTheirColumnsAndCommitOnceInsideTheLock) {
  // The second memo is longer than the output's buffer: a row is held whole however long, and
  // goes into a statement of its own. The server numbers the key column.
  std::string long_memo = "0123456789";
  std::string long_text = long_memo;
  for (int i = 1; i < 30000; ++i) {
    long_memo += "\r\n0123456789";
    long_text += "\\n0123456789";
  }
  DbtBuilder memo;
  const int short_block = memo.Add("x\r\ny");
  const int long_block = memo.Add(long_memo);
  DbfBuilder t(0x83);
  t.Field("NAME", 'C', 8).Field("NOTE", 'M', 10);
  t.Record({"a'b", std::to_string(short_block)})
      .Record({"gone", ""}, true)
      .Record({"c", std::to_string(long_block)});
  Write("T.DBF", t);
  WriteFileBytes(dir_ / "T.DBT", memo.Build());
  ASSERT_EQ(Run({"T", "/ext", "/lockw", "/nodrop"}).code, 0);
  const std::string script = Read("T.Sql");
  const std::string body =
      ") /*M!100600 STATS_AUTO_RECALC=0 */;\r\n"
      "\r\n"
      "set @OLD_AUTOCOMMIT=@@AUTOCOMMIT, AUTOCOMMIT=0;\r\n"
      "set @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0, "
      "@OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0;\r\n"
      "\r\n"
      "lock tables T write;\r\n"
      "\r\n"
      "insert into T (NAME,NOTE) values\r\n"
      "('a\\'b','x\\ny');\r\n"
      "insert into T (NAME,NOTE) values\r\n"
      "('c','" +
      long_text +
      "');\r\n"
      "\r\n"
      "commit;\r\n"
      "\r\n"
      "unlock tables;\r\n"
      "\r\n"
      "set AUTOCOMMIT=@OLD_AUTOCOMMIT;\r\n"
      "set UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS, FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS;\r\n"
      "/*M!100600 alter table T STATS_AUTO_RECALC=DEFAULT */;\r\n"
      "\r\n"
      "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n";
  ASSERT_GE(script.size(), body.size());
  EXPECT_EQ(script.substr(script.size() - body.size()), body);

  // Without records no statement; with /keepdel the deleted one too, and under /noid no column
  // list; a table without fields has only the key column, which then takes its 0; /dump takes
  // no /ext.
  DbfBuilder empty;
  empty.Field("NAME", 'C', 8);
  Write("E.DBF", empty);
  ASSERT_EQ(Run({"E", "/ext", "/noid"}).code, 0);
  EXPECT_NE(Read("E.Sql").find("FOREIGN_KEY_CHECKS=0;\r\n\r\n\r\ncommit;\r\n"), std::string::npos);
  ASSERT_EQ(Run({"T", "/ext", "/keepdel", "/noid"}).code, 0);
  EXPECT_NE(Read("T.Sql").find("insert into T values\r\n('a\\'b','x\\ny'),\r\n('gone','');\r\n"
                               "insert into T values\r\n('c','0123"),
            std::string::npos);
  DbfBuilder no_fields;
  no_fields.Record({}).Record({});
  Write("F.DBF", no_fields);
  ASSERT_EQ(Run({"F", "/ext"}).code, 0);
  EXPECT_NE(Read("F.Sql").find("insert into F values\r\n(0),\r\n(0);\r\n"), std::string::npos);
  ASSERT_EQ(Run({"T", "/ext", "/dump"}).code, 0);
  EXPECT_EQ(Read("T.Sql").find("AUTOCOMMIT"), std::string::npos);
  EXPECT_EQ(Read("T.Sql").find("CHECKS"), std::string::npos);
  EXPECT_NE(Read("T.Sql").find("\r\n);\r\n"), std::string::npos);
  EXPECT_EQ(Read("T.Dmp").substr(0, 15), "0\ta\\'b\tx\\ny\r\n0\t");
}

TEST_F(ExtendedScriptTest, DatesOfEightDigitsFromTheYear1000AreNumbers) {
  // The server reads a number of eight digits as YYYYMMDD, a shorter one otherwise; a date
  // that is no date goes to the server as the number and is judged there as the text is.
  DbfBuilder t;
  t.Field("DAY", 'D', 8);
  for (const char* day :
       {"20161120", "10000101", "09991231", "00000000", "20210230", "", "2016 12"})
    t.Record({day});
  Write("D.DBF", t);
  ASSERT_EQ(Run({"D", "/ext"}).code, 0);
  EXPECT_NE(Read("D.Sql").find("insert into D (DAY) values\r\n(20161120),\r\n(10000101),\r\n"
                               "('0999-12-31'),\r\n('0000-00-00'),\r\n(20210230),\r\n(''),\r\n"
                               "('2016- 1-2');\r\n"),
            std::string::npos)
      << Read("D.Sql");
  ASSERT_EQ(Run({"D", "/ext", "/null"}).code, 0);
  EXPECT_NE(Read("D.Sql").find("(20210230),\r\n(NULL),\r\n"), std::string::npos);
  ASSERT_EQ(Run({"D"}).code, 0);
  EXPECT_NE(Read("D.Sql").find("insert into D values (0,'2016-11-20');"), std::string::npos);
}

}  // namespace
}  // namespace velmora::testing
