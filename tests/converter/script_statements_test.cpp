// A script split into statements as the client splits it.
#include "converter/script_statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(ScriptStatements, SplitAtSemicolonsOutsideQuotesAndComments) {
  struct Case {
    std::string script;
    std::vector<std::string> statements;
  };
  const Case cases[] = {
      {"drop table t;\r\n\r\ncreate table t (a int);\r\n",
       {"drop table t", "create table t (a int)"}},
      // Comments stay with the statement behind them; a script's end needs no ";".
      {"# the head; of it\r\nuse d;\r\nselect 1", {"# the head; of it\r\nuse d", "select 1"}},
      {"select 1; -- a; b\r\nselect 2;", {"select 1", "-- a; b\r\nselect 2"}},
      {"select 1--2;", {"select 1--2"}},  // no blank behind "--": no comment
      // Comments the server runs are statements; others alone are none.
      {"/*!40101 SET NAMES latin1 */;\r\n/* note; */ ;\r\n# last;\r\n",
       {"/*!40101 SET NAMES latin1 */"}},
      {"/*M!100600 alter table t STATS_AUTO_RECALC=DEFAULT */;",
       {"/*M!100600 alter table t STATS_AUTO_RECALC=DEFAULT */"}},
      // Names and texts hold ";" and what looks like the end of their quotes.
      {"create table `a;\r\ndrop database d;``x` (`b#;` int);",
       {"create table `a;\r\ndrop database d;``x` (`b#;` int)"}},
      {"insert into t values ('it''s; \\'; x', \"q;\\\"\", '\\\\');select 2",
       {"insert into t values ('it''s; \\'; x', \"q;\\\"\", '\\\\')", "select 2"}},
      {"select 'open; to the end", {"select 'open; to the end"}},
      {"", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.script);
    EXPECT_EQ(ScriptStatements(k.script), k.statements);
  }
}

}  // namespace
}  // namespace velmora
