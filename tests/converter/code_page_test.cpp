// The code page a table declares, the conversion of its text into the output's code page, and
// what a whole conversion writes for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "converter/code_page_conversion.h"
#include "converter/config.h"
#include "converter/table_code_page.h"
#include "platform/profile.h"
#include "tests/converter/conversion_fixture.h"

namespace velmora::testing {
namespace {

TEST(TableCodePage, CpgTexts) {
  const std::pair<const char*, int32_t> cases[] = {
      {"UTF-8", kUtf8CodePage},
      {"utf8\r\n", kUtf8CodePage},
      {"\xEF\xBB\xBFUTF-8", kUtf8CodePage},
      {"65001", kUtf8CodePage},
      {"1252", 1252},
      {" ANSI 1251 ", 1251},
      {"CP1251", 1251},
      {"windows-1250", 1250},
      {"ISO-8859-1", 819},
      {"88591", 819},
      {"8859-2", 912},
      {"iso_8859-15", 923},
      {"LATIN1", 819},
      {"OEM 866", 866},
      {"IBM850", 850},
      {"Big5", 0},
      {"1200", 0},
      {"", 0},
      {"CP", 0},
      {"12520", 0},
  };
  for (const auto& [text, code_page] : cases) {
    EXPECT_EQ(CodePageOfCpgText(text), code_page) << text;
  }
}

TEST(TableCodePage, LanguageDrivers) {
  const std::pair<uint8_t, int32_t> cases[] = {
      {0x01, 437}, {0x02, 850},  {0x03, 1252}, {0x57, 1252}, {0x64, 852}, {0x65, 866},
      {0x66, 865}, {0xC8, 1250}, {0xC9, 1251}, {0xCB, 1253}, {0x00, 0},   {0x7B, 0},  // 932
  };
  for (const auto& [driver, code_page] : cases) {
    EXPECT_EQ(CodePageOfLanguageDriver(driver), code_page) << int(driver);
  }
}

class TextConversionTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaults(); }
  void TearDown() override {
    SetProfileForTesting(nullptr);
    SetDefaults();
  }
};

