// Escaping of free text and the code-page step of both profiles.
#include "converter/escape.h"

#include <gtest/gtest.h>

#include <string>

#include "converter/code_page_conversion.h"
#include "converter/config.h"
#include "platform/current_code_page.h"
#include "platform/profile.h"

namespace velmora {
namespace {

using namespace std::string_literals;

class EscapeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaults(); }
  void TearDown() override { SetProfileForTesting(nullptr); }
};

TEST_F(EscapeTest, EscapeSetInBothProfiles) {
  const std::pair<std::string, std::string> cases[] = {
      {"O'Brien", "O\\'Brien"},
      {"C:\\DATA", "C:\\\\DATA"},
      {"\"quoted\"", "\\\"quoted\\\""},
      {"a\r\nb", "a\\r\\nb"},
      {"x\x1Ay", "x\\Zy"},
      {"x\0y"s, "x\\0y"},
      {"tab\there", "tab\there"},  // TAB is no member of the set
      {"", ""},
      {"'\"\\\r\n\x1A\0"s, "\\'\\\"\\\\\\r\\n\\Z\\0"},
      {"plain ASCII 123", "plain ASCII 123"},
  };
  for (const Profile* profile : {&kWindowsProfile, &kOs2Profile}) {
    SetProfileForTesting(profile);
    SetDefaults();  // OS/2: /CP is the process code page, so nothing is translated
    for (const auto& [input, expected] : cases) {
      SCOPED_TRACE(std::string(profile->name) + ": " + input);
      EXPECT_EQ(EscapeValue(input), expected);
    }
  }
}

TEST_F(EscapeTest, WindowsConvertsOemToAnsiWhateverCodePageSays) {
  SetProfileForTesting(&kWindowsProfile);
  for (int32_t cp : {850, 1004, 437}) {
    SCOPED_TRACE(cp);
    TConfig settings = Config();
    settings.CodePage = cp;
    const TCodePageConversion conversion(settings, 0);
    const TConversionInForce in_force(conversion);
    EXPECT_EQ(EscapeValue("M\x81ller"), "M\xFCller");  // cp850 u-umlaut -> cp1252
    EXPECT_EQ(EscapeValue("\x81'"), "\xFC\\'");
  }
}

TEST_F(EscapeTest, Os2TranslatesOnlyWhenCodePagesDiffer) {
  SetProfileForTesting(&kOs2Profile);
  ASSERT_EQ(CurrentCodePage(), 850);  // the POSIX build's process code page
  TConfig settings = Config();
  for (const auto& [cp, out] :
       {std::pair<int32_t, std::string>{1004, "M\xFCller\\\\"}, {850, "M\x81ller\\\\"}}) {
    SCOPED_TRACE(cp);
    settings.CodePage = cp;
    const TCodePageConversion conversion(settings, 0);
    const TConversionInForce in_force(conversion);
    EXPECT_EQ(EscapeValue("M\x81ller\\"), out);
  }
  // Without a table's conversion in force: the default settings', whose /CP is the process page.
  EXPECT_EQ(EscapeValue("M\x81ller"), "M\x81ller");
}

}  // namespace
}  // namespace velmora
