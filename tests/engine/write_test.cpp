// Changing tables in memory: values into the record buffer, records into the file, the header
// rewrite, the locks of one process and the read cache.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/block_file.h"
#include "engine/dates.h"
#include "engine/dbf_table.h"
#include "engine/engine_state.h"
#include "platform/runtime.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/table_ptr.h"
#include "tests/support/dbf_builder.h"
#include "tests/support/fault_env.h"
#include "tests/support/mem_env.h"

namespace velmora {
namespace {

using testing::Bytes;
using testing::DbfBuilder;
using testing::EnvCall;
using testing::FaultEnv;
using testing::MemEnv;

using testing::TablePtr;

using testing::g_reports;
using testing::RecordingErrorProc;
using testing::Report;

// Runs the engine's record, header, lock and cache code on a table file held in memory and checks
// file bytes, record buffer, lock state and reported errors. A test builds the bytes, opens them
// with OpenBytes, fills the record buffer through the put methods and then writes. The engine's
// platform calls pass through env_, which counts them, fails them or runs a hook, and go on to
// mem_. Tests that play another opener call mem_ directly, so they add no counts and set off no
// hook. Region locks lie at kLockBase plus the file offset.
constexpr uint64_t kLockBase = 0x40000000;

class WriteTest : public testing::RecordingEngineTest {
 protected:
  // The environment goes in before the base fixture's set-up, so that platform calls made there
  // reach memory. The day is fixed because header writes stamp it into bytes that the tests
  // compare.
  void SetUp() override {
    SetEnv(&env_);
    RecordingEngineTest::SetUp();
    mem_.SetToday(2031, 7, 9, 3);
  }
  // The reverse order of SetUp: the environment is taken out last, before the members it points to
  // are destroyed.
  void TearDown() override {
    RecordingEngineTest::TearDown();
    SetEnv(nullptr);
  }

  static std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
  TablePtr OpenBytes(const std::string& bytes) {
    mem_.AddFile("/T.DBF", bytes);
    TablePtr t(TDbfTable::Create("/T"));
    t->Activate();
    return t;
  }
  std::string File() const { return mem_.Contents("/T.DBF"); }
  // RecBuf holds one byte more than the record, the end mark 0x1A, which is left out here and
  // checked on its own.
  std::string RecBufText(TDbfTable& t) const {
    return std::string(t.RecBuf.begin(), t.RecBuf.begin() + t.RecLen);
  }
  // Another opener of the table file appends one record of blanks and the end mark behind the
  // last whole record.
  void AppendElsewhere(int header_len, int rec_len, char fill) {
    FileHandle h = 0;
    ASSERT_EQ(mem_.OpenFile("/T.DBF", omReadWrite | omDenyNone, &h), 0);
    uint64_t size = 0;
    mem_.FileSize(h, &size);
    // Rounds down to whole records, so the old end mark is overwritten: 99 bytes with header 65
    // and record 11 give 65 + 34 / 11 * 11 = 98.
    const uint64_t at = header_len + (size - header_len) / rec_len * rec_len;
    std::string rec(rec_len, fill);
    rec += '\x1A';
    uint32_t put = 0;
    mem_.WriteAt(h, at, rec.data(), static_cast<uint32_t>(rec.size()), &put);
    mem_.CloseFile(h);
  }

