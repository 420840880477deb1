/*
 * Checks how the key expression of an index tag becomes a list of server columns, or a reason why
 * it cannot. MapKeyExpression does the mapping; Render turns its result into one line of text, so
 * that the tests can be tables of expression and expected line. A further table checks
 * KeyNamesOnlyFields, which decides whether a key refers to nothing but the given fields. The last
 * test measures the limits of 3072 bytes and 16 columns, with one and four bytes a character.
 */
#include "converter/index_expressions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foxpro_format.h"

namespace velmora {
namespace {

TFieldInfo Field(std::string name, char type, uint8_t length, uint8_t flags = 0) {
  TFieldInfo f;
  f.name = std::move(name);
  f.type = type;
  f.length = length;
  f.flags = flags;
  // A field with flags, or of type I, T or V, makes the family FoxPro; all others here count as
  // dBASE III.
  const bool foxpro = flags != 0 || type == 'I' || type == 'T' || type == 'V';
  f.family = foxpro ? TableFamily::kFoxPro : TableFamily::kDBase3;
  return f;
}

// The order matters: a mapping refers to fields by position, and tests below change entry 0 (NAME)
// and entry 1 (CITY) by number.
const std::vector<TFieldInfo> kFields = {
    Field("NAME", 'C', 30),          Field("CITY", 'C', 12),  Field("BORN", 'D', 8),
    Field("AMOUNT", 'N', 10),        Field("NOTES", 'M', 10), Field("WIDE", 'C', 254),
    Field("COUNT", 'I', 4),          Field("STAMP", 'T', 8),  Field("VTEXT", 'V', 40),
    Field("RAW", 'C', 16, ffBinary), Field("name2", 'C', 5),  Field("FLAG", 'L', 1),
};

// The mapping in a line: the columns, each with its prefix, or "-" and the reason.
std::string Render(const IndexKeyMapping& m) {
  if (m.parts.empty()) return "- " + m.reason;
  std::string s;
  for (const IndexKeyPart& p : m.parts) {
    if (!s.empty()) s += ",";
    // The name comes from kFields whatever list was mapped, so Render suits only kFields or a copy
    // in the same order. A copy with long names therefore still prints the short ones.
    s += kFields[p.field].name;
    // A prefix of 0 stands for the whole column.
    if (p.prefix != 0) s += "(" + std::to_string(p.prefix) + ")";
  }
  return s;
}

TEST(IndexExpressionsTest, ExpressionsBecomeColumns) {
  struct Case {
    std::string expression;
    std::string columns;
  };
  // UPPER, DTOS and STR fall away where the column itself sorts like the key. LEFT and SUBSTR from
  // the first character become a prefix: LEFT(LEFT(NAME,9),3) gives NAME(3), while LEFT(CITY,40)
  // is longer than the 12 characters of CITY and gives the whole column.
  const std::vector<Case> cases = {
      {"NAME", "NAME"},
      {"name", "NAME"},
      {" NAME + CITY ", "NAME,CITY"},
      {"orders->city+orders.name", "CITY,NAME"},
      {"UPPER(NAME)", "NAME"},
      {"upper( city )+DTOS(born)", "CITY,BORN"},
      {"STR(AMOUNT)", "AMOUNT"},
      {"STR(AMOUNT,10,2)+NAME", "AMOUNT,NAME"},
      {"DTOS(STAMP)+STR(COUNT,8)", "STAMP,COUNT"},
      {"SUBSTR(NAME,1,5)", "NAME(5)"},
      {"SUBS(NAME, 1, 5)", "NAME(5)"},
      {"SUBSTR(NAME,1)", "NAME"},
      {"LEFT(CITY,4)+NAME", "CITY(4),NAME"},
      {"LEFT(CITY,40)", "CITY"},
      {"UPPE(LEFT(NAME,3))", "NAME(3)"},
      {"LEFT(UPPER(NAME),3)", "NAME(3)"},
      {"LEFT(LEFT(NAME,9),3)", "NAME(3)"},
      {"UPPER(VTEXT)+RAW", "VTEXT,RAW"},
      {"NAME2", "name2"},
      {"FLAG+NAME", "FLAG,NAME"},
      // One column once, as long as its longest use.
      {"LEFT(NAME,3)+CITY+NAME", "NAME,CITY"},
      {"LEFT(NAME,3)+LEFT(NAME,7)", "NAME(7)"},
      // No server equivalent.
      {"ALLTRIM(NAME)", "- ALLTRIM() has no server equivalent"},
      {"UPPER(BORN)", "- UPPER() has no server equivalent"},
      {"DTOS(NAME)", "- DTOS() has no server equivalent"},
      {"STR(NAME)", "- STR() has no server equivalent"},
      {"DTOC(BORN)", "- DTOC() has no server equivalent"},
      {"SUBSTR(NAME,2,5)", "- SUBSTR() from another place than the first character"},
      {"UP(NAME)", "- UP() has no server equivalent"},
      {"NOTES", "- the memo field NOTES has no server equivalent"},
      {"MISSING+NAME", "- no field MISSING"},
      {"NAME-CITY", "- unexpected '-'"},
      {"NAME+", "- no server equivalent"},
      {"LEFT(NAME)", "- no server equivalent"},
      {"LEFT(NAME,0)", "- no server equivalent"},
      {"2.NAME", "- no server equivalent"},
      {"UPPER(NAME", "- no server equivalent"},
      {"", "- no server equivalent"},
      {"\"A\"+NAME", "- no server equivalent"},
      {"IIF(FLAG,NAME,CITY)", "- IIF() has no server equivalent"},
  };
  for (const Case& c : cases) {
    const std::string got = Render(MapKeyExpression(c.expression, kFields, 1));
    // Only as much of the result is compared as the expected text is long, so a reason may go on
    // with further details.
    EXPECT_EQ(got.substr(0, c.columns.size()), c.columns) << c.expression;
  }
}

TEST(IndexExpressionsTest, FieldsByTheirLongNames) {
  std::vector<TFieldInfo> fields = kFields;
  fields[0].long_name = "customer_name";
  // One expression uses both names of the same field, which must still give a single column.
  EXPECT_EQ(Render(MapKeyExpression("UPPER(CUSTOMER_NAME)+name", fields, 1)), "NAME");
  EXPECT_EQ(Render(MapKeyExpression("city+customer_name", fields, 1)), "CITY,NAME");
}

TEST(IndexExpressionsTest, KeysThatNameOnlyTheTablesFields) {
  std::vector<TFieldInfo> fields = kFields;
  fields[1].long_name = "home_city";
  // Function names, aliases, logical constants and quoted text are not fields; square brackets
  // quote too, so [OTHER] is a string. At least one real field must be named, which is why 'NAME'
  // in quotes and the empty key fail.
  const std::pair<const char*, bool> cases[] = {
      {"NAME", true},
      {"upper(home_city)+DTOS(born)", true},
      {"ALLTRIM(NAME)", true},  // a function the server lacks: the comment says so
      {"t->name + t.city", true},
      {"IIF(FLAG = .T., NAME, 'x y z')", true},
      {"STR(AMOUNT, 10, 2) + [OTHER]", true},
      {"NAME+OTHER", false},
      {"LEFT(SURNAME,3)", false},
      {"UPPER(\"NAME)", false},  // a quote that does not end
      {"'NAME'", false},         // no field at all
      {"", false},
  };
  for (const auto& [expression, ours] : cases) {
    EXPECT_EQ(KeyNamesOnlyFields(expression, fields), ours) << expression;
  }
}

TEST(IndexExpressionsTest, KeyFitsTheServerLimit) {
  struct Case {
    std::string expression;
    // The same key may fit one character set and not another, as text columns count their length
    // times this number.
    size_t bytes_per_char;
    std::string columns;
  };
  const std::vector<Case> cases = {
      // 254 + 254 + 254 characters: 3048 bytes in utf8mb4, within 3072.
      {"WIDE+WIDE+WIDE", 4, "WIDE"},
      {"NAME+WIDE+CITY", 1, "NAME,WIDE,CITY"},
      // Numbers and dates count a fixed bound each; the text after them gets what is left.
      {"AMOUNT+BORN+NAME", 4, "AMOUNT,BORN,NAME"},
      // Binary text counts a byte a character in every output.
      {"RAW+NAME", 4, "RAW,NAME"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(MapKeyExpression(c.expression, kFields, c.bytes_per_char)), c.columns)
        << c.expression;
  }

  // Twenty wide text fields: the key keeps its first columns whole as long as they fit, the
  // next as a prefix, and no more than the server's 16 columns.
  std::vector<TFieldInfo> wide;
  std::string expression;
  // Builds the key W0+W1+...+W19 over twenty fields of 254 characters.
  for (int i = 0; i < 20; ++i) {
    wide.push_back(Field("W" + std::to_string(i), 'C', 254));
    expression += (i ? "+W" : "W") + std::to_string(i);
  }
  const IndexKeyMapping utf8 = MapKeyExpression(expression, wide, 4);
  ASSERT_EQ(utf8.parts.size(), 4u);
  EXPECT_EQ(utf8.parts[2].prefix, 0u);
  // Three whole columns take 3 * 254 * 4 = 3048 bytes. The 24 bytes left hold 6 characters of four
  // bytes, the prefix of the fourth column.
  EXPECT_EQ(utf8.parts[3].prefix, (3072u - 3 * 254 * 4) / 4);
  const IndexKeyMapping latin = MapKeyExpression(expression, wide, 1);
  ASSERT_EQ(latin.parts.size(), 13u);
  // At one byte a character twelve whole columns take 3048 bytes, and the thirteenth gets the
  // remaining 24 characters.
  EXPECT_EQ(latin.parts[12].prefix, 3072u - 12 * 254);
  std::vector<TFieldInfo> small;
  expression.clear();
  for (int i = 0; i < 20; ++i) {
    small.push_back(Field("S" + std::to_string(i), 'C', 4));
    expression += (i ? "+S" : "S") + std::to_string(i);
  }
  // Twenty columns of 4 characters need only 320 bytes, so here the number of columns is the limit
  // that applies.
  EXPECT_EQ(MapKeyExpression(expression, small, 4).parts.size(), kMaxIndexColumns);
}

}  // namespace
}  // namespace velmora
