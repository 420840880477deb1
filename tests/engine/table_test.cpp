/*
 * Checks how a table object opens, walks and reads dBase files. Most tests build the bytes of a
 * file with DbfBuilder, change some of them, write the file through the TableTest fixture and
 * compare what the open table answers. A TablePtr closes its table at the end of its scope, which
 * matters where a test looks at the file afterwards. ShowDeleted, CenturyOn and EngineErrorProc
 * are global settings that tests change to choose a behaviour. With RecordingErrorProc installed,
 * failures collect in g_reports, and ExpectReports compares and then clears that list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/block_file.h"
#include "engine/dates.h"
#include "engine/dbf_table.h"
#include "engine/engine_state.h"
#include "engine/short_text.h"
#include "platform/runtime.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/table_fixture.h"
#include "tests/engine/table_ptr.h"
#include "tests/support/dbf_builder.h"

namespace velmora {
namespace {

using testing::Bytes;
using testing::DbfBuilder;
using testing::DbtBuilder;
using testing::TempDir;

using testing::Put16;
using testing::TablePtr;
using testing::TableTest;

using testing::g_reports;
using testing::RecordingErrorProc;
using testing::Report;

// Three fields make a header of 32 + 3 * 32 + 1 = 129 bytes and a record of 1 + 10 + 8 + 1 = 20.
// Other tests rely on these sizes.
DbfBuilder People() {
  DbfBuilder b;
  b.Field("NAME", 'C', 10).Field("BORN", 'D', 8).Field("OK", 'L', 1);
  return b;
}

TEST_F(TableTest, OpensHeaderDescriptorsAndLayout) {
  DbfBuilder b = People();
  b.Record({"Ann", "19991231", "T"}).Record({"Bob", "", "n"});
  TablePtr t = OpenBytes(b.Build());
  EXPECT_EQ(t->State, tsOpen);
  EXPECT_EQ(t->Version, 0x03);
  EXPECT_EQ(t->HeaderLen, 32 + 3 * 32 + 1);
  EXPECT_EQ(t->RecLen, 20);
  EXPECT_EQ(t->NumRecs, 2);
  // No record has been read yet: opening leaves the table at 0 until the first move.
  EXPECT_EQ(t->CurRec, 0);
  EXPECT_FALSE(t->Eof || t->Bof || t->HasMemo);
  EXPECT_EQ(t->Memo, nullptr);
  EXPECT_EQ(t->OrderNum, -1);
  EXPECT_FALSE(t->Buffered);
  ASSERT_EQ(t->NumFields, 3);
  // Positions count from the start of the record, whose byte 0 is the deletion mark: 1, then 1 +
  // 10 = 11, then 11 + 8 = 19.
  const int want_pos[] = {1, 11, 19};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(t->FieldAt(i)->Pos, want_pos[i - 1]);
    EXPECT_EQ(t->FieldAt(i)->Num, i);
  }
  EXPECT_EQ(t->GetFieldName(2), "BORN");
  EXPECT_EQ(t->GetFieldType(2), 'D');
  EXPECT_EQ(t->FieldLength(1), 10);
  // Field numbers run from 1 to NumFields; 0, 4 and -1 give empty answers and no error.
  EXPECT_EQ(t->GetFieldType(0), '\0');
  EXPECT_EQ(t->GetFieldName(4), "");
  EXPECT_EQ(t->FieldLength(4), 0);
  EXPECT_EQ(t->FieldDecimals(-1), 0);
  EXPECT_FALSE(t->Seek("Ann"));
}

TEST_F(TableTest, FieldNamesAndFindFieldCaseRules) {
  DbfBuilder b;
  b.Field("NAME", 'C', 3).Field("lower", 'C', 3).Field("ABCDEFGHIJK", 'N', 4, 1);
  TablePtr t = OpenBytes(b.Build());
  EXPECT_EQ(t->GetFieldName(3), "ABCDEFGHIJ");  // the 11th name byte is never part of it
  EXPECT_EQ(t->FieldDecimals(3), 1);
  EXPECT_EQ(t->FindField("name "), t->FieldAt(1));
  EXPECT_EQ(t->FindField("NAME"), t->FieldAt(1));
  // Trailing spaces in the wanted name are ignored, leading ones count.
  EXPECT_EQ(t->FindField(" NAME"), nullptr);
  EXPECT_EQ(t->FindField("lower"), t->FieldAt(2));
  EXPECT_EQ(t->FindField("LOWER "), t->FieldAt(2));
  EXPECT_EQ(t->FindField("abcdefghijk"), t->FieldAt(3));
  // FindField compares the whole stored name of 11 characters, so the shorter name that
  // GetFieldName returns for this field does not find it.
  EXPECT_EQ(t->FindField("ABCDEFGHIJ"), nullptr);
}

TEST_F(TableTest, FindFieldPrefersTheExactStoredName) {
  DbfBuilder b;
  // M and m differ by case alone, so a search that ignored case from the start would return field
  // 1 for both. The last name ends in a stored space, which must match with and without that space
  // in the request.
  b.Field("M", 'C', 1).Field("m", 'C', 1).Field("Annote", 'C', 1).Field("LONGNAME10 ", 'C', 1);
  TablePtr t = OpenBytes(b.Build());
  EXPECT_EQ(t->FindField("M"), t->FieldAt(1));
  EXPECT_EQ(t->FindField("m"), t->FieldAt(2));
  EXPECT_EQ(t->FindField("Annote"), t->FieldAt(3));
  EXPECT_EQ(t->FindField("ANNOTE"), t->FieldAt(3));
  EXPECT_EQ(t->FindField("annote"), t->FieldAt(3));
  EXPECT_EQ(t->FindField("LONGNAME10 "), t->FieldAt(4));
  EXPECT_EQ(t->FindField("longname10"), t->FieldAt(4));
}

TEST_F(TableTest, FieldCountFollowsHeaderLength) {
  DbfBuilder b;
  b.Field("A", 'C', 1).Field("B", 'C', 1);
  Bytes bytes = b.Build();  // header length 97
  // Goes in behind the terminator, so both descriptors stay where they were. By length, (98 - 33)
  // / 32 is still 2.
  bytes.insert(bytes.begin() + 97, 0x0D);
  Put16(bytes, 8, 98);  // one stray byte more: still 2 fields, the byte is not read
  TablePtr t = OpenBytes(bytes);
  EXPECT_EQ(t->NumFields, 2);
}

TEST_F(TableTest, DescriptorsEndAtTheTerminator) {
  // Bytes behind the terminator that would fill whole descriptors: a back-link area of 263
  // bytes, and the same area filled with letters as a damaged writer might leave it.
  for (const uint8_t fill : {uint8_t{0}, uint8_t{'X'}}) {
    SCOPED_TRACE(static_cast<int>(fill));
    DbfBuilder b;
    b.Field("A", 'C', 2).Field("B", 'N', 3);
    b.Record({"ab", "12"});
    Bytes bytes = b.Build();
    bytes.insert(bytes.begin() + 97, 263, fill);
    // By its length of 360 the header has room for (360 - 33) / 32 = 10 descriptors, so the count
    // of 2 has to come from the terminator. The records still start at 360, which the reads below
    // confirm.
    Put16(bytes, 8, 97 + 263);
    TablePtr t = OpenBytes(bytes);
    EXPECT_EQ(t->NumFields, 2);
    t->Go(1);
    EXPECT_EQ(t->GetRaw(1), "ab");
    EXPECT_EQ(t->GetRaw(2), " 12");
  }
}

TEST_F(TableTest, HeaderAndRecordLengthsAreUnsigned) {
  // 1100 fields of 30 bytes: header length 35233 and record length 33001, both above 32767.
  DbfBuilder b;
  for (int i = 1; i <= 1100; ++i) b.Field("F" + std::to_string(i), 'C', 30);
  std::vector<std::string> values;
  for (int i = 1; i <= 1100; ++i) values.push_back("v" + std::to_string(i));
  b.Record(values).Record(values, true);
  TablePtr t = OpenBytes(b.Build());
  // 32 + 1100 * 32 + 1 = 35233 and 1 + 1100 * 30 = 33001; read as signed 16-bit numbers both would
  // be negative.
  ASSERT_EQ(t->HeaderLen, 35233);
  ASSERT_EQ(t->RecLen, 33001);
  EXPECT_EQ(t->NumFields, 1100);
  EXPECT_EQ(t->CountRecords(), 2);
  // The second record lies at 35233 + 33001, so reading its mark and its last field checks both
  // lengths as offsets.
  t->Go(2);
  EXPECT_TRUE(t->Deleted);
  EXPECT_EQ(t->GetFieldName(1100), "F1100");
  EXPECT_EQ(TrimRight(t->GetRaw(1100)), "v1100");
}

TEST_F(TableTest, EndMarkOfATableWithoutFieldsIsNoRecord) {
  // Record length 1: each record is its deletion mark alone, and the file ends with 0x1A.
  DbfBuilder b;
  b.Record({}).Record({}, true);
  const Bytes with_mark = b.Build();
  // The same file without its closing 0x1A. With a record length of 1 the mark is as long as a
  // record, so counting by file length alone would find three records in one file and two in the
  // other.
  const Bytes without_mark(with_mark.begin(), with_mark.end() - 1);
  for (const Bytes& bytes : {with_mark, without_mark}) {
    SCOPED_TRACE(bytes.size());
    TablePtr t = OpenBytes(bytes);
    EXPECT_EQ(t->NumFields, 0);
    EXPECT_EQ(t->CountRecords(), 2);
    for (const bool show : {true, false}) {
      // With deleted records hidden, the walk and goLast must both stop at record 1; shown, they
      // reach record 2 but not the end mark.
      ShowDeleted = show;
      std::vector<int32_t> seen;
      for (t->Go(goFirst); !t->Eof; t->Skip(1)) seen.push_back(t->CurRec);
      EXPECT_EQ(seen, show ? std::vector<int32_t>({1, 2}) : std::vector<int32_t>({1}));
      t->Go(goLast);
      EXPECT_EQ(t->CurRec, show ? 2 : 1);
    }
    // Only the deleted record behind the first: moving on from it ends the table.
    t->Go(1);
    ShowDeleted = false;
    t->Go(goNext);
    EXPECT_TRUE(t->Eof);
  }
}

TEST_F(TableTest, RecordCountFollowsFileLength) {
  // Header length 65, record length 11: 3 records for 98 to 108 bytes, 4 for 109.
  DbfBuilder b;
  b.Field("A", 'C', 10);
  Bytes base = b.Build();
  base.pop_back();  // the end mark: records follow the header directly
  ASSERT_EQ(base.size(), 65u);
  for (size_t len : {98u, 108u, 109u}) {
    SCOPED_TRACE(len);
    Bytes bytes = base;
    bytes.resize(len, 'x');
    TablePtr t = OpenBytes(bytes);
    // Bytes that do not fill a record do not count: 108 - 65 = 43 bytes hold three records of 11
    // and 10 bytes over, while 109 - 65 = 44 hold four.
    EXPECT_EQ(t->CountRecords(), len == 109 ? 4 : 3);
  }
}

TEST_F(TableTest, NameGetsExtensionAppended) {
  // Write adds .DBF as the table object does, so the name with its extension opens the file and
  // plain CUST looks for CUST.DBF, which does not exist.
  Write("CUST.DBF", People().Build());  // file CUST.DBF.DBF
  EXPECT_EQ(OpenError("CUST.DBF"), 0);
  EXPECT_EQ(OpenError("CUST"), reFileNotFound);
}

// A damaged header: one valid file with chosen bytes changed, and the exact outcome.
struct DamageCase {
  const char* what;
  // Works on a fresh copy of the file, so one case does not carry over into the next.
  std::function<void(Bytes&)> damage;
  int32_t run_error;   // expected run-time error, 0 when the table opens
  const char* reason;  // what the report says in its brackets
};

TEST_F(TableTest, DamagedHeadersAreRefused) {
  // The reasons also fix the order of the checks: an empty file is refused for its version byte,
  // while 20 bytes with a good version byte fail on the header size. Each length is tested against
  // the file as it stands, 129 + 20 + 1 = 150 bytes.
  const DamageCase cases[] = {
      {"version 0x07", [](Bytes& b) { b[0] = 0x07; }, ecNotATable, "unknown version byte"},
      {"file of 20 bytes", [](Bytes& b) { b.resize(20); }, ecNotATable,
       "fewer than 32 header bytes"},
      {"empty file", [](Bytes& b) { b.clear(); }, ecNotATable, "unknown version byte"},
      {"header length 32", [](Bytes& b) { Put16(b, 8, 32); }, ecNotATable,
       "header length 32 below 33"},
      {"header length 0", [](Bytes& b) { Put16(b, 8, 0); }, ecNotATable,
       "header length 0 below 33"},
      {"header length 32768", [](Bytes& b) { Put16(b, 8, 0x8000); }, ecNotATable,
       "header length 32768 beyond the file's 150 bytes"},
      {"header length 5000", [](Bytes& b) { Put16(b, 8, 5000); }, ecNotATable,
       "header length 5000 beyond the file's 150 bytes"},
      {"record length 0", [](Bytes& b) { Put16(b, 10, 0); }, ecNotATable, "record length 0"},
      {"type byte 0x90", [](Bytes& b) { b[32 + 32 + 11] = 0x90; }, ecNotATable,
       "field 2 BORN has the type byte 0x90 of no dBase dialect"},
      {"type byte 0x22 and a name of control bytes",
       [](Bytes& b) {
         // In a descriptor byte 0 starts the name and byte 11 is the type. The control byte put in
         // place of the N has to come out as "?" in the message.
         b[32 + 11] = 0x22;
         b[32] = 0x1B;
       },
       ecNotATable, "field 1 ?AME has the type byte 0x22 of no dBase dialect"},
      {"record length 65535, no whole record", [](Bytes& b) { Put16(b, 10, 0xFFFF); }, 0, ""},
      {"header length 33, no fields", [](Bytes& b) { Put16(b, 8, 33); }, 0, ""},
      {"header length equals the file: no records", [](Bytes& b) { b.resize(b.size() - 21); }, 0,
       ""},
  };
  DbfBuilder b = People();
  b.Record({"Ann", "19991231", "T"});
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = b.Build();
    c.damage(bytes);
    Write("T", bytes);
    // The whole message is compared as well as the code, because all refusals here share
    // ecNotATable and differ in the reason alone.
    const ProgramEnd end = OpenEnd("T");
    EXPECT_EQ(end.code, c.run_error);
    if (c.run_error != 0) {
      EXPECT_EQ(end.place, "opening " + dir_ / "T.DBF" + ": not a dBase table (" + c.reason + ")");
    }
  }
}

TEST_F(TableTest, ReturningErrorProcLeavesAnUnusableTableThatReadsNothing) {
  // This procedure returns instead of ending the run, so Activate comes back with a table that
  // failed to open, and the calls below must cope with it.
  EngineErrorProc = RecordingErrorProc;
  Bytes bytes = People().Record({"Ann"}).Build();
  // Record length 0 is refused on opening; a count of records by length would also divide by it.
  Put16(bytes, 10, 0);
  TablePtr t = OpenBytes(bytes);
  ExpectReports({{ecNotATable, toOpen}});
  // Version 0 shows that the refused header was not kept.
  EXPECT_EQ(t->Version, 0);
  t->Go(goFirst);
  EXPECT_TRUE(t->Eof);
  EXPECT_EQ(t->GetRaw(1), "");
  EXPECT_EQ(t->CountRecords(), 0);
}

TEST_F(TableTest, FieldsReachingPastTheRecordReadOnlyWhatIsInside) {
  DbfBuilder b;
  // By their lengths the fields need 1 + 4 + 10 + 5 = 20 bytes, but the record has 8. A fills
  // bytes 1 to 4, B starts at 5 and keeps bytes 5 to 7, and C would start at 15, past the end.
  b.Field("A", 'C', 4).Field("B", 'C', 10).Field("C", 'N', 5);
  b.RawRecord(" abcdefg");  // record length patched to 8 below
  Bytes bytes = b.Build();
  Put16(bytes, 10, 8);
  TablePtr t = OpenBytes(bytes);
  t->Go(1);
  ASSERT_EQ(t->CurRec, 1);
  EXPECT_EQ(t->GetRaw(1), "abcd");
  EXPECT_EQ(t->GetRaw(2), "efg");  // cut at the record's end, not at the buffer's end mark
  EXPECT_EQ(t->GetRaw(3), "");
  EXPECT_EQ(t->GetNumber(3), 0);
  EXPECT_EQ(t->GetTextByName("C"), "");
}

TEST_F(TableTest, MissingMemoFileEndsWithFileNotFound) {
  // Version 0x83 announces a memo file, so opening needs T.DBT even though the table has no
  // records.
  Write("T", DbfBuilder(0x83).Field("N", 'M', 10).Build());
  EXPECT_EQ(OpenError("T"), reFileNotFound);
}

TEST_F(TableTest, ClosingAChangedTableRewritesTheHeader) {
  Bytes bytes = People().Record({"Ann"}).Record({"Bob"}).Build();
  // Clears the date of the last change, so that the checks below see a date written on closing.
  bytes[1] = bytes[2] = bytes[3] = 0;
  bytes[4] = 77;  // a wrong record count
  Write("T", bytes);
  {
    TablePtr t = Open("T");
    // Set by hand in place of a real write: this state alone makes closing rewrite the header. The
    // table closes at the end of the block, before the file is read back.
    t->State = tsChanged;
  }
  const Bytes after = testing::ReadFileBytes(dir_ / "T.DBF");
  int32_t year = 0, month = 0, day = 0, dow = 0;
  GetToday(year, month, day, dow);
  // The header keeps the year less 1900 in one byte, so 2024 is stored as 124.
  EXPECT_EQ(after[1], year - 1900);
  EXPECT_EQ(after[2], month);
  EXPECT_EQ(after[3], day);
  // The count comes from the length of the file, not from the 77 read on opening.
  EXPECT_EQ(after[4], 2);
  // From byte 8 on, the lengths, descriptors and records must be untouched.
  EXPECT_TRUE(std::equal(after.begin() + 8, after.end(), bytes.begin() + 8));

  bytes[4] = 77;  // an unchanged table keeps its header
  Write("T", bytes);
  // The returned table is destroyed at the end of this statement, so it has been opened and closed
  // before the file is read.
  Open("T");
  EXPECT_EQ(testing::ReadFileBytes(dir_ / "T.DBF"), bytes);
}

// Record K of a table of N records in field "ID" holds K; the listed records are deleted.
Bytes Numbered(int n, std::vector<int> deleted = {}) {
  DbfBuilder b;
  // A width of 3 makes each record 4 bytes long behind a header of 65.
  b.Field("ID", 'N', 3);
  for (int k = 1; k <= n; ++k)
    b.Record({std::to_string(k)}, std::find(deleted.begin(), deleted.end(), k) != deleted.end());
  return b.Build();
}

// A snapshot of where a table stands, so that one comparison covers the record number and both end
// flags.
struct Position {
  int32_t rec;
  bool eof;
  bool bof;
  bool operator==(const Position&) const = default;
};
// Lets a failed EXPECT_EQ print the position in words instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << "{rec " << p.rec << (p.eof ? " eof" : "") << (p.bof ? " bof" : "") << "}";
}
Position At(const TDbfTable& t) {
  return {t.CurRec, t.Eof, t.Bof};
}

TEST_F(TableTest, WalkHidesDeletedRecordsUnlessShown) {
  for (bool show : {false, true}) {
    SCOPED_TRACE(show);
    ShowDeleted = show;
    TablePtr t = OpenBytes(Numbered(3, {2}));
    std::vector<int32_t> seen;
    for (t->Go(goFirst); !t->Eof; t->Skip(1)) seen.push_back(t->CurRec);
    EXPECT_EQ(seen, show ? std::vector<int32_t>({1, 2, 3}) : std::vector<int32_t>({1, 3}));
    // Running off the end sets Eof but stays on the last record read, whose values remain in the
    // buffer.
    EXPECT_EQ(At(*t), (Position{3, true, false}));
    EXPECT_EQ(t->GetRaw(1), "  3");
  }
}

TEST_F(TableTest, MovesAtTheEndsAndOverHiddenRecords) {
  ShowDeleted = false;
  TablePtr t = OpenBytes(Numbered(5, {3, 4}));
  t->Go(goFirst);
  t->Skip(2);  // lands on hidden 3, moves on to 5
  EXPECT_EQ(At(*t), (Position{5, false, false}));
  t->Skip(-1);  // hidden 4, then back over 3 to 2
  EXPECT_EQ(At(*t), (Position{2, false, false}));
  // Two records back would already pass the start: the table stops on record 1 and sets Bof.
  t->Skip(-5);
  EXPECT_EQ(At(*t), (Position{1, false, true}));
  t->Skip(-1);
  EXPECT_EQ(At(*t), (Position{1, false, true}));
  // Overshooting the end stops on the last visible record with Eof set, and goLast then reaches
  // the same record with the flag cleared.
  t->Skip(100);
  EXPECT_EQ(At(*t), (Position{5, true, false}));
  t->Go(goLast);
  EXPECT_EQ(At(*t), (Position{5, false, false}));
  t->Go(4);  // a record number is read whether visible or not
  EXPECT_EQ(At(*t), (Position{4, false, false}));
  EXPECT_TRUE(t->Deleted);
  // From the hidden record 4 the step back also passes hidden 3.
  t->Go(goPrior);
  EXPECT_EQ(At(*t), (Position{2, false, false}));
  // From record 2 the target would be 2 + 2147483647, more than 32 bits with a sign can hold; it
  // must act like any other jump past the end.
  t->Skip(0x7FFFFFFF);  // no overflow of the target
  EXPECT_EQ(At(*t), (Position{5, true, false}));
  t->Skip(-0x7FFFFFFF);
  EXPECT_EQ(At(*t), (Position{1, false, true}));
}

TEST_F(TableTest, AllRecordsHiddenOrNone) {
  ShowDeleted = false;
  Bytes bytes = Numbered(2, {1, 2});
  // Behind the header lie 2 * 4 + 1 + 2 = 11 bytes, room for two records of 4 with 3 bytes over,
  // so the count stays 2.
  bytes.insert(bytes.end(), {'X', 'Y'});  // stray bytes after the end mark, less than a record
  TablePtr t = OpenBytes(bytes);
  t->Go(goFirst);
  // The search for a visible record passes 1 and 2 and runs into the end, leaving the table on the
  // last one it read.
  EXPECT_EQ(At(*t), (Position{2, true, false}));
  EXPECT_EQ(t->GetRaw(1), "  2");  // the short read behind it left the buffer alone
  EXPECT_TRUE(t->Deleted);
  t->Go(goLast);
  // The same search backwards: 2 and 1 are hidden, so it ends at the start with Bof set.
  EXPECT_EQ(At(*t), (Position{1, false, true}));

  // This writes T.DBF anew while t still has it open, so t must not be read from here on.
  TablePtr empty = OpenBytes(Numbered(0));
  empty->Go(goFirst);
  // Without records both flags are set and stay set, whichever way the table is moved.
  EXPECT_EQ(At(*empty), (Position{0, true, true}));
  empty->Skip(1);
  EXPECT_EQ(At(*empty), (Position{0, true, true}));
}

TEST_F(TableTest, PriorBeforeTheFirstReadSetsBofAndReadsNothing) {
  // Nothing has been read, so the current record is 0 and there is none before it. Go and
  // ReadRecord have to agree on that.
  TablePtr t = OpenBytes(Numbered(3));
  t->Go(goPrior);
  EXPECT_EQ(At(*t), (Position{0, false, true}));
  t->ReadRecord(goPrior);
  EXPECT_EQ(At(*t), (Position{0, false, true}));
}

TEST_F(TableTest, RecordNumberBelowOneIsReportedOnce) {
  EngineErrorProc = RecordingErrorProc;
  ShowDeleted = false;
  TablePtr t = OpenBytes(Numbered(3, {1}));
  t->Go(0);  // the buffer holds no visible record: a retry loop would never end
  t->Go(-7);
  ExpectReports({{ecRecordBelowOne, toReadRecord}, {ecRecordBelowOne, toReadRecord}});
  // Back to the procedure that ends the program, which these tests see as a thrown ProgramEnd
  // carrying the code.
  EngineErrorProc = DefaultEngineError;
  try {
    t->Go(0);
    ADD_FAILURE() << "no error";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.code, ecRecordBelowOne);
  }
}

TEST_F(TableTest, RecordsAppendedWhileOpenAreFound) {
  Bytes bytes = Numbered(5);
  Write("T", bytes);
  TablePtr t = Open("T");
  // Past the five records there are: Eof is set, and the same move has to succeed once the file
  // has grown.
  t->Go(7);
  EXPECT_TRUE(t->Eof);
  EXPECT_EQ(t->CountRecords(), 5);
  bytes.pop_back();  // the end mark
  for (const char* rec : {"  6", "  7"}) {
    // A blank deletion mark and three digits, the 4 bytes of one record.
    bytes.push_back(' ');
    bytes.insert(bytes.end(), rec, rec + 3);
  }
  bytes.push_back(0x1A);
  testing::WriteFileBytes(dir_ / "T.DBF", bytes);
  // CountRecords looks at the file again and returns what it finds without storing it in NumRecs.
  EXPECT_EQ(t->CountRecords(), 7);
  EXPECT_EQ(t->NumRecs, 5);  // counted again only by the moves that say so
  t->Go(7);
  EXPECT_EQ(At(*t), (Position{7, false, false}));
  EXPECT_EQ(t->NumRecs, 7);
}

TEST_F(TableTest, OffsetsBeyondFourGigabytesAreComputedIn64Bits) {
  // A sparse file: 10^9 records of 5 bytes put the last one past byte 4 GiB.
  Bytes head = DbfBuilder().Field("V", 'C', 4).Build();
  // Drops the end mark, so that the first record starts right behind the header of 65 bytes.
  head.pop_back();
  const std::string path = Write("BIG", head);
  const int32_t n = 1000000000;
  // The braces make the product 64 bits wide: 65 + 5 * 999999999 = 5000000060, while 32 bits end
  // at 4294967295.
  const uint64_t last = head.size() + uint64_t{5} * (n - 1);
  std::error_code ec;
  // Extends the file without writing the gap, which reads as zero bytes; a file system that
  // refuses this size skips the test.
  std::filesystem::resize_file(path + ".DBF", last + 5, ec);
  if (ec) GTEST_SKIP() << "no sparse file: " << ec.message();
  {
    // Opening for both reading and writing keeps the long file from being truncated. The block
    // closes the stream, so the record is on its way to the file before the table opens.
    std::fstream f(path + ".DBF", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(last));
    f.write(" last", 5);
  }
  TablePtr t = Open("BIG");
  EXPECT_EQ(t->CountRecords(), n);
  t->Go(n);
  EXPECT_EQ(t->CurRec, n);
  EXPECT_EQ(t->GetRaw(1), "last");
  t->Go(goLast);
  EXPECT_EQ(t->CurRec, n);
  std::filesystem::remove(path + ".DBF", ec);
}

TEST_F(TableTest, ValuesByNumber) {
  DbfBuilder b;
  b.Field("C", 'C', 10).Field("N", 'N', 8, 2).Field("D", 'D', 8).Field("L", 'L', 1);
  b.Field("M", 'M', 10).Field("F", 'F', 6).Field("X", 'X', 3);
  struct Case {
    // Values by field from the left; fields without a value are left blank.
    std::vector<std::string> rec;
    int field;
    std::string raw, text;
    long double number;
  };
  const Case cases[] = {
      {{"ABC"}, 1, "ABC       ", "ABC", 0},
      {{"", "3.75"}, 2, "    3.75", "3.75", 3.75L},
      {{"", "1.2E3"}, 2, "   1.2E3", "1.2E3", 1200},
      {{"", "-"}, 2, "       -", "-", 0},
      {{"", "1,5"}, 2, "     1,5", "1,5", 0},
      {{"", ""}, 2, "        ", "", 0},
      {{"", "", "19991231"}, 3, "19991231", "12/31/99", 19991231},
      {{"", "", ""}, 3, "        ", "00/00/00", 0},
      {{"", "", "", "y"}, 4, "y", "T", 0},
      {{"", "", "", "N"}, 4, "N", "F", 0},
      {{"", "", "", "", ""}, 5, "          ", "---memo---", 0},
      {{"", "", "", "", "0"}, 5, "         0", "---memo---", 0},
      {{"", "", "", "", "12"}, 5, "        12", "---MEMO---", 12},
      {{"", "", "", "", "", "-12.5"}, 6, " -12.5", "-12.5", -12.5L},
      {{"", "", "", "", "", "", "ab"}, 7, "ab ", "ab", 0},
  };
  // One record per case in the same order, so the number of a record is the place of its case in
  // the list.
  for (const Case& c : cases) b.Record(c.rec);
  // A record names memo block 12: the table needs its memo file, even an empty one.
  testing::WriteFileBytes(dir_ / "T.DBT", {});
  TablePtr t = OpenBytes(b.Build());
  for (const Case& c : cases) {
    // On a table not yet read goNext goes to record 1, and from there the loop keeps step with the
    // cases.
    t->Go(goNext);
    SCOPED_TRACE(t->CurRec);
    EXPECT_EQ(t->GetRaw(c.field), c.raw);
    EXPECT_EQ(t->GetText(c.field), c.text);
    EXPECT_EQ(t->GetNumber(c.field), c.number);
  }
  // Records 7, 8 and 9 are the cases with a date, a blank date and the logical y; a case added
  // before them shifts these numbers.
  t->Go(7);
  EXPECT_EQ(t->GetDate(3), DateToDayNum(12, 31, 1999));
  t->Go(8);
  EXPECT_EQ(t->GetDate(3), 0);
  // Widens the year in the text of a date from two digits to four, also for a blank date.
  CenturyOn = true;
  EXPECT_EQ(t->GetText(3), "00/00/0000");
  t->Go(9);
  EXPECT_TRUE(t->GetLogical(4));
  // The table has seven fields, so 0 and 8 both lie outside and give empty values of their type.
  EXPECT_EQ(t->GetRaw(0), "");
  EXPECT_EQ(t->GetText(8), "");
  EXPECT_EQ(t->GetNumber(8), 0);
  EXPECT_FALSE(t->GetLogical(8));
}

TEST_F(TableTest, ValuesByNameWithTypedLookup) {
  EngineErrorProc = RecordingErrorProc;
  DbfBuilder b;
  b.Field("QTY", 'N', 5, 1).Field("RATE", 'F', 5, 1).Field("DAY", 'D', 8).Field("OK", 'L', 1);
  b.Record({"2.5", "0.5", "20240229", "T"});
  TablePtr t = OpenBytes(b.Build());
  t->Go(1);
  EXPECT_EQ(t->GetNumberByName("qty"), 2.5L);
  EXPECT_EQ(t->GetDateByName("Day"), DateToDayNum(2, 29, 2024));
  EXPECT_TRUE(t->GetLogicalByName("ok "));
  EXPECT_EQ(t->GetRawByName("RATE"), "  0.5");
  EXPECT_EQ(t->GetTextByName("rate"), "0.5");
  ExpectReports({});

  EXPECT_EQ(t->GetRawByName("NONE"), "");  // untyped lookups report nothing
  EXPECT_EQ(t->GetTextByName("NONE"), "");
  ExpectReports({});

  EXPECT_EQ(t->GetNumberByName("NONE"), 0);
  // GetNumberByName wants type N. RATE is type F, so the request is reported and its value still
  // returned, while a missing field gives 0.
  EXPECT_EQ(t->GetNumberByName("RATE"), 0.5L);  // refused, and still converted
  EXPECT_EQ(t->GetDateByName("QTY"), 0);
  EXPECT_FALSE(t->GetLogicalByName("NONE"));
  // One report for each of the four requests above, in their order; a missing field and a field of
  // another type have different codes.
  ExpectReports({{ecNoSuchField, toFieldRequest},
                 {ecWrongFieldType, toFieldRequest},
                 {ecWrongFieldType, toFieldRequest},
                 {ecNoSuchField, toFieldRequest}});
}

TEST_F(TableTest, MemosOfBothFormats) {
  for (uint8_t version : {uint8_t{0x83}, uint8_t{0x8B}}) {
    SCOPED_TRACE(static_cast<int>(version));
    DbtBuilder memo(version);
    // Add returns the number of the block where the memo starts. The record stores that number as
    // text in its memo field, and the table follows it into the memo file.
    const int first = memo.Add("one\r\ntwo");
    // The memo file has to exist before the table is opened, as both versions announce one.
    testing::WriteFileBytes(dir_ / "M.DBT", memo.Build());
    DbfBuilder b(version);
    b.Field("NAME", 'C', 4).Field("NOTE", 'M', 10);
    b.Record({"a", std::to_string(first)}).Record({"b", ""});
    Write("M", b.Build());
    TablePtr t = Open("M");
    ASSERT_NE(t->Memo, nullptr);
    t->Go(1);
    t->LoadMemoField("note");
    ASSERT_EQ(t->CountMemoLines(), 2);
    EXPECT_EQ(t->GetMemoLine(1), "one");
    EXPECT_EQ(t->GetMemoLine(2), "two");
    t->Skip(1);
    EXPECT_EQ(t->CountMemoLines(), 2);  // kept until the next load
    t->LoadMemoField("NOTE");
    // A blank memo field names no block, so loading it empties the list instead of keeping the two
    // lines from before.
    EXPECT_EQ(t->CountMemoLines(), 0);
    try {
      t->GetMemoLine(1);
      ADD_FAILURE() << "no error";
    } catch (const ProgramEnd& e) {
      EXPECT_EQ(e.code, reListIndex);
    }
  }
}

TEST_F(TableTest, MemoRequestsWithoutAMemoObjectReadNothing) {
  EngineErrorProc = RecordingErrorProc;
  // A table without its memo file: no memo object when nothing announces the file and no
  // record names a block in it.
  for (uint8_t version : {uint8_t{0x03}, uint8_t{0x30}}) {
    SCOPED_TRACE(static_cast<int>(version));
    DbfBuilder b(version);
    // Block number 0 means no memo, so the field alone does not call for a memo file.
    b.Field("NAME", 'C', 4).Field("NOTE", 'M', 10).Record({"a", "0"});
    TablePtr t = OpenBytes(b.Build());
    EXPECT_FALSE(t->HasMemo);
    EXPECT_EQ(t->Memo, nullptr);
    t->Go(1);
    t->LoadMemoField("NOTE");
    EXPECT_EQ(t->CountMemoLines(), 0);
    // Without a memo object a request for a line gives an empty text, unlike the range error that
    // an empty list raises.
    EXPECT_EQ(t->GetMemoLine(1), "");
    ExpectReports({});
    t->LoadMemoField("NAME");
    t->LoadMemoField("NONE");
    // A field of another type and a field that does not exist get the same code here, unlike the
    // typed lookups by name.
    ExpectReports({{ecWrongFieldType, toLoadMemo}, {ecWrongFieldType, toLoadMemo}});
  }
}

}  // namespace
}  // namespace velmora