  // Declared before env_, which keeps a pointer to it, and so destroyed after it.
  MemEnv mem_;
  FaultEnv env_{&mem_};
};

// NAME C(6) QTY N(6,2) BORN D(8) OK L(1) NOTE M(10) KIND F(4): record length 36.
DbfBuilder Sample() {
  // The deletion mark takes offset 0, so the fields start at 1, 7, 13, 21, 22 and 32.
  DbfBuilder b;
  b.Field("NAME", 'C', 6).Field("QTY", 'N', 6, 2).Field("BORN", 'D', 8);
  b.Field("OK", 'L', 1).Field("NOTE", 'M', 10).Field("KIND", 'F', 4);
  return b;
}

// One put and its full effect: the text of the one field that may change and the errors expected,
// as pairs of code and operation.
struct PutCase {
  const char* what;
  std::function<void(TDbfTable&)> put;
  int field;             // 0: no field changes
  std::string expected;  // the field's stored text afterwards
  std::vector<Report> reports = {};
};

// Raw C and D text is aligned left, and C is cut at the end. N, F and M are aligned right, and N
// and F keep the last characters when the text is too long. Names are found whatever their case or
// trailing blanks. A raw put to an unknown name does nothing silently, while a typed one reports
// 1003; a type that does not match reports 1004.
TEST_F(WriteTest, PutStoresTextAlignedByTypeAndTouchesNothingElse) {
  const int32_t dec31 = DateToDayNum(12, 31, 1999);
  const std::vector<PutCase> cases = {
      {"raw C cut", [](TDbfTable& t) { t.PutRaw(1, "ABCDEFGH"); }, 1, "ABCDEF"},
      {"raw C padded", [](TDbfTable& t) { t.PutRaw(1, "AB"); }, 1, "AB    "},
      {"raw N keeps last", [](TDbfTable& t) { t.PutRaw(2, "ABCDEFGH"); }, 2, "CDEFGH"},
      {"raw F keeps last", [](TDbfTable& t) { t.PutRaw(6, "ABCDEF"); }, 6, "CDEF"},
      {"raw M right", [](TDbfTable& t) { t.PutRaw(5, "7"); }, 5, "         7"},
      {"raw D left", [](TDbfTable& t) { t.PutRaw(3, "2024"); }, 3, "2024    "},
      {"number decimals", [](TDbfTable& t) { t.PutNumber(2, 3.5); }, 2, "  3.50"},
      {"number too wide", [](TDbfTable& t) { t.PutNumber(2, 1234.5); }, 2, "******"},
      {"number F", [](TDbfTable& t) { t.PutNumber(6, 12); }, 6, "  12"},
      {"logical true", [](TDbfTable& t) { t.PutLogical(4, true); }, 4, "T"},
      {"logical false", [](TDbfTable& t) { t.PutLogical(4, false); }, 4, "F"},
      {"date", [&](TDbfTable& t) { t.PutDate(3, dec31); }, 3, "19991231"},
      {"date missing", [](TDbfTable& t) { t.PutDate(3, -1); }, 3, "        "},
      {"text date", [](TDbfTable& t) { t.PutText(3, "12/31/1999"); }, 3, "19991231"},
      {"text bad date", [](TDbfTable& t) { t.PutText(3, "13/01/1999"); }, 3, "        "},
      {"text N", [](TDbfTable& t) { t.PutText(2, "5"); }, 2, "     5"},
      {"field 0", [](TDbfTable& t) { t.PutRaw(0, "X"); }, 0, ""},
      {"field past last", [](TDbfTable& t) { t.PutNumber(7, 1); }, 0, ""},
      {"raw by name", [](TDbfTable& t) { t.PutRawByName("name ", "Z"); }, 1, "Z     "},
      {"text by name", [](TDbfTable& t) { t.PutTextByName("born", "01/05/1999"); }, 3, "19990105"},
      {"raw unknown name", [](TDbfTable& t) { t.PutRawByName("NOPE", "Z"); }, 0, ""},
      {"number by name", [](TDbfTable& t) { t.PutNumberByName("QTY", 1); }, 2, "  1.00"},
      {"date by name", [&](TDbfTable& t) { t.PutDateByName("BORN", dec31); }, 3, "19991231"},
      {"logical by name", [](TDbfTable& t) { t.PutLogicalByName("OK", true); }, 4, "T"},
      {"number unknown name",
       [](TDbfTable& t) { t.PutNumberByName("NOPE", 1); },
       0,
       "",
       {{1003, 1299}}},
      // A returning error procedure: the field that was found is still stored.
      {"number wrong type",
       [](TDbfTable& t) { t.PutNumberByName("NAME", 1); },
       1,
       "     1",
       {{1004, 1299}}},
      {"logical wrong type",
       [](TDbfTable& t) { t.PutLogicalByName("KIND", true); },
       6,
       "   T",
       {{1004, 1299}}},
  };
  TablePtr t = OpenBytes(Str(Sample().Build()));
  ASSERT_EQ(t->RecLen, 36);
  for (const PutCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_reports.clear();
    // Every byte but the end mark gets a filler, so a put that strays outside its field shows in
    // the comparison of the whole record.
    std::fill(t->RecBuf.begin(), t->RecBuf.end() - 1, '#');
    std::string want(36, '#');
    if (c.field > 0) {
      const TFieldDesc& d = t->Fields[c.field - 1];
      // The lengths must agree, or the replace would change the length of the expected record.
      ASSERT_EQ(c.expected.size(), d.Len);
      want.replace(d.Pos, d.Len, c.expected);
    }
    c.put(*t);
    EXPECT_EQ(RecBufText(*t), want);
    EXPECT_EQ(t->RecBuf.back(), 0x1A);
    EXPECT_EQ(g_reports, c.reports);
  }
}

// A number stored cut to its field would read as another number: a value that does not fit is
// stored as the field full of "*", and the caller is told.
TEST_F(WriteTest, PutNumberOfAValueThatDoesNotFitStoresStarsAndSaysSo) {
  struct Case {
    int field;  // 2: QTY N(6,2), 6: KIND F(4)
    long double value;
    std::string stored;
    bool fits;
  };
  // What counts is the length of the formatted text, with sign and decimals: -99.99 fills the 6
  // characters exactly, while -100 becomes "-100.00", 7 characters, and is refused.
  const Case cases[] = {
      {2, 999.99L, "999.99", true},
      {2, -99.99L, "-99.99", true},
      {2, 0.004L, "  0.00", true},
      {2, 1234.5L, "******", false},
      {2, -100L, "******", false},
      {2, 9999.999L, "******", false},  // rounds to 10000.00
      {6, 9999, "9999", true},
      {6, 1e20L, "****", false},
      {6, -1e20L, "****", false},
      {6, std::numeric_limits<long double>::infinity(), "****", false},
      {6, std::numeric_limits<long double>::quiet_NaN(), "****", false},
  };
  TablePtr t = OpenBytes(Str(Sample().Build()));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.field << " " << static_cast<double>(c.value));
    EXPECT_EQ(t->PutNumber(c.field, c.value), c.fits);
    EXPECT_EQ(t->GetRaw(c.field), c.stored);
  }
  EXPECT_TRUE(t->PutNumberByName("QTY", 1));
  // The stars replace the good value put just before, so no old number stays behind after a
  // refused put.
  EXPECT_FALSE(t->PutNumberByName("QTY", 1e6));
  EXPECT_EQ(t->GetRaw(2), "******");
  EXPECT_FALSE(t->PutNumber(7, 1)) << "no such field";
  // A value that does not fit is told only by the return value; the error procedure is not called.
  EXPECT_TRUE(g_reports.empty());
}

