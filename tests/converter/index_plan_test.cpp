/*
 * Checks the way from index files to the SQL statements that recreate their indexes.
 * PlanTableIndexes reads the files of a table, or PlanTags takes tags made up in the test, and
 * either fills a TableIndexPlan. CandidateKeys is built from that plan and must see the rows
 * before the statements are written, because equal keys turn a unique index into a plain one.
 * WriteIndexStatements then combines plan, keys and options into text, which the helpers split
 * into lines for comparison.
 */
#include "converter/index_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "converter/sql_names.h"
#include "platform/env.h"

namespace velmora {
namespace {

const std::string kDir = VELMORA_SOURCE_DIR "/tests/engine/index_files";

TFieldInfo Field(std::string name, char type, uint8_t length, uint8_t decimals = 0) {
  TFieldInfo f;
  f.column_name = name;
  // The quoted column and column_name are both taken from name before it is moved into f.name;
  // moved earlier, it would leave them without the text.
  f.column = QuoteIdentifier(name);
  f.name = std::move(name);
  f.type = type;
  f.length = length;
  f.decimals = decimals;
  return f;
}

// The fields of orders.dbf (make_index_files.py).
std::vector<TFieldInfo> OrderFields() {
  std::vector<TFieldInfo> fields = {Field("CUST_ID", 'C', 6), Field("CUSTOMER_N", 'C', 30),
                                    Field("ORDER_DATE", 'D', 8), Field("AMOUNT", 'N', 10, 2),
                                    Field("REGION", 'C', 4)};
  for (TFieldInfo& f : fields) f.family = TableFamily::kFoxPro;
  return fields;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Text after the last CR LF is dropped, so a statement without its line end would be missing
  // from the result and fail the test.
  for (size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2) {
    lines.emplace_back(text.substr(start, end - start));
  }
  return lines;
}

struct Written {
  std::vector<std::string> lines;
  std::vector<std::string> messages;
};

// Writes the statements to memory and returns them with the messages. The keys must have had all
// their rows by now. By default no primary key is free to use, so a primary tag comes out as a
// unique index. text_columns follows the order of the fields, with true for a column made Text.
Written Write(std::string_view table, const std::vector<TFieldInfo>& fields,
              const TableIndexPlan& plan, const CandidateKeys& keys, bool if_not_exists,
              bool primary_key_free = false, std::vector<bool> text_columns = {}) {
  TTextOutput out;
  out.OpenInMemory();
  Written w;
  IndexStatementOptions options;
  options.if_not_exists = if_not_exists;
  options.primary_key_free = primary_key_free;
  options.text_columns = std::move(text_columns);
  WriteIndexStatements(out, table, fields, plan, keys, options, &w.messages);
  // Lines copies each piece into a string of its own, so the result does not depend on the output,
  // which ends with this function.
  w.lines = Lines(out.Held());
  return w;
}

// The orders table of a Visual FoxPro database: candidate and primary tags, a filtered one, one
// with no server equivalent; REGION's keys differ in letter case alone, CUST_ID's are unique.
TEST(IndexPlanTest, VisualFoxProTableWithItsDatabase) {
  Env* env = CurrentEnv();
  // The plan is asked for by bare file names, so the process has to stand in the fixture directory
  // meanwhile. It goes back before the checks on the plan, or an assertion that ends the test
  // would leave later tests in the wrong directory.
  const std::string before = env->CurrentDir();
  ASSERT_EQ(env->ChangeDir(kDir), 0);
  const std::vector<TFieldInfo> fields = OrderFields();
  TableIndexPlan plan = PlanTableIndexes(env, "orders.dbf", "orders", fields, 1, {});
  env->ChangeDir(before);
  // front() is evaluated only if the check fails, which means there is a message to show.
  EXPECT_TRUE(plan.messages.empty()) << plan.messages.front();
  ASSERT_TRUE(plan.database_found);
  EXPECT_EQ(plan.database.long_name, "customer_orders");
  EXPECT_EQ(plan.database.field_names.size(), fields.size());

  CandidateKeys keys(plan, fields);
  // Wanted() tells whether any tag needs its keys compared at all; only then are the rows worth
  // feeding in.
  ASSERT_TRUE(keys.Wanted());
  for (int i = 1; i <= 40; ++i) {
    char id[8], region[8];
    std::snprintf(id, sizeof id, "C%05d", i);
    // The regions run from R001 to R039 and the last row has r001, which equals the first row's
    // key once case is ignored. The ids C00001 to C00040 are all different, so CUST_ID can stay
    // unique.
    std::snprintf(region, sizeof region, i == 40 ? "r001" : "R%03d", i);
    const std::vector<std::string> row = {id, "Customer", "20230101", "     10.00", region};
    // The callback is given a field's position and returns a view into row, which lives until the
    // call is over. The values must therefore stand in the order of the fields.
    keys.AddRecord([&row](size_t f) { return std::string_view(row[f]); });
  }
  // The plan only reports the long names. Table and columns are written under the names passed
  // here, so the short ones appear.
  const Written w = Write("ORDERS", fields, plan, keys, false);
  EXPECT_EQ(w.lines, (std::vector<std::string>{
                         "# the indexes of the table's index tags",
                         "# tag BIG (cust_id for amount > 100): an index with a filter has no "
                         "server equivalent",
                         "alter table ORDERS add unique index CUST_ID (CUST_ID);",
                         "alter table ORDERS add index MIXED (CUST_ID, AMOUNT);",
                         "alter table ORDERS add index NAME (CUSTOMER_N);",
                         "alter table ORDERS add index ODATE (ORDER_DATE desc);",
                         "alter table ORDERS add index REGION (REGION);",
                         "# tag TRIMMED (ALLTRIM(customer_n)): ALLTRIM() has no server "
                         "equivalent",
                         "",
                     }));
  EXPECT_EQ(w.messages,
            std::vector<std::string>{"tag REGION (UPPER(region)) has equal keys: a plain index"});
}

TEST(IndexPlanTest, ProductionIndexAndStandAloneFiles) {
  Env* env = CurrentEnv();
  const std::vector<TFieldInfo> fields = {Field("NAME", 'C', 20), Field("CITY", 'C', 12),
                                          Field("BORN", 'D', 8)};
  // Besides the production index, three files are named: one good, one that does not exist and one
  // that is no index. The last two cost a message each, and the tags of the others are still
  // planned.
  TableIndexPlan plan =
      PlanTableIndexes(env, kDir + "/people.dbf", kDir + "/people", fields, 4,
                       {true, {kDir + "/desc.ntx", kDir + "/missing.ndx", kDir + "/people.dbf"}});
  ASSERT_EQ(plan.messages.size(), 2u);
  EXPECT_NE(plan.messages[0].find("missing.ndx"), std::string::npos);
  EXPECT_NE(plan.messages[1].find("no index file kind"), std::string::npos);
  const CandidateKeys keys(plan, fields);
  // No tag of these files asks for unique keys, so no rows have to be added before writing.
  EXPECT_FALSE(keys.Wanted());
  // "order" is a reserved word, so each statement must show it in backquotes.
  const Written w = Write("order", fields, plan, keys, true);
  EXPECT_EQ(w.lines, (std::vector<std::string>{
                         "# the indexes of the table's index tags",
                         "alter table `order` add index if not exists NAME (NAME);",
                         "alter table `order` add index if not exists CITYNAME (CITY desc, NAME "
                         "desc);",
                         "alter table `order` add index if not exists BORN (BORN);",
                         "# tag BONN (NAME for CITY = 'Bonn'): an index with a filter has no "
                         "server equivalent",
                         "# tag DESCNAME (LEFT(NAME,8) for CITY <> 'Ulm'): an index with a "
                         "filter has no server equivalent",
                         "",
                     }));

  // A table that announces a production index it lacks; one that announces none.
  TableIndexPlan rooms = PlanTableIndexes(env, kDir + "/ndx-char.dbf", kDir + "/rooms", {}, 1, {});
  EXPECT_TRUE(rooms.indexes.empty());
  EXPECT_TRUE(rooms.messages.empty());
  TableIndexPlan lost = PlanTableIndexes(env, kDir + "/rooms.dbf", kDir + "/nothing", {}, 1, {});
  ASSERT_EQ(lost.messages.size(), 1u);
  EXPECT_NE(lost.messages[0].find("nothing.cdx) is missing"), std::string::npos);
}

// Names and texts from the files never leave their place in a statement or a comment.
TEST(IndexPlanTest, TagTextStaysInItsPlace) {
  const std::vector<TFieldInfo> fields = {Field("NAME", 'C', 20)};
  // PRIMARY is the server's own name for the primary key, so it gets an underscore. Characters
  // unfit for a name become underscores, and a tag without a name is called TAG. Index names
  // ignore case, so "name" after NAME needs the suffix _2.
  const std::vector<IndexTag> tags = {
      {"PRIMARY", "NAME", "", false, false, false},
      {"a`b;drop", "NAME", "", false, false, false},
      {"", "NAME", "", false, false, false},
      {"NAME", "NAME", "", false, false, false},
      {"name", "NAME", "", false, false, false},
      {"X", "NAME\r\ndrop table t; #\\", "", false, false, false},
  };
  TableIndexPlan plan;
  PlanTags(tags, fields, 1, "", &plan);
  const CandidateKeys keys(plan, fields);
  const Written w = Write("T", fields, plan, keys, false);
  // In the comment for X, the CR, the LF and the backslash each become a question mark. The text
  // thus stays on its one comment line, and "drop table t" never starts a line of its own.
  EXPECT_EQ(w.lines, (std::vector<std::string>{
                         "# the indexes of the table's index tags",
                         "alter table T add index PRIMARY_ (NAME);",
                         "alter table T add index A_B_DROP (NAME);",
                         "alter table T add index TAG (NAME);",
                         "alter table T add index NAME (NAME);",
                         "alter table T add index NAME_2 (NAME);",
                         "# tag X (NAME??drop table t; #?): unexpected '?'",
                         "",
                     }));
}

TEST(IndexPlanTest, AColumnMadeTextIsIndexedByAPrefix) {
  // A Text column takes an index only by a prefix (else ERROR 1170): its field's length.
  const std::vector<TFieldInfo> fields = {Field("NOTE", 'C', 254), Field("CODE", 'C', 10)};
  const std::vector<IndexTag> tags = {
      {"PAIR", "NOTE+CODE", "", false, false, false},
      {"START", "LEFT(NOTE, 20)", "", false, false, false},
  };
  TableIndexPlan plan;
  PlanTags(tags, fields, 1, "", &plan);
  const CandidateKeys keys(plan, fields);
  // NOTE is the Text column here. PAIR uses all of it and gets the field's length, 254, as its
  // prefix; START has a prefix of 20 from its expression and keeps it. CODE is not Text and needs
  // none.
  EXPECT_EQ(Write("T", fields, plan, keys, false, false, {true, false}).lines,
            (std::vector<std::string>{
                "# the indexes of the table's index tags",
                "alter table T add index PAIR (NOTE(254), CODE);",
                "alter table T add index START (NOTE(20));",
                "",
            }));
}

TEST(IndexPlanTest, KeysCompareAsTheServerCompares) {
  const std::vector<TFieldInfo> fields = {Field("TEXT", 'C', 8), Field("NUM", 'N', 8, 2),
                                          Field("FLAG", 'L', 1), Field("DAY", 'D', 8)};
  // kUncertain is for keys that are not equal by the rules checked here but that the server might
  // still treat as equal.
  enum Found { kUnique, kEqual, kUncertain };
  struct Case {
    std::string key;
    std::vector<std::vector<std::string>> rows;
    Found found;
  };
  // Each row lists values only up to the last field its key uses, with empty strings for those
  // before it. A key of several columns is equal only if every column is: "a", 1 and "A", 2 differ
  // by the number, while "a", 1 and "A", 1.0 are the same.
  const std::vector<Case> cases = {
      {"TEXT", {{"abc     "}, {"ABC     "}}, kEqual},
      {"TEXT", {{"abc     "}, {std::string("abc\0\0\0\0\0", 8)}}, kEqual},
      {"TEXT", {{"abc     "}, {"abd     "}}, kUnique},
      // Blanks in front are no part of the value written.
      {"TEXT", {{" abc    "}, {"abc     "}}, kEqual},
      // Letters outside ASCII, and the "?" an unconvertible one becomes, may equal others at
      // the server (e with and without an accent, in most collations).
      {"TEXT", {{"caf\xe9    "}, {"cafe    "}}, kUncertain},
      {"TEXT", {{"caf?    "}, {"cafe    "}}, kUncertain},
      {"LEFT(TEXT,3)", {{"abcdefgh"}, {"ABCxxxxx"}}, kEqual},
      {"NUM", {{"", "    1.00"}, {"", "1       "}}, kEqual},
      {"NUM", {{"", "        "}, {"", "    0.00"}}, kEqual},
      {"NUM", {{"", "    1.00"}, {"", "    1.01"}}, kUnique},
      // More decimals than the field's are rounded as the value is written.
      {"NUM", {{"", "   1.005"}, {"", "    1.01"}}, kEqual},
      {"FLAG", {{"", "", "Y"}, {"", "", "t"}}, kEqual},
      // Anything but T and F is the Enum's empty value.
      {"FLAG", {{"", "", "?"}, {"", "", " "}}, kEqual},
      {"DTOS(DAY)", {{"", "", "", "20240229"}, {"", "", "", "20240301"}}, kUnique},
      // Days that do not exist are all the zero date, as a blank one is.
      {"DTOS(DAY)", {{"", "", "", "20230229"}, {"", "", "", "        "}}, kEqual},
      {"DTOS(DAY)", {{"", "", "", "20231350"}, {"", "", "", "20230230"}}, kEqual},
      {"TEXT+NUM", {{"a", "1"}, {"A", "2"}}, kUnique},
      {"TEXT+NUM", {{"a", "1"}, {"A", "1.0"}}, kEqual},
  };
  for (const Case& c : cases) {
    TableIndexPlan plan;
    // The last flag makes this a tag whose keys must be unique; without it Wanted() would be false
    // and nothing would be compared.
    PlanTags({{"T", c.key, "", false, false, true}}, fields, 1, "", &plan);
    CandidateKeys keys(plan, fields);
    ASSERT_TRUE(keys.Wanted()) << c.key;
    for (std::vector<std::string> row : c.rows) {
      // The row is a copy, filled up with empty strings, so that the callback can be asked for any
      // field.
      row.resize(fields.size());
      keys.AddRecord([&row](size_t f) { return std::string_view(row[f]); });
    }
    // Equality is asked for first, since a proven duplicate counts for more than a doubt. The
    // argument 0 is the plan's only index.
    const Found found = keys.Duplicated(0) ? kEqual : keys.Uncertain(0) ? kUncertain : kUnique;
    EXPECT_EQ(found, c.found) << c.key << " " << c.rows[0].back() << " / " << c.rows[1].back();
  }
}

}  // namespace
}  // namespace velmora
