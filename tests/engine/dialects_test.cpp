// Tables as the other writers of the family lay them out: long character fields, binary numbers
// in dBase III tables, bytes behind the end mark.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/short_text.h"
#include "tests/engine/table_fixture.h"
#include "tests/support/dbf_builder.h"

namespace velmora {
namespace {

using testing::Bytes;
using testing::DbfBuilder;
using testing::Put16;
using testing::TablePtr;
using testing::TableTest;

using DialectTest = TableTest;

// A character field whose decimals byte may hold the high byte of its length, then N(5): the
// record is 1 + Long + 5 bytes, or the record length is set to Record when that is not 0.
struct LongCharCase {
  const char* what;
  uint8_t low;
  uint8_t decimals;
  int record;  // the header's record length; 0: 1 + the long length + 5
  int width;   // the first field's length as read
  int dec;     // its decimals as read
};

TEST_F(DialectTest, CharacterFieldsLongerThan255ByTheRecordLength) {
  const LongCharCase cases[] = {
      {"Clipper C(300): 44 with decimals 1", 44, 1, 0, 300, 0},
      {"FoxPro C(1040): 16 with decimals 4", 16, 4, 0, 1040, 0},
      {"Excel C(8) with decimals 2: only the short reading agrees", 8, 2, 1 + 8 + 5, 8, 2},
      {"neither reading agrees: the short one", 44, 1, 1 + 44 + 5 + 7, 44, 1},
  };
  for (const LongCharCase& c : cases) {
    SCOPED_TRACE(c.what);
    DbfBuilder b;
    b.Field("NOTE", 'C', c.low, c.decimals).Field("QTY", 'N', 5);
    const int long_len = c.low + 256 * c.decimals;
    const int record = c.record ? c.record : 1 + long_len + 5;
    std::string rec = " " + std::string(c.width - 1, 'x') + "!";
    rec += "   53";
    rec.resize(static_cast<size_t>(record), ' ');
    b.RawRecord(rec);
    Bytes bytes = b.Build();
    Put16(bytes, 10, record);
    TablePtr t = OpenBytes(bytes);
    EXPECT_EQ(t->FieldWidth(1), c.width);
    EXPECT_EQ(t->FieldLength(1), std::min(c.width, 255));
    EXPECT_EQ(t->FieldDecimals(1), c.dec);
    EXPECT_EQ(t->FieldAt(2)->Pos, 1 + c.width);
    t->Go(1);
    const std::string note = t->GetRaw(1);
    ASSERT_EQ(note.size(), static_cast<size_t>(c.width));
    EXPECT_EQ(note.back(), '!');
    EXPECT_EQ(t->GetRaw(2), "   53");
  }
}

TEST_F(DialectTest, LongCharacterFieldIsStoredWhole) {
  DbfBuilder b;
  b.Field("NOTE", 'C', 44, 1).Field("QTY", 'N', 5);
  b.RawRecord(" " + std::string(300, 'x') + "   53");
  Bytes bytes = b.Build();
  Put16(bytes, 10, 306);
  TablePtr t = OpenBytes(bytes);
  t->Go(1);
  t->PutRaw(1, "short");
  EXPECT_EQ(t->GetRaw(1), "short" + std::string(295, ' '));
  t->PutRaw(1, std::string(400, 'y'));
  EXPECT_EQ(t->GetRaw(1), std::string(300, 'y'));
  EXPECT_EQ(t->GetRaw(2), "   53");
}

TEST_F(DialectTest, BinaryNumbersByTheirLetterInDbase3Tables) {
  // Harbour's and the Ruby and PHP writers' fields in a table marked dBase III.
  const struct {
    char type;
    uint8_t length;
    std::string stored;
    long double value;
  } cases[] = {
      {'I', 1, "\xFE", -2},
      {'I', 2, std::string("\x34\x12", 2), 0x1234},
      {'I', 3, "\xFF\xFF\xFF", -1},
      {'I', 4, std::string("\x01\0\0\0", 4), 1},
      {'I', 8, std::string("\0\0\0\0\x01\0\0\0", 8), 4294967296.0L},
      {'+', 4, std::string("\x07\0\0\0", 4), 7},
      {'Y', 8, std::string("\x10\x27\0\0\0\0\0\0", 8), 1},
      {'^', 8, std::string("\x05\0\0\0\0\0\0\0", 8), 5},
      {'B', 8, std::string("\0\0\0\0\0\0\xF0\x3F", 8), 1},
      {'B', 10, "        12", 12},  // dBase's memo pointer: text
      {'I', 5, "   42", 42},        // no size of a binary I: text
  };
  DbfBuilder b;
  std::string record = " ";
  for (size_t i = 0; i < std::size(cases); ++i) {
    b.Field("F" + std::to_string(i + 1), cases[i].type, cases[i].length);
    record += cases[i].stored;
  }
  b.RawRecord(record);
  TablePtr t = OpenBytes(b.Build());
  t->Go(1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(1, cases[i].type) + std::to_string(cases[i].length));
    EXPECT_EQ(t->GetNumber(static_cast<int32_t>(i + 1)), cases[i].value);
  }
}

// Three records of "A" C(15) and what lies behind them, under a stored record count.
struct EndMarkCase {
  const char* what;
  uint32_t stored_count;
  std::string behind;             // bytes after the third record
  std::vector<std::string> walk;  // the values a walk from the first record finds
};

TEST_F(DialectTest, TheEndMarkEndsTheTable) {
  const std::string garbage = std::string(1, '\x1A') + "GARBAGE!!!     ";
  const EndMarkCase cases[] = {
      {"a record's worth of bytes behind the end mark", 3, garbage, {"one", "two", "three"}},
      {"the same behind a fourth record the header does not count yet",
       3,
       " four           " + garbage,
       {"one", "two", "three", "four"}},
      {"a stored count of 0 counts nothing out",
       0,
       std::string(1, '\x1A'),
       {"one", "two", "three"}},
      {"within the stored count the byte is data",
       4,
       std::string(1, '\x1A') + "GARBAGE!!!     ",
       {"one", "two", "three", "GARBAGE!!!"}},
  };
  for (const EndMarkCase& c : cases) {
    SCOPED_TRACE(c.what);
    DbfBuilder b;
    b.Field("A", 'C', 15).Record({"one"}).Record({"two"}).Record({"three"});
    Bytes bytes = b.Build();
    bytes.pop_back();  // the builder's end mark
    bytes.insert(bytes.end(), c.behind.begin(), c.behind.end());
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(c.stored_count >> (8 * i));
    TablePtr t = OpenBytes(bytes);
    t->Go(goLast);
    EXPECT_EQ(t->CurRec, static_cast<int32_t>(c.walk.size()));
    std::vector<std::string> walk;
    for (t->Go(goFirst); !t->Eof; t->Skip(1)) walk.push_back(TrimRight(t->GetRaw(1)));
    EXPECT_EQ(walk, c.walk);
    EXPECT_EQ(t->CountRecords(), static_cast<int32_t>(c.walk.size()));
  }
}

}  // namespace
}  // namespace velmora