// The Deleted flag is kept apart from the mark byte in the buffer: after BlankRecord the byte is a
// blank while the flag still tells of the record read last.
TEST_F(WriteTest, BlankRecordBlanksTheMarkButKeepsDeleted) {
  TablePtr t = OpenBytes(Str(Sample().Record({"A"}, true).Build()));
  t->Go(goFirst);
  ASSERT_TRUE(t->Deleted);
  t->BlankRecord();
  EXPECT_EQ(RecBufText(*t), std::string(36, ' '));
  EXPECT_EQ(t->RecBuf.back(), 0x1A);
  EXPECT_TRUE(t->Deleted);
}

// Three records end at 65 + 3 * 11 = 98; the end mark makes the file 99 bytes long.
DbfBuilder ThreeRecords() {
  DbfBuilder b;
  b.Field("NAME", 'C', 10);  // header 65, record 11
  b.Record({"one"}).Record({"two"}).Record({"three"});
  return b;
}

TEST_F(WriteTest, WriteRecordOverwritesOnlyThatRecordAndCloseRewritesTheHeader) {
  const std::string before = Str(ThreeRecords().Build());
  {
    TablePtr t = OpenBytes(before);
    t->Go(2);
    t->PutRaw(1, "TWO");
    t->WriteRecord(2);
    EXPECT_EQ(t->CurRec, 2);
    // The changed state is what makes the close rewrite the header.
    EXPECT_EQ(t->State, tsChanged);
    std::string want = before;
    // Header, one record and the deletion mark come before the text of record 2, so it starts at
    // offset 77.
    want.replace(65 + 11 + 1, 10, "TWO       ");
    EXPECT_EQ(File(), want) << "the header waits for the close";
  }
  const std::string after = File();
  ASSERT_EQ(after.size(), before.size());
  // 2031 - 1900 = 131 = 0x83, then month, day and the record count with its low byte first. The
  // explicit length keeps the zero bytes in the string.
  EXPECT_EQ(after.substr(1, 7), std::string("\x83\x07\x09\x03\0\0\0", 7));
  // The compared part starts at byte 8, so the offset of the text drops from 77 to 69.
  EXPECT_EQ(after.substr(8), before.substr(8).replace(65 + 11 + 1 - 8, 10, "TWO       "));
  EXPECT_TRUE(g_reports.empty());
}

