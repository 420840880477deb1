// Tables with memo fields written by another dBase writer (python3-dbf, driven by
// write_interop_tables.py), read back through the procedural interface and compared with the
// values the script wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/short_text.h"
#include "engine/work_areas.h"
#include "platform/runtime.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/dbf_builder.h"

namespace velmora {
namespace {

// Compares foreign tables with a listing, record by record and memo line by memo line.
// ReadExpected turns the tab-separated listing into one list of records per table, and the test
// walks each table in work area 1 in step with its list. Each table is walked twice, first with
// deleted records showing, then hidden. The list holds the deleted records in both passes, so the
// hiding pass must step over them itself.
struct ExpectedRecord {
  bool deleted = false;
  std::string name, qty, born;
  bool ok = false;
  std::vector<std::string> memo;
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
  // std::getline yields no part after a final tab, so the empty last field is added here: "M\t"
  // gives "M" and "", not just "M".
  if (!line.empty() && line.back() == '\t') parts.emplace_back();
  return parts;
}

// EXPECTED.TXT, by table name.
std::vector<std::pair<std::string, std::vector<ExpectedRecord>>> ReadExpected(
    const std::string& path) {
  std::vector<std::pair<std::string, std::vector<ExpectedRecord>>> tables;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> p = SplitTabs(line);
    if (p[0] == "T") {
      tables.push_back({p.at(1), {}});
    } else if (p[0] == "R") {
      // Lines nest by order: a T line must come before its R lines and an R line before its M
      // lines, since back() needs a non-empty list.
      tables.back().second.push_back(
          {p.at(1) == "1", p.at(2), p.at(3), p.at(4), p.at(5) == "T", {}});
    } else if (p[0] == "M") {
      tables.back().second.back().memo.push_back(p.size() > 1 ? p[1] : "");
    }
  }
  return tables;
}

class InteropTest : public testing::ScriptTablesTest {
 protected:
  InteropTest() : ScriptTablesTest("write_interop_tables.py", "dbf") {}
};

TEST_F(InteropTest, MemoTablesOfBothFormatsReadBack) {
  const auto tables = ReadExpected(dir_ / "EXPECTED.TXT");
  ASSERT_EQ(tables.size(), 2u);
  for (const auto& [table, records] : tables) {
    for (bool hide : {false, true}) {
      SCOPED_TRACE(table + (hide ? " hiding deleted" : " showing deleted"));
      SelectArea(1);
      UseTable(dir_ / table);
      ASSERT_EQ(FieldCount(), 5);
      EXPECT_EQ(FieldName(5), "NOTE");
      EXPECT_EQ(FieldType(5), 'M');
      EXPECT_EQ(RecCount(), static_cast<int32_t>(records.size()));
      SetDeleted(hide);
      size_t k = 0;
      // With record 2 of 3 deleted and hidden, k goes from 0 to 1, is moved on to 2, and RecNo
      // must then be 3.
      for (GoTop(); !AtEof(); Skip(1), ++k) {
        while (k < records.size() && hide && records[k].deleted) ++k;
        ASSERT_LT(k, records.size());
        const ExpectedRecord& r = records[k];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(RecNo(), static_cast<int32_t>(k + 1));
        EXPECT_EQ(TrimRight(FieldString(1)), r.name);
        EXPECT_EQ(FieldNumber(2), TextToReal(r.qty));
        EXPECT_EQ(TrimRight(FieldString(3)), r.born);
        EXPECT_EQ(TextIsTrue(FieldString(4)), r.ok);
        MemoLoad("NOTE");
        std::vector<std::string> memo;
        for (int32_t j = 1; j <= MemoLineCount(); ++j) memo.push_back(MemoText(j));
        EXPECT_EQ(memo, r.memo);
      }
      while (k < records.size() && hide && records[k].deleted) ++k;
      // Catches a walk that ends early; deleted records at the end were stepped over just before.
      EXPECT_EQ(k, records.size());
    }
  }
}

}  // namespace
}  // namespace velmora
