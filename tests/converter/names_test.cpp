// Identifier quoting, column type texts and value texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/column_names.h"
#include "converter/field_list.h"
#include "converter/field_types.h"
#include "converter/sql_names.h"
#include "converter/value_format.h"
#include "engine/foxpro_format.h"

namespace velmora {
namespace {

TEST(SqlNames, QuotesWhatIsNoPlainIdentifier) {
  const std::pair<std::string, std::string> cases[] = {
      {"CUST", "CUST"},
      {"cust_2$", "cust_2$"},
      {"_X", "_X"},
      {"NAME", "NAME"},  // a keyword, but not reserved
      {"DATE", "DATE"},
      {"ORDER", "`ORDER`"},
      {"order", "`order`"},
      {"Select", "`Select`"},
      {"2NDTABLE", "`2NDTABLE`"},
      {"MY-DATA", "`MY-DATA`"},
      {"X;DROP DATABASE Y", "`X;DROP DATABASE Y`"},
      {"a`b", "`a``b`"},
      {"M\x81LLER", "`M\x81LLER`"},
      {"", "``"},
      {"VALUE", "`VALUE`"},  // the insert statement takes it for its VALUES
      {std::string(64, 'T'), std::string(64, 'T')},
      {std::string(70, 'T'), std::string(64, 'T')},          // the server's limit
      {std::string(63, 'T') + "  X", std::string(63, 'T')},  // no blank left at the end
      // No backtick behind a byte above 127; the "_" within the limit.
      {"CAF\xC9", "`CAF\xC9_`"},
      {"A\x95`B", "`A\x95_``B`"},
      {"A\x95_", "`A\x95_`"},
      {"\x95\x95", "`\x95\x95_`"},
      {"\xE1X", "`\xE1X`"},
      {std::string(62, 'T') + "\xC9\xC9", "`" + std::string(62, 'T') + "\xC9_`"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(QuoteIdentifier(name), expected);
  }
}

TEST(SqlNames, ReservedWordsAtBothEndsOfTheTable) {
  for (const char* word : {"ACCESSIBLE", "accessible", "ZEROFILL", "AS", "UNION", "xor"}) {
    EXPECT_TRUE(IsReservedWord(word)) << word;
  }
  // A sorts before the words above, ZZZ after them, and ASX merely starts with AS, so a prefix
  // match or a search past either end would show.
  for (const char* word : {"", "A", "NAME", "ZZZ", "ASX", "DATE", "USER"}) {
    EXPECT_FALSE(IsReservedWord(word)) << word;
  }
}

TEST(ColumnNames, EveryNameLoadsOnce) {
  using Names = std::vector<std::string>;
  const std::pair<Names, Names> cases[] = {
      {{"NAME", "QTY"}, {"NAME", "QTY"}},
      {{"AS", "as", "QTY"}, {"AS_", "as", "QTY"}},
      {{"AS", "AS_"}, {"AS_", "AS__2"}},
      {{"FID", "fid", "Fid"}, {"FID", "fid_2", "Fid_3"}},
      {{"A", "a", "A_2"}, {"A", "a_3", "A_2"}},  // a suffix is no later field's name
      {{"", "X", ""}, {"FIELD1", "X", "FIELD3"}},
      {{"FIELD2", ""}, {"FIELD2", "FIELD2_2"}},
      {{"NAME  ", "NAME", "   "}, {"NAME", "NAME_2", "FIELD3"}},
      {{" LEAD"}, {" LEAD"}},
      // Control characters, which the server refuses at the end of a name, become "_" before
      // names are compared.
      {{"NAME\t", "A\rB", "\x01X\x7F", "LF\n", "LF_"}, {"NAME_", "A_B", "_X_", "LF_", "LF__2"}},
      // Long names are compared as the statements cut them, and keep room for the suffix.
      {{std::string(70, 'L') + "x", std::string(64, 'L') + "y"},
       {std::string(64, 'L'), std::string(62, 'L') + "_2"}},
      {{std::string(63, 'L') + " x"}, {std::string(63, 'L')}},
      // Guarded before the clashes are looked for; a suffix takes the place of the "_".
      {{"CAF\xC9", "CAF\xC9_", "caf\xC9"}, {"CAF\xC9_", "CAF\xC9__2", "caf\xC9_2"}},
      {{"A\x95`", "A\x95_`"}, {"A\x95_`", "A\x95_`_2"}},
  };
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE(stored.front());
    EXPECT_EQ(ColumnNames(stored), expected);
  }
}

TEST(ColumnNames, TableNamesLoadToo) {
  const std::pair<std::string, std::string> cases[] = {
      {"CUST", "CUST"}, {"T\rX", "T_X"},    {"T\n", "T_"},
      {"T\t  ", "T_"},  {"T  ", "T"},  // the server refuses a name that ends in a blank
      {"  ", "TABLE"},  {" LEAD", " LEAD"}, {"M\xDCLLER", "M\xDCLLER"},
  };
  for (const auto& [file_name, table] : cases) {
    SCOPED_TRACE(file_name);
    EXPECT_EQ(TableName(file_name, false), table);
  }
  EXPECT_EQ(TableName("A\xF0\x9F\x98\x80"
                      "B",
                      true),
            "A?B");
  EXPECT_EQ(TableName("A\xF0\x9F\x98\x80"
                      "B",
                      false),
            "A\xF0\x9F\x98\x80"
            "B");
}

// The key is the table name plus ID, with underscores added until no column has that name in
// either case.
TEST(SqlNames, KeyColumnAvoidsColumnNames) {
  EXPECT_EQ(KeyColumnName("T", {"NAME", "QTY"}), "TID");
  EXPECT_EQ(KeyColumnName("T", {"NAME", "tid"}), "TID_");
  EXPECT_EQ(KeyColumnName("T", {"TID", "TID_", "x"}), "TID__");
  EXPECT_EQ(KeyColumnName("A", {"AS_"}), "AID");
  // A long table name gives up its end to the key's "ID" and "_"s.
  EXPECT_EQ(KeyColumnName(std::string(70, 'L'), {}), std::string(62, 'L') + "ID");
  EXPECT_EQ(KeyColumnName(std::string(70, 'L'), {std::string(62, 'L') + "id"}),
            std::string(61, 'L') + "ID_");
}

TEST(SqlNames, StringLiteral) {
  const std::pair<std::string, std::string> cases[] = {
      {"T.Dmp", "T.Dmp"},
      {"O'B\\C.Dmp", "O\\'B\\\\C.Dmp"},
      {"\xC9.Dmp", "\xC9.Dmp"},
      // Each byte above 127 right in front of an escape gets a backslash of its own.
      {"\x95'.Dmp", "\\\x95\\'.Dmp"},
      {"A\xC3\xA9\\.Dmp", "A\\\xC3\\\xA9\\\\.Dmp"},
      {"\xC9x'\xC9", "\xC9x\\'\xC9"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(StringLiteral(text), expected) << text;
}

// The column of each field type, in dBase, dBase 7 and FoxPro tables: the letter, and for binary
// types the length and the binary flag, decide; a binary type of another size, or one the
// family does not know, is character text.
TEST(ColumnTypes, TypeTexts) {
  constexpr TableFamily kDBase = TableFamily::kDBase3;
  constexpr TableFamily kDBase7 = TableFamily::kDBase7;
  constexpr TableFamily kFox = TableFamily::kFoxPro;
  struct Case {
    TableFamily family;
    char type;
    int length, decimals;
    uint8_t flags;
    const char* text;
  };
  const Case cases[] = {
      {kDBase, 'C', 20, 0, 0, "Char(20) default ''"},
      {kDBase, 'C', 255, 3, 0, "Char(255) default ''"},
      {kDBase, 'C', 300, 0, 0, "VarChar(300) default ''"},  // longer than a Char holds
      {kFox, 'C', 255, 0, ffBinary, "Binary(255) default ''"},
      {kFox, 'C', 300, 0, ffBinary, "VarBinary(300) default ''"},  // a Binary holds 255
      {kDBase, 'N', 5, 0, 0, "Int(5) default 0"},
      {kDBase, 'N', 9, 0, 0, "Int(9) default 0"},
      {kDBase, 'N', 10, 0, 0, "BigInt(10) default 0"},
      {kDBase, 'N', 18, 0, 0, "BigInt(18) default 0"},
      {kDBase, 'N', 19, 0, 0, "Decimal(19,0) default 0"},
      {kDBase, 'N', 65, 0, 0, "Decimal(65,0) default 0"},
      {kDBase, 'N', 66, 0, 0, "Double default 0"},
      {kDBase, 'N', 10, 2, 0, "Decimal(12,2) default 0"},
      {kDBase, 'N', 24, 15, 0, "Decimal(39,15) default 0"},
      {kDBase, 'N', 5, 7, 0, "Decimal(12,7) default 0"},
      {kDBase, 'N', 35, 30, 0, "Decimal(65,30) default 0"},
      {kDBase, 'N', 36, 30, 0, "Double default 0"},
      {kDBase, 'N', 10, 31, 0, "Double default 0"},
      {kDBase, 'M', 10, 0, 0, "LongText default ''"},
      {kDBase, 'L', 1, 0, 0, "Enum('T','F')"},
      {kDBase, 'D', 8, 0, 0, "Date default '0000-00-00'"},
      {kDBase, 'F', 12, 3, 0, "Double default 0"},
      {kDBase, 'F', 20, 5, 0, "Double default 0"},
      {kDBase, 'X', 4, 0, 0, "Char(4) default ''"},
      {kDBase, 'I', 4, 0, 0, "Int default 0"},
      {kDBase, 'I', 1, 0, 0, "Int default 0"},
      {kDBase, 'I', 8, 0, 0, "BigInt default 0"},
      {kDBase, 'I', 5, 0, 0, "Char(5) default ''"},
      {kDBase, '+', 4, 0, 0, "Int default 0"},
      {kDBase, 'Y', 8, 4, 0, "Decimal(19,4) default 0"},
      {kDBase, 'T', 8, 0, 0, "DateTime(3)"},
      {kDBase, '=', 8, 0, 0, "DateTime(3)"},
      {kDBase, '^', 8, 0, 0, "BigInt unsigned default 0"},
      {kDBase, 'O', 8, 0, 0, "Double default 0"},
      {kDBase, 'B', 8, 0, 0, "Double default 0"},
      {kDBase, 'B', 10, 0, 0, "LongBlob"},
      {kDBase, 'G', 10, 0, 0, "LongBlob"},
      {kDBase, 'G', 8, 0, 0, "Char(8) default ''"},
      {kDBase7, 'I', 4, 0, 0, "Int default 0"},
      {kDBase7, '+', 4, 0, 0, "Int default 0"},
      {kDBase7, 'O', 8, 0, 0, "Double default 0"},
      {kDBase7, '@', 8, 0, 0, "DateTime(3)"},
      {kDBase7, 'B', 10, 0, 0, "LongBlob"},
      {kDBase7, 'M', 10, 0, 0, "LongText default ''"},
      {kDBase7, 'Y', 8, 0, 0, "Char(8) default ''"},  // no type of dBase 7
      {kFox, 'I', 4, 0, ffAutoInc | ffBinary, "Int default 0"},
      {kFox, 'I', 2, 0, 0, "Int default 0"},
      {kFox, 'I', 6, 0, 0, "Char(6) default ''"},
      {kFox, 'B', 8, 2, 0, "Double default 0"},
      {kFox, 'B', 10, 0, 0, "Char(10) default ''"},
      {kFox, 'Y', 8, 4, 0, "Decimal(19,4) default 0"},
      {kFox, '@', 8, 0, ffNullable, "DateTime(3)"},
      {kFox, 'V', 6, 0, 0, "VarChar(6) default ''"},
      {kFox, 'V', 6, 0, ffBinary, "VarBinary(6) default ''"},
      {kFox, 'C', 3, 0, 0, "Char(3) default ''"},
      {kFox, 'C', 3, 0, ffBinary, "Binary(3) default ''"},
      {kFox, 'M', 4, 0, 0, "LongText default ''"},
      {kFox, 'M', 4, 0, ffBinary, "LongBlob"},
      {kFox, 'G', 4, 0, 0, "LongBlob"},
      {kFox, 'N', 12, 3, 0, "Decimal(15,3) default 0"},
      {kFox, 'F', 12, 3, 0, "Double default 0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.family == kFox      ? "FoxPro "
                             : k.family == kDBase7 ? "dBase 7 "
                                                   : "dBase ") +
                 k.type + std::to_string(k.length) + " flags " + std::to_string(k.flags));
    TFieldInfo field;
    field.family = k.family;
    field.type = k.type;
    field.length = static_cast<uint16_t>(k.length);
    field.decimals = static_cast<uint8_t>(k.decimals);
    field.flags = k.flags;
    EXPECT_EQ(FieldColumnType(field), k.text);
  }
}

TEST(ValueFormat, TrimAndLogicals) {
  EXPECT_EQ(TrimControl("  Smith \t\r\n"), "Smith");
  EXPECT_EQ(TrimControl("\x01 \x20"), "");
  // The std::string keeps the literal's closing NUL out of the loop.
  for (char c : std::string("TtYy")) EXPECT_EQ(LogicalValue(std::string(1, c)), 'T') << c;
  for (char c : std::string("FfNn")) EXPECT_EQ(LogicalValue(std::string(1, c)), 'F') << c;
  for (const char* s : {"", " ", "?", "X", "TT"}) EXPECT_EQ(LogicalValue(s), std::nullopt) << s;
}

}  // namespace
}  // namespace velmora