// A number outside 1 to NumRecs means a new record, whether it is 0, one past the last or
// negative.
TEST_F(WriteTest, WriteRecordOutsideTheTableAppends) {
  for (int32_t n : {0, 4, -5}) {
    SCOPED_TRACE(n);
    TablePtr t = OpenBytes(Str(ThreeRecords().Build()));
    t->BlankRecord();
    t->PutRaw(1, "new");
    t->WriteRecord(n);
    EXPECT_EQ(t->CurRec, 4);
    EXPECT_EQ(t->NumRecs, 4);
    const std::string f = File();
    // The 98 bytes of header and records, 11 for the new record and 1 for the end mark.
    ASSERT_EQ(f.size(), 110u);
    EXPECT_EQ(f.substr(98), " new       \x1A");
  }
}

TEST_F(WriteTest, AppendWritesOverTheStrayBytesAndStampsTheHeader) {
  const std::string base = Str(ThreeRecords().Build());  // 99 bytes: 98 + the end mark
  ASSERT_EQ(base.size(), 99u);
  // No end mark, the usual end mark, and nine stray bytes after it. The mark and the strays make
  // 10 bytes, less than a record of 11, so all three files count 3 records and the append starts
  // at 98.
  const std::vector<std::string> files = {base.substr(0, 98), base, base + "123456789"};
  for (const std::string& file : files) {
    SCOPED_TRACE(file.size());
    TablePtr t = OpenBytes(file);
    t->BlankRecord();
    t->PutRaw(1, "four");
    t->AppendRecord();
    const std::string f = File();
    ASSERT_EQ(f.size(), 110u);
    EXPECT_EQ(f.substr(98), " four      \x1A");
    EXPECT_EQ(f.substr(8, 90), base.substr(8, 90));
    // 2031 - 1900, July 9th, 4 records.
    EXPECT_EQ(f.substr(0, 8), std::string("\x03\x83\x07\x09\x04\0\0\0", 8));
    EXPECT_EQ(t->CurRec, 4);
    EXPECT_EQ(t->NumRecs, 4);
    // An append writes the header itself, so unlike WriteRecord it leaves nothing for the close to
    // do.
    EXPECT_EQ(t->State, tsOpen);
  }
}

// The header has one byte for the year less 1900, so it wraps at 256: 2156 gives 0, and 2200 gives
// 300 - 256 = 44. The day is stored unchecked, even February 29th of 1999.
TEST_F(WriteTest, HeaderYearByte) {
  const std::vector<std::pair<int, uint8_t>> cases = {
      {1999, 99}, {2024, 124}, {2155, 255}, {2156, 0}, {2200, 44}};
  TablePtr t = OpenBytes(Str(ThreeRecords().Build()));
  for (auto [year, byte] : cases) {
    SCOPED_TRACE(year);
    mem_.SetToday(year, 2, 29, 0);
    t->WriteHeader();
    // The cast is needed because char may be signed, and 255 would then compare as -1.
    EXPECT_EQ(static_cast<uint8_t>(File()[1]), byte);
    EXPECT_EQ(File()[3], 29);
  }
}

