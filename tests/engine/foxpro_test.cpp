// FoxPro and Visual FoxPro tables read through the procedural interface: binary values, NULLs
// and varchar lengths from _NullFlags, memo files of any block size, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/foxpro_format.h"
#include "engine/memo_sinks.h"
#include "engine/work_areas.h"
#include "platform/runtime.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/foxpro_builder.h"

namespace velmora {
namespace {

using testing::Bytes;
using testing::FoxField;
using testing::FoxTableBuilder;
using testing::FptBuilder;
using testing::LittleEndian;
using testing::TempDir;

struct CollectBytes final : TMemoByteSink {
  void Bytes(std::string_view piece) override { all += piece; }
  std::string all;
};

std::string MemoBytes(int32_t field) {
  CollectBytes sink;
  MemoReadBytes(field, sink);
  return sink.all;
}

// MemoLoad has to come first: MemoLineCount and MemoText take no field and work on the memo loaded
// last. Lines count from 1.
std::vector<std::string> MemoLines(int32_t field) {
  MemoLoad(FieldName(field));
  std::vector<std::string> lines;
  for (int32_t j = 1; j <= MemoLineCount(); ++j) lines.push_back(MemoText(j));
  return lines;
}

// resize cuts as well as fills: Padded("abc", 9, '\0') adds six NULs, while a string longer than n
// loses its end.
std::string Padded(std::string s, size_t n, char fill = ' ') {
  s.resize(n, fill);
  return s;
}

class FoxProTest : public testing::AreasTest {
 protected:
  // Table and memo share a base name, which is how the engine finds the memo. Without a memo
  // argument no .FPT is written. The path returned has no extension.
  std::string Write(const std::string& name, const Bytes& table, const Bytes* memo = nullptr) {
    testing::WriteFileBytes(dir_ / (name + ".DBF"), table);
    if (memo) testing::WriteFileBytes(dir_ / (name + ".FPT"), *memo);
    return dir_ / name;
  }
  // The run-time error that opening the table ends with, 0 when it opens.
  int32_t OpenError(const std::string& path) {
    // Only ProgramEnd is turned into a code; any other exception goes on and fails the test.
    try {
      UseTable(path);
    } catch (const ProgramEnd& e) {
      return e.code;
    }
    return 0;
  }

