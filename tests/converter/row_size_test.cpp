// Rows the server takes: the bytes a column takes in the page and in the row size, as measured
// against the server (InnoDB, 16 KB pages) in latin1 and utf8mb4 and for a table that names no
// character set; the choice of Text columns that makes wide tables fit; and the table's
// character set and failure as a conversion writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/exit_codes.h"
#include "converter/field_list.h"
#include "converter/field_types.h"
#include "engine/foxpro_format.h"
#include "platform/profile.h"
#include "tests/converter/conversion_fixture.h"

namespace velmora::testing {
namespace {

TEST(ColumnBytesTest, AsTheServerCountsThem) {
  const struct {
    const char* type;
    const char* charset;
    size_t in_page, in_row;
  } kCases[] = {
      {"Char(254) default ''", "latin1", 254, 254},
      {"Char(198) default ''", "cp850", 198, 198},
      // utf8mb4: of variable length, in the row up to 255 bytes, else it may leave 22 there.
      {"Char(63) default ''", "utf8mb4", 253, 252},
      {"Char(21) default ''", "utf8mb4", 85, 84},
      {"Char(64) default ''", "utf8mb4", 22, 256},
      {"Char(254) default ''", "utf8mb4", 22, 1016},
      // No set named: the worse of latin1 and utf8mb4 in each limit.
      {"Char(21) default ''", "", 85, 84},
      {"Char(254) default ''", "", 254, 1016},
      {"VarChar(10) default ''", "latin1", 11, 11},
      {"VarChar(255) default ''", "latin1", 256, 256},
      {"VarChar(300) default ''", "latin1", 41, 302},
      {"VarChar(63) default ''", "utf8mb4", 253, 253},
      {"VarChar(1000) default ''", "utf8mb4", 41, 4002},
      {"VarBinary(300) default ''", "utf8mb4", 41, 302},
      {"Binary(10) default ''", "utf8mb4", 10, 10},
      {"Text default ''", "latin1", 41, 10},
      {"MediumText", "latin1", 41, 11},
      {"LongText default ''", "utf8mb4", 41, 12},
      {"LongBlob", "latin1", 41, 12},
      {"Int(5) default 0", "latin1", 4, 4},
      {"BigInt(12) default 0", "latin1", 8, 8},
      {"Double default 0", "latin1", 8, 8},
      {"Decimal(20,2) default 0", "latin1", 9, 9},
      {"Decimal(19,4) default 0", "latin1", 9, 9},
      {"Decimal(65,30) default 0", "latin1", 30, 30},
      {"Date default '0000-00-00'", "latin1", 3, 3},
      {"DateTime(3)", "latin1", 7, 7},
      {"Enum('T','F')", "latin1", 1, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " in " + c.charset);
    const TColumnBytes bytes = ColumnBytes(c.type, c.charset);
    EXPECT_EQ(bytes.in_page, c.in_page);
    EXPECT_EQ(bytes.in_row, c.in_row);
  }
}

TFieldInfo Field(char type, uint16_t length, uint8_t decimals = 0) {
  TFieldInfo field;
  field.type = type;
  field.length = length;
  field.decimals = decimals;
  return field;
}

std::vector<TFieldInfo> Fields(size_t count, char type, uint16_t length) {
  return std::vector<TFieldInfo>(count, Field(type, length));
}

std::vector<TFieldInfo> operator+(std::vector<TFieldInfo> a, const std::vector<TFieldInfo>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The fields whose column became Text or Blob, counted from 1.
std::vector<size_t> TextColumns(const TColumnChoice& choice,
                                const std::vector<TFieldInfo>& fields) {
  std::vector<size_t> found;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (choice.types[i] != FieldColumnType(fields[i])) found.push_back(i + 1);
  }
  return found;
}

std::vector<size_t> Range(size_t first, size_t last) {
  std::vector<size_t> numbers;
  for (size_t n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

TEST(ChooseColumnTypesTest, TheWidestCharacterColumnsBecomeTextUntilARowFits) {
  const TRowShape latin1 = {true, true, "latin1"};
  const TRowShape utf8 = {true, true, "utf8mb4"};
  const struct {
    const char* what;
    std::vector<TFieldInfo> fields;
    TRowShape shape;
    std::vector<size_t> text;  // the fields made Text
  } kCases[] = {
      // 31 x C(254) fit the page (4 + 7874 + 19); of 33, the last two give way.
      {"31 x C(254)", Fields(31, 'C', 254), latin1, {}},
      {"33 x C(254)", Fields(33, 'C', 254), latin1, {32, 33}},
      // Memos take up to 41 bytes each in the page, more than the server's create counts.
      {"31 x C(254) and 10 memos", Fields(31, 'C', 254) + Fields(10, 'M', 10), latin1, {31}},
      // The widest first, whatever their order.
      {"C(100), C(254) x 32", Fields(1, 'C', 100) + Fields(32, 'C', 254), latin1, {33}},
      // utf8mb4: a C(21) takes 85 bytes; the five C(254) may leave the row already.
      {"100 x C(21) and 5 x C(254) in utf8mb4", Fields(100, 'C', 21) + Fields(5, 'C', 254), utf8,
       Range(89, 100)},
      // The row size: 128 x 1016 bytes; 65 must go.
      {"128 x C(254) in utf8mb4", Fields(128, 'C', 254), utf8, Range(64, 128)},
      // The most the page takes: 4 + 31 x 255 + 198 and the record's 19; the column that gives
      // back the most goes first. Without a key the server adds 6 bytes; nullable columns take
      // a bit each.
      {"31 x C(255) and C(198)", Fields(31, 'C', 255) + Fields(1, 'C', 198), latin1, {}},
      {"31 x C(255) and C(199)", Fields(31, 'C', 255) + Fields(1, 'C', 199), latin1, {31}},
      {"the first without key",
       Fields(31, 'C', 255) + Fields(1, 'C', 198),
       {false, true, "latin1"},
       {31}},
      {"the first nullable",
       Fields(31, 'C', 255) + Fields(1, 'C', 198),
       {true, false, "latin1"},
       {31}},
      // A VarChar of more than 65,532 bytes is no VarChar.
      {"C(65533) without key", Fields(1, 'C', 65533), {false, true, "latin1"}, {1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const TColumnChoice choice = ChooseColumnTypes(c.fields, c.shape);
    EXPECT_TRUE(choice.Fits()) << choice.Failure();
    EXPECT_EQ(TextColumns(choice, c.fields), c.text);
  }
}

TEST(ChooseColumnTypesTest, TextTypesHoldEveryValueAndKeepTheDefault) {
  const std::vector<TFieldInfo> fields = {Field('C', 20000), Field('C', 300), Field('C', 254)};
  std::vector<TFieldInfo> binary = Fields(40, 'C', 254);
  for (TFieldInfo& f : binary) {
    f.family = TableFamily::kFoxPro;
    f.flags = ffBinary;
  }
  const TColumnChoice wide = ChooseColumnTypes(fields, {true, true, "utf8mb4"});
  // 80,000 bytes: no VarChar, and more than a Text holds.
  EXPECT_EQ(wide.types[0], "MediumText default ''");
  EXPECT_EQ(ChooseColumnTypes(fields, {true, true, ""}).types[0], "MediumText default ''");
  EXPECT_EQ(ChooseColumnTypes(fields, {true, true, "latin1"}).types[0],
            "VarChar(20000) default ''");
  EXPECT_EQ(ChooseColumnTypes(binary, {true, true, "latin1"}).types[39], "Blob default ''");
}

TEST(ChooseColumnTypesTest, RowsThatCannotFitSaySo) {
  // Narrow columns give nothing back as Text: 1016 x 10 bytes stay in the page.
  const TColumnChoice narrow = ChooseColumnTypes(Fields(1016, 'C', 10), {true, true, "latin1"});
  EXPECT_FALSE(narrow.Fits());
  EXPECT_EQ(narrow.Failure(),
            "rows of up to 10183 bytes in the server's page, more than the 8126 it takes");
  const TColumnChoice numbers =
      ChooseColumnTypes(Fields(1000, 'N', 20) + Fields(1, 'C', 254), {true, true, "latin1"});
  EXPECT_FALSE(numbers.Fits());
  EXPECT_EQ(numbers.types[1000], "Text default ''");
}

using RowSizeConversionTest = ConversionTest;

TEST_F(RowSizeConversionTest, TheTableHasTheScriptsCharacterSet) {
  DbfBuilder t;
  t.Field("NAME", 'C', 10).Record({"x"});
  Write("T.DBF", t);
  const struct {
    const Profile* profile;
    std::vector<std::string> options;
    const char* end;  // of the create statement
  } kCases[] = {
      {&kWindowsProfile, {}, "\r\n) character set latin1;\r\n"},
      {&kWindowsProfile, {"/utf8"}, "\r\n) character set utf8mb4;\r\n"},
      {&kWindowsProfile, {"/ext"}, "\r\n) character set latin1 /*M!100600 STATS_AUTO_RECALC=0 */;"},
      {&kOs2Profile, {}, "\r\n) character set cp850;\r\n"},
      // A page the server has no name for: the database's set.
      {&kOs2Profile, {"/cp437"}, "not null\r\n);\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.profile->name) + (c.options.empty() ? "" : " " + c.options[0]));
    SetProfileForTesting(c.profile);
    std::vector<std::string> args = {"T"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Run(args).code, 0);
    EXPECT_NE(Read("T.Sql").find(c.end), std::string::npos) << Read("T.Sql");
  }
}

TEST_F(RowSizeConversionTest, WideRowsGetTextColumnsOrFailTheTable) {
  DbfBuilder wide;
  for (int i = 1; i <= 33; ++i) wide.Field("C" + std::to_string(i), 'C', 254);
  wide.Record(std::vector<std::string>(33, "x"));
  Write("W.DBF", wide);
  DbfBuilder narrow;
  for (int i = 1; i <= 1016; ++i) narrow.Field("N" + std::to_string(i), 'C', 10);
  narrow.Record(std::vector<std::string>(1016, "x"));
  Write("N.DBF", narrow);

  ASSERT_EQ(Run({"*"}).code, kExitTableFailed);
  EXPECT_NE(console().transcript().find("Error converting N: rows of up to 10183 bytes in the "
                                        "server's page, more than the 8126 it takes\r\n"),
            std::string::npos)
      << console().transcript();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "N.Sql"));
  const std::string script = Read("W.Sql");
  EXPECT_NE(script.find("  C31 Char(254) default '' not null,\r\n"
                        "  C32 Text default '' not null,\r\n"
                        "  C33 Text default '' not null\r\n"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("'x','x','x');\r\n"), std::string::npos);
}

}  // namespace
}  // namespace velmora::testing
