// Index tags and database containers in whole conversions: the statements at the end of the
// script and of a dump's script, the long names, and index files that are missing or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter/conversion_fixture.h"

namespace velmora::testing {
namespace {

// VELMORA_SOURCE_DIR must be a string literal, because the compiler joins it to the path.
const std::string kFixtures = VELMORA_SOURCE_DIR "/tests/engine/index_files/";

class IndexConvertTest : public ConversionTest {
 protected:
  // The tests work on copies in dir_, so they can remove or damage files without touching the
  // fixtures.
  void Copy(const std::vector<std::string>& names) {
    for (const std::string& name : names)
      WriteFileBytes(dir_ / name, ReadFileBytes(kFixtures + name));
  }
  // The lines of an output that are no insert statement, each without its CR LF.
  std::vector<std::string> Statements(const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(Read(name));
    // getline splits at LF alone, so the CR is still at the end of each line and is taken off
    // before the comparison. Blank lines are kept, and the expected lists have to contain them.
    for (std::string line; std::getline(in, line, '\n');) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("insert", 0) != 0) lines.push_back(line);
    }
    return lines;
  }
  size_t Inserts(const std::string& name) {
    const std::string text = Read(name);
    size_t n = 0;
    // Counts an insert only where it starts a line after the first. Stepping one past each hit
    // keeps the search from finding the same one forever. Line breaks inside values are written as
    // escapes and cannot add to the count.
    for (size_t at = 0; (at = text.find("\ninsert into", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  bool Said(const std::string& text) {
    return console().transcript().find(text) != std::string::npos;
  }
};

// Gives the lines from the first one that equals the given line as a whole, so a test can compare
// the end of a script without spelling out its head. If there is none the result is empty, and the
// comparison fails.
std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& first) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == first) return std::vector<std::string>(lines.begin() + i, lines.end());
  }
  return {};
}

// Shared by the script and the dump test. The filtered tag BONN leaves a comment in place of a
// statement, and the empty string is the blank line that closes the block.
const std::vector<std::string> kPeopleIndexes = {
    "# the indexes of the table's index tags",
    "alter table people add index NAME (NAME);",
    "alter table people add index CITYNAME (CITY desc, NAME desc);",
    "alter table people add index BORN (BORN);",
    "# tag BONN (NAME for CITY = 'Bonn'): an index with a filter has no server equivalent",
    "",
};

TEST_F(IndexConvertTest, IndexesFollowTheRowsInScriptAndDump) {
  Copy({"people.dbf", "people.mdx"});
  ASSERT_EQ(Run({"people.dbf"}).code, 0);
  std::vector<std::string> want = kPeopleIndexes;
  // The script has a second blank line before the closing statement, which the dump's script
  // lacks.
  want.insert(want.end(), {"", "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;"});
  EXPECT_EQ(From(Statements("people.Sql"), want[0]), want);
  EXPECT_EQ(Inserts("people.Sql"), 30u);

  // The dump's script loads the rows, then makes the indexes.
  ASSERT_EQ(Run({"people.dbf", "/dump", "/nodrop"}).code, 0);
  want = {
      "load data local infile 'people.Dmp' into table people character set latin1 fields "
      "terminated by '\\t' lines terminated by '\\r\\n';",
      ""};
  // Each line is a copy, so the shared list stays as it is for other tests.
  for (std::string line : kPeopleIndexes) {
    const size_t add = line.find(" add index ");
    // " add index " is 11 characters long, so the words go right before the index name: "add index
    // NAME" becomes "add index if not exists NAME". Comments and the blank line do not contain it
    // and pass unchanged. It is /nodrop that calls for these words, as the table may then be there
    // already with its indexes.
    if (add != std::string::npos) line.insert(add + 11, "if not exists ");
    want.push_back(line);
  }
  want.push_back("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;");
  EXPECT_EQ(From(Statements("people.Sql"), want[0]), want);
  const std::string dump = Read("people.Dmp");
  // Each row ends in the dump's only unescaped LF, so the number of LFs is the number of rows.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 30);

  ASSERT_EQ(Run({"people.dbf", "/noindex"}).code, 0);
  EXPECT_EQ(Read("people.Sql").find("alter table"), std::string::npos);
}