TEST_F(WriteTest, AppendAfterAnotherOpenerAppendedNumbersTheRecordItReallyGot) {
  TablePtr t = OpenBytes(Str(ThreeRecords().Build()));
  ASSERT_EQ(t->NumRecs, 3);
  AppendElsewhere(65, 11, 'x');
  t->BlankRecord();
  t->PutRaw(1, "mine");
  t->AppendRecord();
  // The number follows from where the record landed, (109 - 65) / 11 + 1 = 5, and not from the
  // count of 3 known before.
  EXPECT_EQ(t->CurRec, 5) << "record 4 belongs to the other opener";
  EXPECT_EQ(t->NumRecs, 5);
  const std::string f = File();
  ASSERT_EQ(f.size(), 121u);
  EXPECT_EQ(f.substr(98, 11), std::string(11, 'x'));
  EXPECT_EQ(f.substr(109), " mine      \x1A");
  // A later change of the current record goes to the record this process appended.
  t->PutRaw(1, "MINE");
  // With CurRec 5 the write goes to 65 + 4 * 11 = 109; with 4 it would overwrite the other
  // opener's record at 98.
  t->WriteCurrent();
  EXPECT_EQ(File().substr(98, 11), std::string(11, 'x'));
  EXPECT_EQ(File().substr(109, 5), " MINE");
}

// Deleting or recalling with no current record (none read yet, or the record count gone below it)
// is an error, and nothing is written: writing record 0 would append the buffer.
TEST_F(WriteTest, DeleteAndRecallWithoutACurrentRecordWriteNothing) {
  const std::vector<std::pair<const char*, std::function<void(TDbfTable&)>>> ops = {
      {"delete", [](TDbfTable& t) { t.DeleteRecord(); }},
      {"recall", [](TDbfTable& t) { t.RecallRecord(); }},
  };
  for (const auto& [name, op] : ops) {
    // No record read yet, one past the last of three, and a negative number.
    for (int32_t cur : {0, 4, -1}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(cur));
      g_reports.clear();
      TablePtr t = OpenBytes(Str(ThreeRecords().Build()));
      const std::string before = File();
      t->CurRec = cur;
      const bool deleted = t->Deleted;
      op(*t);
      EXPECT_EQ(g_reports, (std::vector<Report>{{1002, 1202}}));
      EXPECT_EQ(File(), before);
      EXPECT_EQ(t->NumRecs, 3);
      // The flag must not flip when the write is refused, or it would no longer match the file.
      EXPECT_EQ(t->Deleted, deleted);
      EXPECT_EQ(t->State, tsOpen);
    }
  }
}

TEST_F(WriteTest, DeleteAndRecallWriteTheMark) {
  TablePtr t = OpenBytes(Str(ThreeRecords().Build()));
  t->Go(2);
  t->DeleteRecord();
  EXPECT_TRUE(t->Deleted);
  EXPECT_EQ(File()[65 + 11], '*');
  t->RecallRecord();
  EXPECT_FALSE(t->Deleted);
  EXPECT_EQ(File()[65 + 11], ' ');
  // The mark is changed in place: the record is neither moved nor removed, which is why a recall
  // can bring it back.
  EXPECT_EQ(File().size(), 99u);
}

TEST_F(WriteTest, FieldPastTheRecordLengthIsClampedOnWriting) {
  // A C(4) and an N(10), but the header says the record is 8 bytes long: the second field has
  // only its first 3 bytes inside the record.
  Bytes b = DbfBuilder().Field("A", 'C', 4).Field("B", 'N', 10).Record({"aaaa", "1"}).Build();
  // Byte 10 is the low byte of the record length in the header. B starts at offset 5, so a length
  // of 8 leaves it bytes 5 to 7.
  b[10] = 8;
  TablePtr t = OpenBytes(Str(b));
  ASSERT_EQ(t->RecLen, 8);
  const std::string before = File();
  t->Go(1);
  t->PutRaw(2, "ABCDEFGHIJ");
  EXPECT_EQ(RecBufText(*t).substr(5), "ABC");
  // A put of the full ten characters would run over the end mark and past the end of the buffer.
  EXPECT_EQ(t->RecBuf[8], 0x1A);
  EXPECT_EQ(t->GetRaw(2), "ABC");
  t->WriteRecord(1);
  EXPECT_EQ(File().size(), before.size());
  // The write takes RecLen bytes, so what follows the first 8 bytes of record data stays as it
  // was.
  EXPECT_EQ(File().substr(t->HeaderLen + 8), before.substr(t->HeaderLen + 8));
}