TEST_F(TextConversionTest, EachPairOfPages) {
  struct Case {
    const Profile* profile;
    int32_t table;  // declared code page, 0 for none
    bool utf8;
    int32_t cp;  // "/CP" of the OS/2 profile, 0 to keep the default
    std::string in, out;
  };
  const Profile* win = &kWindowsProfile;
  const Profile* os2 = &kOs2Profile;
  const Case cases[] = {
      // No declared page: the profile's conversion, as always (850 -> 1252 as OemToCharA).
      {win, 0, false, 0, "M\x81ller \xC4\xB3", "M\xFCller -\xA6"},
      {os2, 0, false, 0, "M\x81ller \xC4", "M\x81ller \xC4"},
      {os2, 0, false, 1004, "M\x81ller \\", "M\xFCller \\"},
      // The page the table declares, into the ANSI page, "?" for what it lacks.
      {win, 1252, false, 0, "M\xE9xico \x80", "M\xE9xico \x80"},
      // A byte a Windows page leaves undefined is the control character of its number, which
      // 1252 holds at that byte too; a byte Windows takes for invalid is no character.
      {win, 1250, false, 0, "\x81\x90\x98", "\x81\x90?"},
      {win, 1253, false, 0, "\x81\xAA", "\x81?"},
      {win, kUtf8CodePage, false, 0, "\xC2\x81\xC2\x9D", "\x81\x9D"},
      {win, 852, false, 0, "\x82\x88\xC4",
       "\xE9?"
       "?"},                                            // e-acute, l-stroke, box drawing
      {win, 850, false, 0, "\xC4\xB3", "-\xA6"},        // the OEM page: as OemToCharA
      {os2, 1252, false, 0, "M\xE9xico", "M\x82xico"},  // into the process page 850
      {os2, 852, false, 1250, "\x88", "\xB3"},          // l-stroke
      // UTF-8 tables: by characters; a sequence cut at the end is dropped.
      {win, kUtf8CodePage, false, 0, "M\xC3\xA9xico \xE2\x82\xAC \xE2\x9C\x93", "M\xE9xico \x80 ?"},
      {win, kUtf8CodePage, false, 0, "ab\xC3", "ab"},
      {win, kUtf8CodePage, false, 0, "a\xFF\xC3(b",
       "a?"
       "?(b"},
      {os2, kUtf8CodePage, false, 0, "\xC3\xA9", "\x82"},
      // UTF-8 output.
      {win, 0, true, 0, "M\x81ller \xC4", "M\xC3\xBCller \xE2\x94\x80"},
      {os2, 852, true, 0, "\x88", "\xC5\x82"},
      {win, 1252, true, 0, "\x80\x81\x8D\x8F\x90\x9D",
       "\xE2\x82\xAC\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {win, 1253, true, 0, "\x8C\xAA", "\xC2\x8C\xEF\xBF\xBD"},
      {win, kUtf8CodePage, true, 0, "\xC3\xA9\xF0\x9F\x98\x80 \xFF x\xE2\x82",
       "\xC3\xA9\xF0\x9F\x98\x80 \xEF\xBF\xBD x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile->name) + " " + std::to_string(c.table) + " " + c.in);
    SetProfileForTesting(c.profile);
    SetDefaults();
    TConfig settings = Config();
    settings.Utf8 = c.utf8;
    if (c.cp != 0) settings.CodePage = c.cp;
    EXPECT_EQ(TCodePageConversion(settings, c.table).Convert(c.in), c.out);
  }
}

TEST_F(TextConversionTest, ServerNamesOfTheOutputPage) {
  const std::pair<int32_t, const char*> cases[] = {
      {1252, "latin1"}, {1004, "latin1"}, {850, "cp850"},
      {852, "cp852"},   {1251, "cp1251"}, {kUtf8CodePage, "utf8mb4"},
      {437, ""},        {865, ""},        {1253, ""},
  };
  for (const auto& [code_page, name] : cases) EXPECT_EQ(ServerCharsetName(code_page), name);
}

// A table with the language-driver byte Driver.
Bytes WithDriver(const DbfBuilder& t, uint8_t driver) {
  Bytes bytes = t.Build();
  bytes[29] = driver;
  return bytes;
}

using DeclaredPageConversion = ConversionTest;

TEST_F(DeclaredPageConversion, ScriptAndDumpSayTheirCharacterSet) {
  DbfBuilder t;
  t.Field("NAME", 'C', 8)
      .Field(
          "\x9A"
          "BER",
          'C', 4)
      .Field(
          "\x81"
          "ber",
          'C', 4);
  t.Record({"M\x82xico", "\xC4", "x"});
  WriteFileBytes(dir_ / "T.DBF", t.Build());  // no driver: code page 850
  struct Case {
    std::vector<std::string> args;
    std::string head, create, record;
  };
  const Case cases[] = {
      {{},
       "/*!40101 SET NAMES latin1 */;",
       "  `\xFC"
       "ber_2` Char(4)",
       "('M\xE9xico','-','x');"},
      {{"/utf8"},
       "/*!40101 SET NAMES utf8mb4 */;",
       "  `\xC3\xBC"
       "ber_2` Char(4)",
       "('M\xC3\xA9xico','\xE2\x94\x80','x');"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"T", "/noid"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(Run(args).code, 0);
    const std::string script = Read("T.Sql");
    EXPECT_NE(script.find("\r\n\r\n" + c.head + "\r\n/*!40101 SET @OLD_SQL_MODE"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find(c.create), std::string::npos) << script;  // Ü and ü are one name
    EXPECT_NE(script.find(c.record), std::string::npos) << script;
  }
  ASSERT_EQ(Run({"T", "/dump", "/utf8"}).code, 0);
  EXPECT_NE(Read("T.Sql").find("into table T character set utf8mb4 fields"), std::string::npos);
  EXPECT_EQ(Read("T.Dmp"), "0\tM\xC3\xA9xico\t\xE2\x94\x80\tx\r\n");
}

TEST_F(DeclaredPageConversion, CpgFileBeforeLanguageDriver) {
  DbfBuilder t;
  t.Field("NAME", 'C', 12);
  t.Record({"M\xC3\xA9xico \xE2\x9C\x93"}).Record({"ab\xC3"});
  WriteFileBytes(dir_ / "U.DBF", WithDriver(t, 0x64));
  WriteFileBytes(dir_ / "U.cpg", {'U', 'T', 'F', '-', '8', '\n'});
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{}, {"0\tM\xE9xico ?", "0\tab"}},
      {{"/utf8"}, {"0\tM\xC3\xA9xico \xE2\x9C\x93", "0\tab"}},
  };
  for (const auto& [options, lines] : cases) {
    std::vector<std::string> args = {"U", "/dump"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(Run(args).code, 0);
    EXPECT_EQ(Read("U.Dmp"), lines[0] + "\r\n" + lines[1] + "\r\n");
  }
  // Without the .cpg file the language driver 0x64 (852) counts.
  std::filesystem::remove(dir_ / "U.cpg");
  ASSERT_EQ(Run({"U", "/dump", "/utf8"}).code, 0);
  EXPECT_EQ(Read("U.Dmp").substr(0, 6), "0\tM\xE2\x94\x9C");  // 0xC3 in 852 is box drawing
}

TEST_F(DeclaredPageConversion, NamesOfAUtf8Table) {
  // Under /utf8 a name keeps its characters but those beyond U+FFFF, which the server refuses.
  DbfBuilder t;
  t.Field("\xC3\xA9t\xC3\xA9", 'C', 2).Field("\xC3\x89T\xC3\x89", 'C', 2);
  t.Field("a\xF0\x9F\x98\x80", 'C', 2).Field("a \xC3\xA9", 'C', 2);
  t.Record({"x", "y", "z", "w"});
  Write("N.DBF", t);
  WriteFileBytes(dir_ / "N.cpg", {'U', 'T', 'F', '8'});
  ASSERT_EQ(Run({"N", "/noid", "/utf8"}).code, 0);
  const std::string script = Read("N.Sql");
  // A name that ends in a character outside ASCII stands without backticks, or, where it needs
  // them, gets "_" so that no backtick follows such a byte.
  EXPECT_NE(script.find("  \xC3\xA9t\xC3\xA9 Char(2)"), std::string::npos) << script;
  EXPECT_NE(script.find("  `\xC3\x89T\xC3\x89_2` Char(2)"), std::string::npos) << script;
  EXPECT_NE(script.find("  `a?` Char(2)"), std::string::npos) << script;
  EXPECT_NE(script.find("  `a \xC3\xA9_` Char(2)"), std::string::npos) << script;
}

TEST_F(DeclaredPageConversion, Utf8MemoTakenWhole) {
  // Characters of two bytes from the start of the memo's first block to far behind it, so
  // that pieces of the text end inside characters; 0x8D is a byte of one ("э" is D1 8D).
  std::string text;
  for (int i = 0; i < 400; ++i) text += "\xD0\x96";  // Ж
  text += "\xD1\x8D\n\xD1\x8D\r\nend";
  DbtBuilder memo;
  const int block = memo.Add(text);
  DbfBuilder t(0x83);
  t.Field("NOTES", 'M', 10);
  t.Record({std::to_string(block)});
  Write("M.DBF", t);
  WriteFileBytes(dir_ / "M.DBT", memo.Build());
  WriteFileBytes(dir_ / "M.cpg", {'U', 'T', 'F', '-', '8'});
  std::string want;
  for (int i = 0; i < 400; ++i) want += "\xD0\x96";
  ASSERT_EQ(Run({"M", "/noid", "/dump", "/utf8"}).code, 0);
  EXPECT_EQ(Read("M.Dmp"), want + "\xD1\x8D\\n\xD1\x8D\\nend\r\n");
  ASSERT_EQ(Run({"M", "/noid", "/dump"}).code, 0);  // no character of them is in 1252
  EXPECT_EQ(Read("M.Dmp"), std::string(400, '?') + "?\\n?\\nend\r\n");
}

TEST(Utf8Evidence, Values) {
  struct Case {
    std::vector<std::string> values;
    bool found, invalid;
  };
  const Case cases[] = {
      {{"plain", "ascii text of more than eight bytes"}, false, false},
      {{"M\xC3\xA9xico", "abc"}, true, false},
      {{"0123456789abcdef\xE2\x82\xAC", "\xF0\x9F\x98\x80"}, true, false},
      {{"\xC3\xA9t\xC3", "ab\xE2\x82"}, true, false},  // cut short at the end of the value
      {{"M\xC3\xA9xico", "M\x81ller"}, false, true},   // a later value decides too
      {{"0123456789abcdef\x81"}, false, true},
      {{"ab\xC3 "}, false, true},                       // cut short before the padding
      {{"\xC3\xA9", "\xC0\xAF"}, false, true},          // overlong
      {{"\xC3\xA9", "\xED\xA0\x80"}, false, true},      // surrogate
      {{"\xC3\xA9", "\xF4\x90\x80\x80"}, false, true},  // above U+10FFFF
      {{"\xC3\xA9", "\xE2\x82("}, false, true},
      {{"Stra\xE1"
        "e"},
       false,
       true},  // OEM 850 sharp s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.values));
    TUtf8Evidence evidence;
    for (const std::string& value : c.values) evidence.Take(value);
    EXPECT_EQ(evidence.Found(), c.found);
    EXPECT_EQ(evidence.Invalid(), c.invalid);
  }
}

using UnmarkedTableConversion = ConversionTest;

TEST_F(UnmarkedTableConversion, Utf8FoundOrPageNamed) {
  const std::string note = "T: no code page named, the text is UTF-8 and read as such";
  struct Case {
    std::string label;
    std::string value;       // of the C(8) field
    uint8_t driver = 0;      // the language-driver byte
    std::string cpg;         // the .cpg file's text; empty: none
    std::string memo;        // a memo of the record; empty: no memo field
    const Profile* profile;  // nullptr: the Windows profile
    std::vector<std::string> options;
    std::string value_out;
    bool noted;
  };
  const std::string e_utf8 = "M\xC3\xA9xico";
  const Case cases[] = {
      {"utf-8 found", e_utf8, 0, "", "", nullptr, {}, "M\xE9xico", true},
      {"utf-8 found, /utf8", e_utf8, 0, "", "", nullptr, {"/utf8"}, e_utf8, true},
      {"utf-8 memo too", e_utf8, 0, "", "\xE2\x82\xAC", nullptr, {"/utf8"}, e_utf8, true},
      {"os2 into 850", e_utf8, 0, "", "", &kOs2Profile, {}, "M\x82xico", true},
      {"oem text", "M\x81ller", 0, "", "", nullptr, {"/utf8"}, "M\xC3\xBCller", false},
      {"memo not utf-8",
       e_utf8,
       0,
       "",
       "M\x81ller",
       nullptr,
       {"/utf8"},
       "M\xE2\x94\x9C\xC2\xAE"
       "xico",
       false},
      {"driver named", e_utf8, 0x57, "", "", nullptr, {"/utf8"}, "M\xC3\x83\xC2\xA9xico", false},
      {"cpg named", e_utf8, 0, "1252", "", nullptr, {"/utf8"}, "M\xC3\x83\xC2\xA9xico", false},
      {"/from over the text",
       e_utf8,
       0,
       "",
       "",
       nullptr,
       {"/from850", "/utf8"},
       "M\xE2\x94\x9C\xC2\xAE"
       "xico",
       false},
      {"/from over the cpg", e_utf8, 0x64, "1252", "", nullptr, {"/FROMutf-8"}, "M\xE9xico", false},
      {"/from latin-1",
       "M\xE9xico",
       0,
       "",
       "",
       nullptr,
       {"/fromISO-8859-1", "/utf8"},
       e_utf8,
       false},
      {"/from in os2", "M\xE9xico", 0, "", "", &kOs2Profile, {"/from1252"}, "M\x82xico", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetProfileForTesting(c.profile);
    std::filesystem::remove(dir_ / "T.cpg");
    DbfBuilder t(c.memo.empty() ? 0x03 : 0x83);
    t.Field("NAME", 'C', 8);
    if (c.memo.empty()) {
      t.Record({c.value});
    } else {
      DbtBuilder memo;
      t.Field("NOTES", 'M', 10);
      t.Record({c.value, std::to_string(memo.Add(c.memo))});
      WriteFileBytes(dir_ / "T.DBT", memo.Build());
    }
    WriteFileBytes(dir_ / "T.DBF", WithDriver(t, c.driver));
    if (!c.cpg.empty()) WriteFileBytes(dir_ / "T.cpg", Bytes(c.cpg.begin(), c.cpg.end()));
    std::vector<std::string> args = {"T", "/noid", "/dump"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Run(args).code, 0);
    const std::string dump = Read("T.Dmp");
    EXPECT_EQ(dump.substr(0, dump.find_first_of("\t\r")), c.value_out);
    EXPECT_EQ(console().transcript().find(note) != std::string::npos, c.noted)
        << console().transcript();
  }
}

TEST_F(UnmarkedTableConversion, LookAtTheMemosCountsNoMemoPastTheEnd) {
  DbtBuilder memo;
  DbfBuilder t(0x83);
  t.Field("NAME", 'C', 8).Field("NOTES", 'M', 10);
  t.Record({"M\xC3\xA9xico", std::to_string(memo.Add("caf\xC3\xA9"))}).Record({"x", "99"});
  Write("T.DBF", t);
  WriteFileBytes(dir_ / "T.DBT", memo.Build());
  ASSERT_EQ(Run({"T", "/noid", "/dump", "/utf8"}).code, 0);
  EXPECT_EQ(Read("T.Dmp"), "M\xC3\xA9xico\tcaf\xC3\xA9\r\nx\t\r\n");
  const std::string& log = console().transcript();
  EXPECT_NE(log.find("T.DBT: 1 memo lies past its end"), std::string::npos) << log;
  EXPECT_NE(log.find("T: no code page named, the text is UTF-8"), std::string::npos) << log;
}

TEST_F(UnmarkedTableConversion, OutputPagesOfTwoByteCharactersRefused) {
  DbfBuilder t;
  t.Field("NAME", 'C', 8);
  t.Record({"\x95'"});
  Write("T.DBF", t);
  struct Case {
    const Profile* profile;
    std::vector<std::string> options;
    int code;
  };
  const Case cases[] = {
      {&kOs2Profile, {"/cp932"}, 9},
      {&kOs2Profile, {"/cp936"}, 9},
      {&kOs2Profile, {"/cp950"}, 9},
      {&kOs2Profile, {"/cp1386", "/dump"}, 9},
      {&kOs2Profile, {"/cp932", "/utf8"}, 0},  // the output is UTF-8
      {&kOs2Profile, {"/cp1252"}, 0},
      {&kWindowsProfile, {"/cp932"}, 0},  // the output is the ANSI page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile->name) + " " + c.options[0]);
    std::filesystem::remove(dir_ / "T.Sql");
    SetProfileForTesting(c.profile);
    std::vector<std::string> args = {"T"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(Run(args).code, c.code);
    EXPECT_EQ(std::filesystem::exists(dir_ / "T.Sql"), c.code == 0);
    if (c.code != 0) {
      EXPECT_NE(console().transcript().find("Error converting T: code page " +
                                            c.options[0].substr(3) + " is not written"),
                std::string::npos)
          << console().transcript();
    }
  }
}

}  // namespace
}  // namespace velmora::testing
