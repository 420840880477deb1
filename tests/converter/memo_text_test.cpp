// Memo values as the record writer writes them: each memo field's own text, whatever its stored
// name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/conversion_fixture.h"

namespace velmora::testing {
namespace {

using MemoTextTest = ConversionTest;

TEST_F(MemoTextTest, EachMemoFieldGivesItsOwnText) {
  // Mixed and lower case as other writers store them, 11 bytes with a trailing blank, and two
  // names that differ only in case.
  const std::vector<std::string> names = {"Annote", "notes", "LONGNAME10 ", "M", "m"};
  DbtBuilder memo;
  DbfBuilder table(0x83);
  std::vector<std::string> blocks;
  for (const std::string& name : names) {
    table.Field(name, 'M', 10);
    blocks.push_back(std::to_string(memo.Add("text of " + name)));
  }
  table.Record(blocks);
  Write("T.DBF", table);
  WriteFileBytes(dir_ / "T.DBT", memo.Build());
  for (const bool dump : {false, true}) {
    const std::vector<std::string> lines = RecordLines(dump);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], dump ? "text of Annote\ttext of notes\ttext of LONGNAME10 \t"
                               "text of M\ttext of m\r"
                             : "insert into T values ('text of Annote','text of notes',"
                               "'text of LONGNAME10 ','text of M','text of m');\r");
  }
}

}  // namespace
}  // namespace velmora::testing