// Locking the held region again only raises LockDepth, and the platform lock goes when the last
// level is released. Every successful LockRecord therefore needs its own ReleaseLock.
TEST_F(WriteTest, NestedLocksOfOneRegionOnlyCount) {
  TablePtr t = OpenBytes(Str(ThreeRecords().Build()));
  t->Go(2);
  // On a file that is not shared the locks are not counted at all, so the checks below would mean
  // nothing.
  ASSERT_TRUE(t->Shared);
  EXPECT_TRUE(t->LockRecord());
  EXPECT_TRUE(t->LockRecord());
  EXPECT_EQ(t->LockDepth, 2);
  EXPECT_EQ(mem_.LockCount(), 1);
  // Record 2 starts at file offset 65 + 11 = 76, and the lock covers its 11 bytes.
  EXPECT_EQ(t->LockOffset, kLockBase + 65 + 11);
  EXPECT_EQ(t->LockLength, 11u);
  EXPECT_FALSE(t->LockAppend()) << "one region at a time";
  EXPECT_EQ(t->LockDepth, 2);
  t->WriteRecord(2);  // inside the held lock
  // WriteRecord takes and gives back a level of its own and leaves the caller's two alone.
  EXPECT_EQ(t->LockDepth, 2);
  t->ReleaseLock();
  EXPECT_EQ(t->LockDepth, 1);
  EXPECT_EQ(mem_.LockCount(), 1);
  t->ReleaseLock();
  EXPECT_EQ(t->LockDepth, 0);
  EXPECT_EQ(mem_.LockCount(), 0);
  EXPECT_TRUE(g_reports.empty());
}

// A table lock lets record, append and header locks nest inside it, although a record lock refuses
// an append lock.
TEST_F(WriteTest, TableLockCoversRecordsAppendsAndTheHeader) {
  TablePtr t = OpenBytes(Str(ThreeRecords().Build()));
  t->Go(1);
  ASSERT_TRUE(t->LockTable());
  EXPECT_TRUE(t->HeaderLocked);
  EXPECT_EQ(t->LockOffset, kLockBase);
  // The region starts at kLockBase and takes in the offsets of all record and append locks used in
  // these tests.
  EXPECT_EQ(t->LockLength, 0x3FFFFFFFu);
  const int calls = env_.Calls(EnvCall::kLockRange);
  EXPECT_TRUE(t->LockRecord());
  t->WriteRecord(1);
  t->AppendRecord();
  EXPECT_EQ(env_.Calls(EnvCall::kLockRange), calls) << "no platform lock under the table lock";
  EXPECT_EQ(File().size(), 110u);
  // One level for the table and one for LockRecord; the two writes have given theirs back.
  EXPECT_EQ(t->LockDepth, 2);
  t->ReleaseLock();
  EXPECT_TRUE(t->HeaderLocked);
  t->ReleaseLock();
  EXPECT_FALSE(t->HeaderLocked);
  EXPECT_EQ(mem_.LockCount(), 0);
}

TEST_F(WriteTest, OnAFileThatIsNotSharedEveryLockSucceedsWithoutAPlatformCall) {
  // A file system without region locks answers every lock request with 1; the opening probe
  // then clears Shared and the table opens as usual.
  env_.FailNth(EnvCall::kLockRange, 1, 1, /*persist=*/true);
  TablePtr t = OpenBytes(Str(ThreeRecords().Build()));
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->Shared);
  // Platform locks would work again from here, so it is the cleared Shared flag alone that keeps
  // the engine from asking.
  env_.Disarm();
  const int calls = env_.Calls(EnvCall::kLockRange);
  t->Go(1);
  EXPECT_TRUE(t->LockRecord());
  // Three different regions in a row succeed, which a shared file would refuse, because nothing is
  // held or counted.
  EXPECT_TRUE(t->LockAppend());
  EXPECT_TRUE(t->LockTable());
  EXPECT_EQ(t->LockDepth, 0);
  t->PutRaw(1, "ONE");
  t->WriteRecord(1);
  t->AppendRecord();
  // Releasing with nothing held does not take the depth below 0.
  t->ReleaseLock();
  EXPECT_EQ(env_.Calls(EnvCall::kLockRange), calls);
  EXPECT_EQ(t->LockDepth, 0);
  EXPECT_EQ(File().size(), 110u);
  EXPECT_EQ(File().substr(66, 3), "ONE");
  EXPECT_TRUE(g_reports.empty());
}