// A missing or damaged index file costs the indexes it cannot give, never a row.
TEST_F(IndexConvertTest, MissingOrDamagedIndexLeavesTheRows) {
  const Bytes whole = ReadFileBytes(kFixtures + "people.mdx");
  struct Case {
    const char* what;
    Bytes mdx;  // empty: none
    std::vector<std::string> indexes;
    const char* said;
  };
  Bytes pointing_away = whole;
  // Only the first tag loses its header, so NAME is missing from the result while CITYNAME and
  // BORN are still read.
  pointing_away[544] = 0xFF;  // the first tag's header page, far past the end
  pointing_away[545] = 0xFF;
  const Case cases[] = {
      {"missing", {}, {}, "the production index people.mdx (or people.cdx) is missing"},
      {"cut",
       Bytes(whole.begin(), whole.begin() + 3072),
       {"alter table people add index NAME (NAME);"},
       "people.mdx: "},
      {"pointing away",
       pointing_away,
       {"alter table people add index CITYNAME (CITY desc, NAME desc);",
        "alter table people add index BORN (BORN);"},
       "people.mdx: "},
      {"empty", Bytes{}, {}, "people.mdx: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A file left by the case before would otherwise be read in the "missing" case. On the first
    // pass there is nothing to remove, and the failure does not matter.
    std::remove((dir_ / "people.mdx").c_str());
    Copy({"people.dbf"});
    // "missing" and "empty" both hold no bytes, so the name tells them apart: "empty" gets a file
    // of length zero, "missing" gets none.
    if (!c.mdx.empty() || std::string(c.what) == "empty")
      WriteFileBytes(dir_ / "people.mdx", c.mdx);
    ASSERT_EQ(Run({"people.dbf"}).code, 0);
    EXPECT_EQ(Inserts("people.Sql"), 30u);
    EXPECT_TRUE(Said(c.said)) << console().transcript();
    // Only real statements are collected, so the comment for the filtered tag BONN does not count
    // in any case.
    std::vector<std::string> alters;
    for (const std::string& line : Statements("people.Sql")) {
      if (line.rfind("alter table", 0) == 0) alters.push_back(line);
    }
    EXPECT_EQ(alters, c.indexes);
  }
}

// The container sales.dbc gives the table and its columns their long names, while the output file
// is still named after orders.dbf.
TEST_F(IndexConvertTest, DatabaseGivesLongNamesAndThePrimaryKey) {
  Copy({"orders.dbf", "orders.cdx", "sales.dbc", "sales.dct"});
  ASSERT_EQ(Run({"orders.dbf", "/noid"}).code, 0);
  const std::vector<std::string> lines = Statements("orders.Sql");
  // Statements use the long names, but a tag comment quotes the expression as the index file has
  // it, hence customer_n beside customer_name. The rows stand between the create statement and the
  // indexes; Statements() has left them out.
  EXPECT_EQ(From(lines, "create table customer_orders ("),
            (std::vector<std::string>{
                "create table customer_orders (",
                "  cust_id Char(6) default '' not null,",
                "  customer_name Char(30) default '' not null,",
                "  order_date Date default '0000-00-00' not null,",
                "  amount Decimal(12,2) default 0 not null,",
                "  sales_region Char(4) default '' not null",
                ") character set latin1;",
                "",
                "# the indexes of the table's index tags",
                "# tag BIG (cust_id for amount > 100): an index with a filter has no server "
                "equivalent",
                "alter table customer_orders add primary key (cust_id);",
                "alter table customer_orders add index MIXED (cust_id, amount);",
                "alter table customer_orders add index NAME (customer_name);",
                "alter table customer_orders add index ODATE (order_date desc);",
                "alter table customer_orders add index REGION (sales_region);",
                "# tag TRIMMED (ALLTRIM(customer_n)): ALLTRIM() has no server equivalent",
                "",
                "",
                "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;",
            }));
  EXPECT_NE(Read("orders.Sql").find("insert into customer_orders values ('C00001',"),
            std::string::npos);
  // A unique index on keys the server takes as equal would be refused, so REGION gets a plain one
  // and the user is told.
  EXPECT_TRUE(Said("tag REGION (UPPER(region)) has equal keys: a plain index"));

  // The key column stays the primary key; nullable columns take none.
  for (const char* option : {"/nodrop", "/null"}) {
    ASSERT_EQ(Run({"orders.dbf", "/noid", option}).code, 0);
    EXPECT_EQ(Read("orders.Sql").find("primary key"), std::string::npos) << option;
  }
  // Without /noid the converter adds an ID column of its own, as ordersID below shows, and the
  // primary tag becomes a unique index under its tag name.
  ASSERT_EQ(Run({"orders.dbf"}).code, 0);
  EXPECT_NE(Read("orders.Sql")
                .find("alter table customer_orders add unique index CUST_ID "
                      "(cust_id);"),
            std::string::npos);

  // Without its container the table keeps its short names; its indexes stay.
  std::remove((dir_ / "sales.dbc").c_str());
  ASSERT_EQ(Run({"orders.dbf"}).code, 0);
  EXPECT_TRUE(Said("the database sales.dbc is missing: the short names stay"));
  EXPECT_NE(Read("orders.Sql").find("create table orders (\r\n  ordersID int"), std::string::npos);
  EXPECT_NE(Read("orders.Sql").find("alter table orders add index NAME (CUSTOMER_N);"),
            std::string::npos);
}

TEST_F(IndexConvertTest, StandAloneFilesBesideOrNamed) {
  // ndx-char.ndx keys V1 of ndx-char.dbf; desc.ntx and compact.idx key NAME, which it lacks.
  Copy({"ndx-char.dbf", "ndx-char.ndx", "desc.ntx", "compact.idx"});
  const std::string head = "# the indexes of the table's index tags";
  const std::string tail = "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;";
  ASSERT_EQ(Run({"ndx-char.dbf"}).code, 0);
  // The two files keyed on NAME lie beside the table but are passed over, since it has no such
  // field. The index takes the file's name in capitals with the hyphen replaced, while the table
  // name keeps its hyphen and needs backquotes.
  EXPECT_EQ(From(Statements("ndx-char.Sql"), head),
            (std::vector<std::string>{head, "alter table `ndx-char` add index NDX_CHAR (V1);", "",
                                      "", tail}));

  // A file named is read whatever its key names, and no other.
  ASSERT_EQ(Run({"ndx-char.dbf", "/indexcompact.idx"}).code, 0);
  EXPECT_EQ(
      From(Statements("ndx-char.Sql"), head),
      (std::vector<std::string>{head, "# tag COMPACT (UPPER(name)): no field NAME", "", "", tail}));
}

}  // namespace
}  // namespace velmora::testing
