// Numbers as their columns hold them: a value in exponent form is written in full where its
// column (Int, BigInt, Decimal) holds it and fails the table where it does not, in a script and
// in a dump alike; in a Double column a value of more than 81 digits, which the server would
// read as 65 nines, is written in exponent form.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/exit_codes.h"
#include "tests/converter/conversion_fixture.h"

namespace velmora::testing {
namespace {

using NumberColumnsTest = ConversionTest;

TEST_F(NumberColumnsTest, ValuesInTheirColumnsRangeOrTheTableFails) {
  const std::string kFails = "fails";
  const struct {
    uint8_t length, decimals;
    std::string stored;
    std::string written;  // or kFails
  } kCases[] = {
      // Int: 32 bits.
      {9, 0, "2E9", "2000000000"},
      {9, 0, "-2.147E9", "-2147000000"},
      {9, 0, "2.14748E9", "2147480000"},
      {9, 0, "2.14749E9", kFails},
      {9, 0, "-9E9", kFails},
      // BigInt: 64 bits.
      {18, 0, "9.2233720368547E18", "9223372036854700000"},
      {18, 0, "9.2233720368548E18", kFails},
      // Decimal(14,2): 12 digits in front of the point.
      {12, 2, "9.99999E11", "999999000000.00"},
      {12, 2, "1E12", kFails},
      {12, 2, "1E99", kFails},
      {12, 2, "-1.5E-7", "-0.00"},
      // Double (a field of more than 65 digits): up to 81 digits as they are, then in exponent
      // form, which the server reads to the nearest double.
      {90, 0, std::string(81, '9'), std::string(81, '9')},
      {90, 0, std::string(90, '9'), std::string(90, '9') + "E0"},
      {90, 0, "1" + std::string(81, '0'), "1E81"},
      {90, 0, "-1.25E99", "-125E97"},
      {90, 0, "1.7976931348623157E308", "17976931348623157E292"},
      {90, 0, "1E309", kFails},
      {40, 31, "1E60", "1E60"},
  };
  for (const auto& c : kCases) {
    for (const bool dump : {false, true}) {
      SCOPED_TRACE(c.stored + " in N(" + std::to_string(c.length) + "," +
                   std::to_string(c.decimals) + ")" + (dump ? " dump" : ""));
      DbfBuilder t;
      t.Field("N", 'N', c.length, c.decimals).Record({"1"}).Record({c.stored});
      Write("T.DBF", t);
      std::filesystem::remove(dir_ / "T.Sql");
      const std::vector<std::string> lines = RecordLines(dump);
      if (c.written == kFails) {
        EXPECT_TRUE(lines.empty());
        EXPECT_NE(console().transcript().find("Error converting T: record 2, field N: " + c.stored +
                                              " is beyond what its column "),
                  std::string::npos)
            << console().transcript();
        EXPECT_FALSE(std::filesystem::exists(dir_ / "T.Sql"));
        continue;
      }
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[1], dump ? c.written + "\r" : "insert into T values (" + c.written + ");\r");
    }
  }
}

TEST_F(NumberColumnsTest, TheFailureNamesTheColumn) {
  DbfBuilder t;
  t.Field("AMOUNT", 'N', 10, 2).Record({"1E99"});
  Write("T.DBF", t);
  EXPECT_EQ(Run({"T"}).code, kExitTableFailed);
  EXPECT_NE(console().transcript().find("Error converting T: record 1, field AMOUNT: 1E99 is "
                                        "beyond what its column Decimal(12,2) holds\r\n"),
            std::string::npos)
      << console().transcript();
}

}  // namespace
}  // namespace velmora::testing
