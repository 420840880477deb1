// Tables as the other writers of the family lay them out: long character fields, binary numbers
// in dBase III tables, dBase 7 tables, bytes behind the end mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/engine_state.h"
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

// A dBase 7 table as dBase 7 lays it out: the 68-byte header with the language driver's name at
// 32, 48-byte descriptors, the terminator, a field properties block, the records, the end mark.
struct Dbase7Field {
  std::string name;  // up to 32 bytes
  char type;
  uint8_t length;
  uint8_t decimals = 0;
};

Bytes Dbase7Table(uint8_t version, const std::vector<Dbase7Field>& fields,
                  const std::vector<std::string>& records) {
  // Standard, custom and referential integrity property counts and starts, the data's start and
  // the block's size, then one property descriptor's worth of bytes.
  const std::string properties =
      std::string("\1\0\x10\0\0\0\x1F\0\0\0\x1F\0\x1F\0\x1F\0", 16) + "Xproperty value";
  const size_t header_len = 68 + 48 * fields.size() + 1 + properties.size();
  size_t record_len = 1;
  for (const Dbase7Field& f : fields) record_len += f.length;
  Bytes b(68, 0);
  b[0] = version;
  b[1] = 121;
  b[2] = 6;
  b[3] = 30;
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(records.size() >> (8 * i));
  b[8] = static_cast<uint8_t>(header_len);
  b[9] = static_cast<uint8_t>(header_len >> 8);
  b[10] = static_cast<uint8_t>(record_len);
  b[11] = static_cast<uint8_t>(record_len >> 8);
  b[29] = 0x57;
  const std::string driver = "DBWINUS0";
  std::copy(driver.begin(), driver.end(), b.begin() + 32);
  for (const Dbase7Field& f : fields) {
    Bytes d(48, 0);
    std::copy(f.name.begin(), f.name.begin() + std::min<size_t>(f.name.size(), 32), d.begin());
    d[32] = static_cast<uint8_t>(f.type);
    d[33] = f.length;
    d[34] = f.decimals;
    b.insert(b.end(), d.begin(), d.end());
  }
  b.push_back(0x0D);
  b.insert(b.end(), properties.begin(), properties.end());
  for (const std::string& r : records) b.insert(b.end(), r.begin(), r.end());
  b.push_back(0x1A);
  return b;
}

std::string Ordered32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v) ^ 0x80000000u;
  return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
          static_cast<char>(u)};
}

// 1.0, -2.5 and 2020-01-01 12:00 as dBase 7 stores them.
const std::string kOrderedOne("\xBF\xF0\0\0\0\0\0\0", 8);
const std::string kOrderedMinus2Point5("\x3F\xFB\xFF\xFF\xFF\xFF\xFF\xFF", 8);
const std::string kStamp2020("\xC2\xCC\xF9\x3C\x26\xA5\0\0", 8);

const std::vector<Dbase7Field> kItems = {
    {"Item ID", '+', 4},
    {"Qty", 'I', 4},
    {"Description of the item, long", 'C', 12},  // 29 characters
    {"Price", 'N', 8, 2},
    {"Weight", 'O', 8},
    {"Sold at", '@', 8},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 'L', 1},  // all 32 name bytes
};

std::vector<std::string> ItemRecords() {
  return {" " + Ordered32(1) + Ordered32(53) + "Bolt M6     " + "    0.25" + kOrderedOne +
              kStamp2020 + "T",
          "*" + Ordered32(2) + Ordered32(-7) + "Nut         " + "   12.50" + kOrderedMinus2Point5 +
              std::string(8, '\0') + "F"};
}

TEST_F(DialectTest, Dbase7TablesOpenWithTheirLongNamesAndOrderedNumbers) {
  TablePtr t = OpenBytes(Dbase7Table(0x04, kItems, ItemRecords()));
  EXPECT_EQ(t->Version, 0x04);
  EXPECT_FALSE(t->HasMemo);
  EXPECT_EQ(t->LanguageDriverName, "DBWINUS0");
  ASSERT_EQ(t->NumFields, 7);  // the properties block is no field
  EXPECT_EQ(t->GetFieldName(1), "Item ID");
  EXPECT_EQ(t->GetFieldName(3), "Description of the item, long");
  EXPECT_EQ(t->GetFieldName(7), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  EXPECT_EQ(t->FindField("item id"), t->FieldAt(1));
  EXPECT_EQ(t->GetFieldType(6), '@');
  EXPECT_EQ(t->FieldLength(4), 8);
  EXPECT_EQ(t->FieldDecimals(4), 2);
  EXPECT_EQ(t->FieldAt(7)->Pos, 1 + 4 + 4 + 12 + 8 + 8 + 8);
  EXPECT_EQ(t->CountRecords(), 2);
  t->Go(1);
  EXPECT_EQ(t->GetNumber(1), 1);
  EXPECT_EQ(t->GetNumber(2), 53);
  EXPECT_EQ(t->GetRaw(3), "Bolt M6     ");
  EXPECT_EQ(t->GetNumber(4), 0.25L);
  EXPECT_EQ(t->GetNumber(5), 1.0L);
  EXPECT_EQ(t->GetRaw(6), kStamp2020);
  EXPECT_TRUE(t->GetLogical(7));
  t->Skip(1);
  EXPECT_TRUE(t->Deleted);
  EXPECT_EQ(t->GetNumber(2), -7);
  EXPECT_EQ(t->GetNumber(5), -2.5L);
}

TEST_F(DialectTest, Dbase7MemosAreReadFromTheirDbt) {
  testing::DbtBuilder memo(0x8B);  // dBase 7's .DBT is laid out as dBase IV's
  const int first = memo.Add("first line\r\nsecond line");
  std::string block = std::to_string(first);
  block.insert(0, 10 - block.size(), ' ');
  // 0x04 has no memo bit, but its record names a block all the same.
  for (const uint8_t version : {uint8_t{0x8C}, uint8_t{0x04}}) {
    SCOPED_TRACE(static_cast<int>(version));
    testing::WriteFileBytes(dir_ / "M.DBT", memo.Build());
    Write("M", Dbase7Table(version, {{"Name", 'C', 4}, {"Notes", 'M', 10}},
                           {" Ann " + block, " Bob " + std::string(10, ' ')}));
    TablePtr t = Open("M");
    ASSERT_NE(t->Memo, nullptr);
    t->Go(1);
    t->LoadMemoField("Notes");
    ASSERT_EQ(t->CountMemoLines(), 2);
    EXPECT_EQ(t->GetMemoLine(2), "second line");
    t->Skip(1);
    t->LoadMemoField("Notes");
    EXPECT_EQ(t->CountMemoLines(), 0);
    t.reset();

    std::filesystem::remove(dir_ / "M.DBT");
    EXPECT_EQ(OpenError("M"), reFileNotFound);
  }
}

TEST_F(DialectTest, Dbase7HeaderShorterThanItsLayoutIsRefused) {
  Bytes bytes = Dbase7Table(0x04, kItems, ItemRecords());
  Put16(bytes, 8, 68);
  Write("T", bytes);
  const ProgramEnd end = OpenEnd("T");
  EXPECT_EQ(end.code, ecNotATable);
  EXPECT_EQ(end.place,
            "opening " + dir_ / "T.DBF" + ": not a dBase table (header length 68 below 69)");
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
