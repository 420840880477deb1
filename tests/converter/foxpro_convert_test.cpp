// Visual FoxPro tables converted: the column of each FoxPro type, NULL values, and binary
// values escaped byte for byte in scripts and dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/foxpro_format.h"
#include "tests/converter/conversion_fixture.h"
#include "tests/support/foxpro_builder.h"

namespace velmora::testing {
namespace {

using FoxProConvertTest = ConversionTest;

// The bits are copied, not converted: a cast to an integer would turn 0.1 into 0. The low byte
// goes first, as a B field stores it.
std::string Double(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return LittleEndian(bits, 8);
}

TEST_F(FoxProConvertTest, EveryTypeInScriptAndDump) {
  FptBuilder fpt(32);
  // Memo blocks are added before the records are made, since the number Add returns is what a NOTE
  // or OBJ field holds.
  const uint32_t note = fpt.Add("M\x81ller\r\nline 2");  // text, code page 850
  // A memo field's text, whatever its block says.
  const uint32_t pic = fpt.Add(std::string("\x81'\0\\", 4), fbPicture);
  // The script leaves the tab as it is; the dump, where tabs part the values, escapes it. 0x81
  // stays 0x81 in both, unlike in a text memo.
  const uint32_t blob = fpt.Add(std::string("\t\n\r\x1A\x81", 5), fbObject);
  const Bytes memo = fpt.Build();

  FoxTableBuilder t(0x32);
  // Each record string below must follow this field order and these widths, 56 bytes in all.
  t.Field({"ID", 'I', 4, 0, ffAutoInc | ffBinary})
      .Field({"AMT", 'Y', 8})
      .Field({"RATE", 'B', 8, 2})
      .Field({"WHEN", 'T', 8, 0, ffNullable})
      .Field({"NAME", 'V', 6, 0, ffNullable})
      .Field({"RAW", 'Q', 4})
      .Field({"CODE", 'C', 3, 0, ffBinary})
      .Field({"NOTE", 'M', 4})
      .Field({"OBJ", 'W', 4})
      .Field({"RATIO", 'F', 6, 2})
      .Field({"_NullFlags", '0', 1, 0, ffSystem | ffBinary});
  // _NullFlags bits: WHEN null 0, NAME length 1, NAME null 2, RAW length 3.
  const std::string when = LittleEndian(2451545, 4) + LittleEndian(45296789, 4);
  // Day 2451545 is 2000-01-01, and 45296789 milliseconds are 12:34:56.789. AMT counts
  // ten-thousandths, so -123456789 is -12345.6789. The flags 0x0A set bits 1 and 3: NAME and RAW
  // are shorter than their fields, and their last bytes, 2 and 3, are their lengths.
  t.Record(LittleEndian(42, 4) + LittleEndian(static_cast<uint64_t>(-123456789), 8) + Double(0.1) +
           when + std::string("M\x81\0\0\0\x02", 6) + std::string("\0\x01", 2) + "\x02\x03" +
           std::string("a\0'", 3) + LittleEndian(note, 4) + LittleEndian(blob, 4) + "  1.25" +
           "\x0A");
  // The flags 0x05 set bits 0 and 2, so WHEN and NAME are NULL and the "abc" stored in NAME is
  // ignored. With bit 3 clear, RAW fills its four bytes. Memo number 0 gives an empty value, and
  // the blank RATIO gives 0.
  t.Record(LittleEndian(0x80000000, 4) + LittleEndian(10000, 8) + Double(-1e300) +
           std::string(8, '\0') + "abc   " + "wxyz" + "   " + LittleEndian(pic, 4) +
           LittleEndian(0, 4) + "      " + "\x05");
  WriteFileBytes(dir_ / "FOX.DBF", t.Build());
  WriteFileBytes(dir_ / "FOX.FPT", memo);

  ASSERT_EQ(Run({"FOX", "/noid"}).code, 0);
  const std::string script = Read("FOX.Sql");
  EXPECT_NE(script.find("create table FOX (\r\n"
                        "  ID Int default 0 not null,\r\n"
                        "  AMT Decimal(19,4) default 0 not null,\r\n"
                        "  RATE Double default 0 not null,\r\n"
                        "  `WHEN` DateTime(3),\r\n"
                        "  NAME VarChar(6) default '',\r\n"
                        "  RAW VarBinary(4) default '' not null,\r\n"
                        "  CODE Binary(3) default '' not null,\r\n"
                        "  NOTE LongText default '' not null,\r\n"
                        "  OBJ LongBlob not null,\r\n"
                        "  RATIO Double default 0 not null\r\n"
                        ") character set latin1;\r\n"),
            std::string::npos)
      << script;
  // Text is converted from 850 to 1252 (0x81 is u with diaeresis, 0xFC); bytes never are.
  EXPECT_NE(script.find("insert into FOX values (42,-12345.6789,0.1,'2000-01-01 "
                        "12:34:56.789','M\xFC',"
                        "'\\0\x01\x02',"
                        "'a\\0\\'','M\xFCller\\nline 2','\t\\n\\r\\Z\x81',1.25);\r\n"),
            std::string::npos)
      << script;
  // The picture memo comes out as two adjacent literals, which the server joins into one string,
  // so no backslash directly follows the byte 0xFC. The dump writes the same value without a
  // break.
  EXPECT_NE(script.find("insert into FOX values (-2147483648,1.0000,-1e+300,NULL,NULL,"
                        "'wxyz','   ','\xFC' '\\'\\0\\\\','',0);\r\n"),
            std::string::npos)
      << script;

  ASSERT_EQ(Run({"FOX", "/noid", "/dump"}).code, 0);
  EXPECT_EQ(Read("FOX.Dmp"),
            "42\t-12345.6789\t0.1\t2000-01-01 12:34:56.789\tM\xFC\t\\0\x01\x02\ta\\0\\'\t"
            "M\xFCller\\nline 2\t\\t\\n\\r\\Z\x81\t1.25\r\n"
            "-2147483648\t1.0000\t-1e+300\t\\N\t\\N\twxyz\t   \t\xFC\\'\\0\\\\\t\t0\r\n");
}

}  // namespace
}  // namespace velmora::testing