struct TryCase {
  const char* what;
  std::function<void(TDbfTable&)> op;
  int32_t report_op;
  int lock_calls_on_success;  // an append also locks the header once
};

// One first try and 1000 more. With 1000 failures the last try gets the lock; with 1001 the
// operation gives up, reports error 5 and leaves the file alone.
TEST_F(WriteTest, LocksAreTried1001Times) {
  const std::vector<TryCase> cases = {
      {"write", [](TDbfTable& t) { t.WriteRecord(2); }, 1202, 1001},
      {"append", [](TDbfTable& t) { t.AppendRecord(); }, 1206, 1002},
      {"header", [](TDbfTable& t) { t.WriteHeader(); }, 1201, 1001},
  };
  for (const TryCase& c : cases) {
    for (int failing : {1000, 1001}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(failing));
      g_reports.clear();
      TablePtr t = OpenBytes(Str(ThreeRecords().Build()));
      t->Go(1);
      t->PutRaw(1, "X");
      const std::string before = File();
      // Opening the table asks for locks too, so only the difference from here on is counted.
      const int calls = env_.Calls(EnvCall::kLockRange);
      // The platform's answer of 33 is not passed on; the report carries 5.
      env_.FailNext(EnvCall::kLockRange, failing, 33);
      c.op(*t);
      if (failing == 1000) {
        EXPECT_TRUE(g_reports.empty()) << "the last try counts";
        // For the header case the difference lies in the header alone, as no record is written.
        EXPECT_NE(File(), before);
        EXPECT_EQ(env_.Calls(EnvCall::kLockRange) - calls, c.lock_calls_on_success);
      } else {
        EXPECT_EQ(g_reports, (std::vector<Report>{{5, c.report_op}}));
        EXPECT_EQ(File(), before) << "nothing written";
        EXPECT_EQ(env_.Calls(EnvCall::kLockRange) - calls, 1001);
        EXPECT_EQ(t->CurRec, 1);
      }
      EXPECT_EQ(mem_.LockCount(), 0);
      env_.Disarm();
    }
  }
}

// The append region is named by the file length read before the lock is granted. If the file grows
// in between, the lock covers the wrong place, so it is given back and the caller has to try
// again.
TEST_F(WriteTest, AppendLockIsLetGoWhenTheFileGrewBeforeItWasGranted) {
  TablePtr t = OpenBytes(Str(ThreeRecords().Build()));
  bool once = true;
  env_.SetHook([&](EnvCall kind) {
    // Acts only on the first lock call, so the second LockAppend finds a file that stands still.
    if (kind != EnvCall::kLockRange || !once) return;
    AppendElsewhere(65, 11, 'x');  // lands between reading the length and the lock
    once = false;
  });
  EXPECT_FALSE(t->LockAppend());
  EXPECT_EQ(t->LockDepth, 0);
  EXPECT_FALSE(t->Locked);
  EXPECT_EQ(mem_.LockCount(), 0);
  EXPECT_TRUE(t->LockAppend()) << "the next try names the new end";
  // The region starts at the file length, 110 with the end mark, and not at 109, where the next
  // record will start.
  EXPECT_EQ(t->LockOffset, kLockBase + 110);
  t->ReleaseLock();
  // The hook refers to a local variable that is destroyed before the table, and closing the table
  // may still make platform calls.
  env_.SetHook(nullptr);
}

class CacheTest : public WriteTest {
 protected:
  // Ten records of 100 bytes, each filled with its letter A to J.
  TablePtr OpenTen() {
    DbfBuilder b;
    b.Field("TEXT", 'C', 99);
    for (char c = 'A'; c < 'A' + 10; ++c) b.Record({std::string(99, c)});
    return OpenBytes(Str(b.Build()));
  }
};

