// Rows gathered into multi-row INSERT statements of a limited size, and whole /ext scripts.
#include "converter/insert_batches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "converter/exit_codes.h"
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

// The transactions of Text, split at its commits.
std::vector<std::string> Transactions(const std::string& text) {
  std::vector<std::string> pieces;
  for (size_t at = 0;;) {
    const size_t end = text.find("commit;\r\n", at);
    pieces.push_back(text.substr(at, end == std::string::npos ? end : end - at));
    if (end == std::string::npos) return pieces;
    at = end + 9;
  }
}

TEST(InsertBatches, TransactionsStayWithinTheBoundAndCommitBetweenStatements) {
  // Each row of 90 bytes counts 190, its text twice and its overhead: ten fill a bound of 1900
  // to the byte.
  const TTransactionBound bound{1900, 10};
  struct Case {
    const char* label;
    std::vector<std::string> rows;
    TTransactionBound bound;
    std::vector<size_t> rows_per_transaction;
  };
  std::vector<std::string> with_large(12, Row(90, 'a'));
  with_large.insert(with_large.begin() + 3, Row(2000, 'L'));
  const Case cases[] = {
      {"ten rows fill the bound", std::vector<std::string>(25, Row(90, 'a')), bound, {10, 10, 5}},
      {"one byte over", std::vector<std::string>(10, Row(91, 'b')), bound, {9, 1}},
      {"a row larger than the bound goes alone", with_large, bound, {3, 1, 9}},
      {"no bound", std::vector<std::string>(25, Row(90, 'c')), {}, {25}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    TTextOutput out;
    out.OpenInMemory();
    TInsertBatches batches(out, "insert into T values", k.bound);
    for (const std::string& row : k.rows) batches.Add(row);
    batches.Finish();
    std::vector<size_t> counts;
    std::vector<std::string> rows;
    for (const std::string& piece : Transactions(std::string(out.Held()))) {
      // Every transaction holds whole statements.
      size_t count = 0;
      for (const Statement& s : Split(piece)) {
        count += s.rows.size();
        rows.insert(rows.end(), s.rows.begin(), s.rows.end());
      }
      counts.push_back(count);
    }
    EXPECT_EQ(counts, k.rows_per_transaction);
    EXPECT_EQ(rows, k.rows);
  }
}

using ExtendedScriptTest = ConversionTest;

// Files of Dir whose names begin with Prefix.
std::vector<std::string> FilesStartingWith(const TempDir& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ExtendedScriptTest, LargeTablesCommitAndDumpInPartsWithinTheBound) {
  // 12,000 rows of about 300 bytes each as the bound counts them: four parts of 1 MB.
  DbfBuilder t;
  t.Field("NOTE", 'C', 250);
  for (int i = 0; i < 12000; ++i) t.Record({std::to_string(i) + std::string(240, 'x')});
  Write("T.DBF", t);
  TFieldInfo note;
  note.type = 'C';
  note.length = 250;
  const size_t overhead = RowOverhead({note});
  const uint64_t bound = 1 << 20;

  ASSERT_EQ(Run({"T", "/dump", "/txn0"}).code, 0);
  const std::string whole = Read("T.Dmp");
  EXPECT_EQ(FilesStartingWith(dir_, "T."), (std::vector<std::string>{"T.DBF", "T.Dmp", "T.Sql"}));
  const std::string one_load = Read("T.Sql");

  ASSERT_EQ(Run({"T", "/dump", "/txn1"}).code, 0);
  const std::vector<std::string> names = {"T.Dmp", "T.Dmp2", "T.Dmp3", "T.Dmp4"};
  EXPECT_EQ(FilesStartingWith(dir_, "T.Dmp"), names);
  // What the bound counts of a text of whole lines.
  const auto weight = [overhead](const std::string& text) {
    return text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) * overhead;
  };
  std::string joined;
  std::string loads;
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string part = Read(names[i]);
    EXPECT_LE(weight(part), bound);
    // A part is full: the first line of the next would take it past the bound.
    if (i + 1 < names.size()) {
      const std::string next = Read(names[i + 1]);
      EXPECT_GT(weight(part) + weight(next.substr(0, next.find('\n') + 1)), bound);
    }
    joined += part;
    loads += "load data local infile '" + names[i] +
             "' into table T character set latin1 fields terminated by '\\t' "
             "lines terminated by '\\r\\n';\r\n\r\n";
  }
  EXPECT_EQ(joined, whole);
  const std::string script = Read("T.Sql");
  const size_t first_load = one_load.find("load data");
  ASSERT_NE(first_load, std::string::npos);
  EXPECT_EQ(script,
            one_load.substr(0, first_load) + loads + "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n");

  // /ext commits between the statements, the last commit in its usual place.
  const auto row_lines = [](const std::string& script) {
    std::vector<std::string> rows;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line, '\n');) {
      if (line.rfind("(", 0) == 0) rows.push_back(line.substr(0, line.find(')') + 1));
    }
    return rows;
  };
  ASSERT_EQ(Run({"T", "/ext", "/txn0"}).code, 0);
  const std::string single = Read("T.Sql");
  ASSERT_EQ(Run({"T", "/ext", "/txn1"}).code, 0);
  const std::string bounded = Read("T.Sql");
  EXPECT_EQ(row_lines(bounded), row_lines(single));
  EXPECT_EQ(Transactions(single).size(), 2u);
  const std::vector<std::string> pieces = Transactions(bounded);
  ASSERT_EQ(pieces.size(), 8u);  // 12,000 rows of about 550 bytes: 7 transactions, and the tail
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    // Each commit ends a statement; each transaction but the first holds rows alone.
    const size_t end = pieces[i].find_last_not_of("\r\n");
    EXPECT_EQ(pieces[i].substr(end - 1, 2), ");");
    if (i == 0) continue;
    EXPECT_EQ(pieces[i].rfind("insert into `T~new` (NOTE) values\r\n", 0), 0u);
    size_t rows = 0;
    for (const std::string& row : row_lines(pieces[i])) rows += 2 * row.size() + overhead;
    EXPECT_LE(rows, bound);
  }

  // A part that cannot be created fails the table: its earlier outputs stay, no temporary is
  // left, and none of the new parts is put in place.
  std::filesystem::remove(dir_ / "T.Dmp3");
  std::filesystem::create_directory(dir_ / "T.Dmp3");
  ASSERT_EQ(Run({"T", "/dump", "/txn1"}).code, kExitTableFailed);
  EXPECT_NE(console().transcript().find("Error converting T: cannot create T.Dmp3: "),
            std::string::npos)
      << console().transcript();
  EXPECT_EQ(Read("T.Sql"), bounded);
  EXPECT_EQ(Read("T.Dmp") + Read("T.Dmp2"),
            whole.substr(0, Read("T.Dmp").size() + Read("T.Dmp2").size()));
  for (const std::string& name : FilesStartingWith(dir_, "T.")) {
    EXPECT_EQ(name.find(".~"), std::string::npos) << name;
  }
}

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
      ") character set latin1 /*M!100600 STATS_AUTO_RECALC=0 */;\r\n"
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
  EXPECT_NE(
      Read("T.Sql").find("insert into `T~new` values\r\n('a\\'b','x\\ny'),\r\n('gone','');\r\n"
                         "insert into `T~new` values\r\n('c','0123"),
      std::string::npos);
  DbfBuilder no_fields;
  no_fields.Record({}).Record({});
  Write("F.DBF", no_fields);
  ASSERT_EQ(Run({"F", "/ext"}).code, 0);
  EXPECT_NE(Read("F.Sql").find("insert into `F~new` values\r\n(0),\r\n(0);\r\n"),
            std::string::npos);
  ASSERT_EQ(Run({"T", "/ext", "/dump"}).code, 0);
  EXPECT_EQ(Read("T.Sql").find("AUTOCOMMIT"), std::string::npos);
  EXPECT_EQ(Read("T.Sql").find("CHECKS"), std::string::npos);
  EXPECT_NE(Read("T.Sql").find("\r\n) character set latin1;\r\n"), std::string::npos);
  EXPECT_EQ(Read("T.Dmp").substr(0, 15), "0\ta\\'b\tx\\ny\r\n0\t");
}

