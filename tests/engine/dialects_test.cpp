// Tables as the other writers of the family lay them out: long character fields.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace velmora