// The sizes fit a rule: the free block less 16384, cut to whole records, at least one record and
// here at most 32700. So 20000 gives 3616, cut to 3600, and a free block of 100 still gives one
// record of 100.
TEST_F(CacheTest, SizeFollowsTheLargestFreeBlock) {
  const std::vector<std::pair<uint64_t, int32_t>> cases = {
      {1 << 20, 32700}, {32768, 16300}, {20000, 3600}, {16500, 100}, {100, 100}};
  TablePtr t = OpenTen();
  ASSERT_EQ(t->RecLen, 100);
  for (auto [free_block, size] : cases) {
    SCOPED_TRACE(free_block);
    mem_.SetLargestFreeBlock(free_block);
    t->SetBuffering(true);
    EXPECT_TRUE(t->Buffered);
    EXPECT_EQ(t->CacheSize, size);
    // A start of -1 marks an empty cache, so the first read has to fill it.
    EXPECT_EQ(t->CacheStart, -1);
    t->SetBuffering(false);
    EXPECT_FALSE(t->CacheBuf);
    EXPECT_EQ(t->CacheSize, 0);
  }
}

TEST_F(CacheTest, ReadingInOrderFillsOnceAndThePastTheEndFillSetsEof) {
  TablePtr t = OpenTen();
  t->SetBuffering(true);
  const int reads = env_.Calls(EnvCall::kReadAt);
  t->ReadRecord(goFirst);
  // CacheStart is the file offset of the first byte cached, here that of record 1.
  EXPECT_EQ(t->CacheStart, t->HeaderLen);
  for (int i = 2; i <= 10; ++i) {
    t->ReadRecord(goNext);
    ASSERT_EQ(t->CurRec, i);
    EXPECT_EQ(t->RecBuf[1], 'A' + i - 1);
  }
  // The ten records take 1000 bytes and fit into one fill, so the other nine reads need no
  // platform call.
  EXPECT_EQ(env_.Calls(EnvCall::kReadAt), reads + 1);
  t->ReadRecord(goNext);
  // Going past the last record tries one more fill, as the file may have grown. It yields no whole
  // record, so Eof is set while CurRec and the buffer stay at record 10.
  EXPECT_EQ(env_.Calls(EnvCall::kReadAt), reads + 2);
  EXPECT_TRUE(t->Eof);
  EXPECT_EQ(t->CurRec, 10);
  EXPECT_EQ(t->RecBuf[1], 'J');
}

TEST_F(CacheTest, OwnWritesReadThroughOthersStayCachedUntilThen) {
  TablePtr t = OpenTen();
  t->SetBuffering(true);
  // This read fills the cache with all ten records, record 2 among them.
  t->Go(1);
  // Another opener changes record 2 behind the cache.
  FileHandle h = 0;
  ASSERT_EQ(mem_.OpenFile("/T.DBF", omReadWrite | omDenyNone, &h), 0);
  uint32_t put = 0;
  // Goes straight to the memory file, so the engine does not learn of it; the offset skips record
  // 1 and the mark of record 2.
  mem_.WriteAt(h, t->HeaderLen + 100 + 1, "zz", 2, &put);
  mem_.CloseFile(h);
  t->Go(2);
  // The old letter still comes from the cache: changes by others are not seen while it is filled.
  EXPECT_EQ(t->RecBuf[1], 'B');
  t->Go(1);
  t->PutRaw(1, "mine");
  t->WriteRecord(1);
  // An own write empties the whole cache, so the next read brings in the other opener's change as
  // well.
  EXPECT_EQ(t->CacheStart, -1);
  t->Go(2);
  EXPECT_EQ(t->RecBuf[1], 'z');
  t->Go(1);
  EXPECT_EQ(RecBufText(*t).substr(1, 4), "mine");
}

TEST_F(CacheTest, ReadIntoABufferSmallerThanARecordBypassesTheCache) {
  TablePtr t = OpenTen();
  t->SetBuffering(true);
  // Fills the cache first, so that record 2 is already in it when its first bytes are asked for
  // below.
  t->Go(1);
  std::vector<uint8_t> small(4);
  t->ReadAt(t->HeaderLen + 100, small.data(), 4);
  EXPECT_EQ(t->Transferred, 4);
  // The blank deletion mark and the first three letters of record 2.
  EXPECT_EQ(std::string(small.begin(), small.end()), " BBB");
}

}  // namespace
}  // namespace velmora
