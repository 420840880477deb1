// /null: blank dates, numbers and logical values (and a logical "?") written as NULL in a
// script and \N in a dump, in nullable columns; empty text stays an empty text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/converter/conversion_fixture.h"

namespace velmora::testing {
namespace {

using NullValuesTest = ConversionTest;

TEST_F(NullValuesTest, BlankValuesBecomeNullAndTextStaysEmpty) {
  DbfBuilder t;
  t.Field("NAME", 'C', 6)
      .Field("QTY", 'N', 5)
      .Field("PRICE", 'N', 8, 2)
      .Field("DAY", 'D', 8)
      .Field("OK", 'L', 1)
      .Field("WIDE", 'L', 3)
      .Field("NOTE", 'M', 10);  // no memo file: an empty text
  t.Record({"", "", "", "", "", "", ""});
  t.Record({"a", "0", "-1.5", "20240229", "?", " ? ", ""});
  t.Record({"b", "7", "0.00", "", "T", "n", ""});
  Write("T.DBF", t);
  struct Case {
    bool dump;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {false,
       {"insert into T values ('',NULL,NULL,NULL,NULL,NULL,'');\r",
        "insert into T values ('a',0,-1.50,'2024-02-29',NULL,NULL,'');\r",
        "insert into T values ('b',7,0.00,NULL,'T','F','');\r"}},
      {true,
       {"\t\\N\t\\N\t\\N\t\\N\t\\N\t\r", "a\t0\t-1.50\t2024-02-29\t\\N\t\\N\t\r",
        "b\t7\t0.00\t\\N\tT\tF\t\r"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dump ? "dump" : "script");
    std::vector<std::string> args = {"T", "/noid", "/null"};
    if (k.dump) args.push_back("/dump");
    ASSERT_EQ(Run(args).code, 0);
    std::vector<std::string> lines;
    std::istringstream in(Read(k.dump ? "T.Dmp" : "T.Sql"));
    for (std::string line; std::getline(in, line, '\n');)
      if (k.dump || line.rfind("insert", 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, k.lines);
    const std::string script = Read("T.Sql");
    EXPECT_NE(script.find("  DAY Date default '0000-00-00',\r\n"), std::string::npos);
    EXPECT_EQ(script.find(" not null,"), std::string::npos);  // the key column alone, if any
  }
  // Without /null the same records keep their old values.
  ASSERT_EQ(Run({"T", "/noid"}).code, 0);
  EXPECT_NE(Read("T.Sql").find("insert into T values ('',0,0.00,'','','','');\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace velmora::testing