TEST_F(ExtendedScriptTest, RowsGoIntoANewTableThatReplacesTheOldOneInOneRename) {
  DbfBuilder t;
  t.Field("NAME", 'C', 8);
  t.Record({"a"});
  Write("T.DBF", t);
  // A lock would stop the fill and the rename: the swap takes its place.
  for (const char* lock : {"/lockr", "/lockw", "/lockx"}) {
    SCOPED_TRACE(lock);
    ASSERT_EQ(Run({"T", "/ext", lock}).code, 0);
    const std::string script = Read("T.Sql");
    EXPECT_NE(script.find("# the rows go into a new table, which replaces T at the end\r\n"
                          "drop table if exists `T~new`, `T~old`;\r\n\r\n"
                          "# create a new table\r\n"
                          "create table `T~new` (\r\n  TID int unsigned"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("insert into `T~new` (NAME) values\r\n('a');\r\n"), std::string::npos);
    EXPECT_NE(script.find("/*M!100600 alter table `T~new` STATS_AUTO_RECALC=DEFAULT */;\r\n\r\n"
                          "# the new table in place of the old one, in one step\r\n"
                          "create table if not exists T like `T~new`;\r\n"
                          "rename table T to `T~old`, `T~new` to T;\r\n"
                          "drop table `T~old`;\r\n\r\n"
                          "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\r\n"),
              std::string::npos)
        << script;
    EXPECT_EQ(script.find("lock tables"), std::string::npos);
    EXPECT_EQ(script.find("drop table if exists T;"), std::string::npos);
  }
  // The names of a long table's new and old tables stay within the 64 characters.
  const std::string name(70, 'L');
  Write(name + ".DBF", t);
  ASSERT_EQ(Run({name, "/ext"}).code, 0);
  const std::string script = Read(name + ".Sql");
  EXPECT_NE(script.find("rename table " + name.substr(0, 64) + " to `" + name.substr(0, 60) +
                        "~old`, `" + name.substr(0, 60) + "~new` to " + name.substr(0, 64) + ";"),
            std::string::npos)
      << script;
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
  EXPECT_NE(Read("D.Sql").find("insert into `D~new` (DAY) values\r\n(20161120),\r\n(10000101),\r\n"
                               "('0999-12-31'),\r\n('0000-00-00'),\r\n(20210230),\r\n(''),\r\n"
                               "('2016- 1-2');\r\n"),
            std::string::npos)
      << Read("D.Sql");
  ASSERT_EQ(Run({"D", "/ext", "/null"}).code, 0);
  EXPECT_NE(Read("D.Sql").find("(20210230),\r\n(NULL),\r\n"), std::string::npos);
  ASSERT_EQ(Run({"D"}).code, 0);
  EXPECT_NE(Read("D.Sql").find("insert into D values (0,'2016-11-20');"), std::string::npos);
}

TEST_F(ExtendedScriptTest, AStatementLongerThanTheServerTakesFailsTheTable) {
  // "insert into T values ('" + memo + "');" is the memo and 26 bytes: one memo makes a
  // statement of the most a server takes, one byte more is too many.
  const size_t longest = kMaxServerStatement - 26;
  DbtBuilder memo;
  const int fits = memo.Add(std::string(longest, 'a'));
  const int too_long = memo.Add(std::string(longest + 1, 'a'));
  WriteFileBytes(dir_ / "T.DBT", memo.Build());
  for (const int block : {fits, too_long}) {
    DbfBuilder t(0x83);
    t.Field("NOTE", 'M', 10).Record({std::to_string(block)});
    Write("T.DBF", t);
    std::filesystem::remove(dir_ / "T.Sql");
    const std::string failure =
        "Error converting T: a record needs an insert statement of 16777216 bytes, more than the "
        "16777215 a server takes (max_allowed_packet); /dump carries it\r\n";
    if (block == fits) {
      ASSERT_EQ(Run({"T", "/noid"}).code, 0);
      const std::string script = Read("T.Sql");
      const size_t start = script.find("insert into T values ('aaa");
      ASSERT_NE(start, std::string::npos);
      EXPECT_EQ(script.find(";\r\n", start) + 1 - start, kMaxServerStatement);
      continue;
    }
    EXPECT_EQ(Run({"T", "/noid"}).code, kExitTableFailed);
    EXPECT_NE(console().transcript().find(failure), std::string::npos) << console().transcript();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "T.Sql"));
    // /ext: the statement's head has a line of its own.
    EXPECT_EQ(Run({"T", "/noid", "/ext"}).code, kExitTableFailed);
    EXPECT_NE(console().transcript().find("a record needs an insert statement of 16777223 bytes"),
              std::string::npos)
        << console().transcript();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "T.Sql"));
    // A dump carries it whole.
    ASSERT_EQ(Run({"T", "/noid", "/dump"}).code, 0);
    EXPECT_EQ(Read("T.Dmp"), std::string(longest + 1, 'a') + "\r\n");
  }
}

}  // namespace
}  // namespace velmora::testing