  // Each test has its own fixture object and so its own directory, and TearDown closes the tables
  // before dir_ is destroyed.
  TempDir dir_;
};

TEST_F(FoxProTest, VisualFoxProValuesNullsAndVarcharLengths) {
  FptBuilder fpt(64);
  const uint32_t text = fpt.Add("first\r\nsecond");
  // The explicit length of 8 keeps the bytes after the NUL. With 0x1A, CR, LF and 0xFF in it, the
  // value also shows that a byte read neither stops at nor changes such bytes.
  const std::string picture("P\0I\x1A\r\nC\xFF", 8);
  const uint32_t pic = fpt.Add(picture, fbPicture);
  const Bytes memo = fpt.Build();

  // _NullFlags bits: NAME length 0, NAME null 1, RAW length 2, WHEN null 3.
  FoxTableBuilder t(0x32);
  // The Record calls below must supply the bytes in this field order and these widths: 4 + 10 + 6
  // + 8 + 8 + 8 + 4 + 4 + 1 = 53.
  t.Field({"ID", 'I', 4, 0, ffAutoInc | ffBinary})
      .Field({"NAME", 'V', 10, 0, ffNullable})
      .Field({"RAW", 'Q', 6})
      .Field({"AMT", 'Y', 8})
      .Field({"RATE", 'B', 8})
      .Field({"WHEN", 'T', 8, 0, ffNullable})
      .Field({"NOTE", 'M', 4})
      .Field({"PIC", 'P', 4})
      .Field({"_NullFlags", '0', 1, 0, ffSystem | ffBinary});
  // Copies the bit pattern of the double into an integer, which LittleEndian then writes low byte
  // first whatever the order of the host.
  const std::string rate = [] {
    const double d = 2.5;
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return LittleEndian(bits, 8);
  }();
  // A day number and the milliseconds of that day, four bytes each; 3723004 ms is 01:02:03.004.
  const std::string when = LittleEndian(2458851, 4) + LittleEndian(3723004, 4);
  // The flags 0x05 set bits 0 and 2, so the last byte of NAME and of RAW is a length: 3 for "abc"
  // and 2 for "xy".
  t.Record(LittleEndian(7, 4) + Padded("abc", 9, '\0') + "\x03" + Padded("xy", 5, '\0') + "\x02" +
           LittleEndian(123456, 8) + rate + when + LittleEndian(text, 4) + LittleEndian(pic, 4) +
           "\x05");
  // The flags 0x0A set bits 1 and 3, which makes NAME and WHEN null. Bit 2 is clear, so all six
  // bytes of RAW are data. Both memo pointers are 0, which means no memo.
  t.Record(LittleEndian(0xFFFFFFFF, 4) + std::string(10, ' ') + "abcdef" +
           LittleEndian(static_cast<uint64_t>(-50000), 8) + rate + std::string(8, '\0') +
           LittleEndian(0, 4) + LittleEndian(0, 4) + "\x0A");
  // Only bit 0 is set, and the length byte 0xC8 claims 200 bytes in a field of 10. "\xC8" stands
  // apart from "abcdef" because a hex escape would swallow the letters after it. The 24 NULs fill
  // AMT, RATE and WHEN.
  t.Record(LittleEndian(1, 4) + Padded("overlong", 9) + "\xC8" + "abcdef" + std::string(24, '\0') +
           LittleEndian(0, 4) + LittleEndian(0, 4) + "\x01");
  UseTable(Write("V", t.Build(), &memo));

  ASSERT_EQ(FieldCount(), 8);  // _NullFlags is no field
  EXPECT_EQ(FieldName(8), "PIC");
  EXPECT_EQ(FieldFlags(1), ffAutoInc | ffBinary);
  EXPECT_EQ(FieldFlags(2), ffNullable);
  GoTop();
  EXPECT_EQ(FieldNumber(1), 7);
  // AMT is an integer with four implied decimals: 123456 reads as 12.3456, and the -50000 of the
  // next record as -5.
  EXPECT_EQ(FieldNumber(4), 12.3456L);
  EXPECT_EQ(FieldNumber(5), 2.5);
  EXPECT_EQ(FieldValueLength(2), 3);
  EXPECT_EQ(FieldValueLength(3), 2);
  EXPECT_FALSE(FieldIsNull(2));
  EXPECT_FALSE(FieldIsNull(6));
  EXPECT_EQ(MemoLines(7), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(MemoBlockType(7), fbText);
  EXPECT_EQ(MemoBlockType(8), fbPicture);
  EXPECT_EQ(MemoBytes(8), picture);

  Skip(1);
  EXPECT_EQ(FieldNumber(1), -1);
  EXPECT_EQ(FieldNumber(4), -5);
  EXPECT_TRUE(FieldIsNull(2));
  EXPECT_TRUE(FieldIsNull(6));
  EXPECT_FALSE(FieldIsNull(1));       // not nullable: no bit
  EXPECT_EQ(FieldValueLength(3), 6);  // length bit clear: the whole field
  // With the pointer 0 there is no block to take a type from, hence -1, and the memo reads as
  // empty.
  EXPECT_EQ(MemoBlockType(7), -1);
  EXPECT_EQ(MemoBytes(8), "");

  Skip(1);
  EXPECT_EQ(FieldValueLength(2), 9);  // a length byte beyond the field: all but that byte
}

TEST_F(FoxProTest, MemoFilesOfEveryBlockSize) {
  std::string binary;
  // 7 and 256 have no common factor, so every 256 bytes in a row hold each byte value once; 1300
  // bytes also need more than one piece of 512.
  for (int i = 0; i < 1300; ++i) binary += static_cast<char>(i * 7);
  // Text across several pieces of 512 bytes.
  std::string text;
  std::vector<std::string> lines;
  for (int i = 1; i <= 20; ++i) {
    lines.push_back(Padded("line " + std::to_string(i), 50, '.'));
    text += lines.back() + "\r\n";
  }
  // From the smallest size to the largest that 16 bits hold. The odd ones, 1, 33 and 65535, go
  // with the FoxPro 2 layout, 64 and 512 with the Visual FoxPro one.
  for (const uint16_t size : {1, 33, 64, 512, 65535}) {
    SCOPED_TRACE(size);
    FptBuilder fpt(size);
    const uint32_t a = fpt.Add(text);
    const uint32_t b = fpt.Add(binary, fbObject);
    const Bytes memo = fpt.Build();
    // FoxPro 2 keeps the block number as decimal text, Visual FoxPro in 4 bytes.
    const bool fox2 = size % 2 == 1;
    FoxTableBuilder t(fox2 ? 0xF5 : 0x30);
    const uint8_t len = fox2 ? 10 : 4;
    t.Field({"NOTE", 'M', len}).Field({"OBJ", 'G', len});
    // Decimal pointers are right-aligned in 10 bytes: block 12 becomes eight blanks and "12".
    const auto pointer = [&](uint32_t block) {
      return fox2 ? Padded(
                        std::string(10 - std::to_string(block).size(), ' ') + std::to_string(block),
                        10)
                  : LittleEndian(block, 4);
    };
    t.Record(pointer(a) + pointer(b));
    UseTable(Write("M" + std::to_string(size), t.Build(), &memo));
    GoTop();
    EXPECT_EQ(MemoLines(1), lines);
    EXPECT_EQ(MemoBytes(2), binary);
    // The same memo read as bytes keeps the CR LF pairs that MemoLines takes as line ends.
    EXPECT_EQ(MemoBytes(1), text);
  }
}

// Write gets no memo here, so there is never a NOMEMO.FPT, and the error has to come from opening
// the table, before any memo is read.
TEST_F(FoxProTest, MissingMemoFileFailsWhereTheTableAnnouncesIt) {
  struct Case {
    uint8_t version;
    uint8_t header_flags;
    int32_t run_error;
  };
  // The record names block 1: a table that does not announce the file needs it all the same.
  for (const Case& c : {Case{0xF5, 0, reFileNotFound}, Case{0x30, kHeaderHasMemo, reFileNotFound},
                        Case{0x30, 0, reFileNotFound}}) {
    SCOPED_TRACE(static_cast<int>(c.version * 256 + c.header_flags));
    FoxTableBuilder t(c.version);
    t.HeaderFlags(c.header_flags).Field({"NOTE", 'M', 4}).Record(LittleEndian(1, 4));
    const std::string path = Write("NOMEMO", t.Build());
    EXPECT_EQ(OpenError(path), c.run_error);
  }
}

TEST_F(FoxProTest, DamagedMemoFilesReadWhatTheyHold) {
  struct Case {
    const char* what;
    // Changes the finished memo file in place. Bytes 6 and 7 hold the block size, high byte first,
    // so b[6] = 4 turns 64 into 0x0440 = 1088 and moves block 8 to byte 8704. Byte 512 + 4 is the
    // high byte of the memo's length.
    std::function<void(Bytes&)> damage;
    int32_t run_error;  // at opening
    // With the length too large, the memo runs to the end of the file: the 64-byte block less 8
    // bytes of header and 6 of text leaves 50 NULs after "abcdef".
    std::string bytes;  // what the memo of block 8 reads as
  };
  // Block size 64: the memo "abcdef" at block 8 (byte 512).
  const Case cases[] = {
      {"whole", [](Bytes&) {}, 0, "abcdef"},
      {"block size 0", [](Bytes& b) { b[6] = b[7] = 0; }, ecBadMemoBlock, ""},
      {"header of 5 bytes", [](Bytes& b) { b.resize(5); }, 0, ""},
      {"length beyond the file", [](Bytes& b) { b[512 + 4] = 0x7F; }, 0,
       std::string("abcdef") + std::string(64 - 14, '\0')},
      {"memo cut inside its block header", [](Bytes& b) { b.resize(512 + 6); }, 0, ""},
      {"block size 1088: block 8 beyond the file", [](Bytes& b) { b[6] = 4; }, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FptBuilder fpt(64);
    // The cases damage fixed offsets, which are right only if the memo starts at block 8, byte 8 *
    // 64 = 512.
    ASSERT_EQ(fpt.Add("abcdef"), 8u);
    Bytes memo = fpt.Build();
    c.damage(memo);
    FoxTableBuilder t(0x30);
    t.Field({"NOTE", 'M', 4}).Field({"BIN", 'W', 4});
    // Both fields name the same block, so each kind of damage is met by the line reader and by the
    // byte reader.
    t.Record(LittleEndian(8, 4) + LittleEndian(8, 4));
    t.Record(LittleEndian(0x7FFFFFF0, 4) + LittleEndian(0xFFFFFFFF, 4));  // far past the end
    const std::string path = Write("DAMAGED", t.Build(), &memo);
    EXPECT_EQ(OpenError(path), c.run_error);
    // A table that failed to open has no records to check.
    if (c.run_error != 0) continue;
    GoTop();
    EXPECT_EQ(MemoBytes(2), c.bytes);
    std::string text;
    // "abcdef" has no line break, so the joined lines must equal the bytes, trailing NULs
    // included.
    for (const std::string& line : MemoLines(1)) text += line;
    EXPECT_EQ(text, c.bytes);
    // The pointers of the second record, times the block size, need more than 32 bits. They read
    // as empty memos even when the file is whole.
    Skip(1);
    EXPECT_EQ(MemoBytes(1), "");
    EXPECT_EQ(MemoBytes(2), "");
    EXPECT_EQ(MemoBlockType(2), -1);
    EXPECT_TRUE(MemoLines(1).empty());
  }
}

TEST_F(FoxProTest, NullFlagsOfEitherLayoutAndTooShort) {
  // Ten fields, the last nullable. _NullFlags of one byte: the nullable field's bit is bit 0.
  // Of two bytes (a bit for each field's place): it is bit 9. Of no byte: never NULL.
  struct Case {
    uint8_t flags_len;
    std::string flags;
    bool null;
  };
  // 0xFE sets every bit but bit 0, which shows that no other bit counts in the one-byte layout. In
  // the two-byte layout 0x02 in the second byte is bit 8 + 1 = 9, and bit 0 alone leaves LAST not
  // null.
  for (const Case& c :
       {Case{1, "\x01", true}, Case{1, "\xFE", false}, Case{2, std::string("\x00\x02", 2), true},
        Case{2, std::string("\x01\x00", 2), false}, Case{0, "", false}}) {
    SCOPED_TRACE(static_cast<int>(c.flags_len) * 1000 + static_cast<uint8_t>(c.flags[0]));
    FoxTableBuilder t(0x30);
    for (int i = 1; i <= 9; ++i) t.Field({"C" + std::to_string(i), 'C', 1});
    t.Field({"LAST", 'C', 2, 0, ffNullable});
    if (c.flags_len > 0) t.Field({"_NullFlags", '0', c.flags_len, 0, ffSystem | ffBinary});
    // The flags must be exactly flags_len bytes long, or the record would not match the declared
    // fields.
    t.Record(std::string(9, 'x') + "ab" + c.flags);
    UseTable(Write("NF", t.Build()));
    ASSERT_EQ(FieldCount(), 10);
    GoTop();
    EXPECT_EQ(FieldIsNull(10), c.null);
    // Being NULL does not hide the stored bytes: FieldString gives "ab" in every case.
    EXPECT_EQ(FieldString(10), "ab");
  }
}

}  // namespace
}  // namespace velmora
