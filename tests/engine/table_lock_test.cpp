// Table locks between processes: a second program (velmora_lock_holder) holds a record, append,
// header or table lock, or appends records, while this process writes the same table file.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/block_file.h"
#include "engine/dates.h"
#include "engine/dbf_table.h"
#include "engine/engine_state.h"
#include "platform/profile.h"
#include "platform/runtime.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/lock_holder.h"
#include "tests/engine/table_ptr.h"
#include "tests/support/dbf_builder.h"

namespace velmora {
namespace {

using testing::Bytes;
using testing::DbfBuilder;
using testing::HolderProcess;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

using testing::TablePtr;

using testing::g_reports;
using testing::RecordingErrorProc;
using testing::Report;

long long MillisSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class TableLockTest : public testing::RecordingEngineTest {
 protected:
  void SetUp() override {
    RecordingEngineTest::SetUp();
    WriteTable();
  }
  void TearDown() override {
    SetProfileForTesting(nullptr);
    RecordingEngineTest::TearDown();
  }

  // TAG C(4), NUM N(5): header 97, record 10; three records.
  void WriteTable() {
    DbfBuilder b;
    b.Field("TAG", 'C', 4).Field("NUM", 'N', 5);
    b.Record({"one", "1"}).Record({"two", "2"}).Record({"thr", "3"});
    testing::WriteFileBytes(dir_ / "T.DBF", b.Build());
  }
  std::string File() const {
    Bytes b = testing::ReadFileBytes(dir_ / "T.DBF");
    return std::string(b.begin(), b.end());
  }
  TablePtr Open() {
    TablePtr t(TDbfTable::Create(dir_ / "T"));
    t->Activate();
    return t;
  }
  std::unique_ptr<HolderProcess> Holder(std::vector<std::string> args) {
    args.insert(args.begin(), dir_ / "T");
    return std::make_unique<HolderProcess>(VELMORA_LOCK_HOLDER, args);
  }

  TempDir dir_;
};

struct HeldCase {
  const char* what;
  std::vector<std::string> holder_args;
  std::function<void(TDbfTable&)> write;
  int32_t op;
};

TEST_F(TableLockTest, WritesGiveUpWhileAnotherProcessHoldsTheRegionAndSucceedAfter) {
  const std::vector<HeldCase> cases = {
      {"record", {"record", "2"}, [](TDbfTable& t) { t.WriteRecord(2); }, 1202},
      {"append", {"append"}, [](TDbfTable& t) { t.AppendRecord(); }, 1206},
      {"header", {"header"}, [](TDbfTable& t) { t.WriteHeader(); }, 1201},
      {"table, record", {"table"}, [](TDbfTable& t) { t.WriteRecord(2); }, 1202},
      {"table, append", {"table"}, [](TDbfTable& t) { t.AppendRecord(); }, 1206},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTable();
    g_reports.clear();
    auto holder = Holder(c.holder_args);
    ASSERT_EQ(holder->ReadLine(), "1");
    TablePtr t = Open();
    t->Go(1);
    t->PutRaw(1, "NEW");
    const std::string before = File();
    c.write(*t);
    EXPECT_EQ(g_reports, (std::vector<Report>{{5, c.op}}));
    EXPECT_EQ(File(), before) << "nothing written";
    EXPECT_EQ(t->CurRec, 1);
    EXPECT_EQ(holder->Release(), 0);
    g_reports.clear();
    c.write(*t);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_NE(File(), before);
  }
}

TEST_F(TableLockTest, Os2TryWaitsUpToASecondForTheRegion) {
  SetProfileForTesting(&kOs2Profile);
  TablePtr t = Open();
  t->Go(1);
  {
    auto holder = Holder({"record", "1"});
    ASSERT_EQ(holder->ReadLine(), "1");
    const auto start = Clock::now();
    EXPECT_FALSE(t->LockRecord());
    EXPECT_GE(MillisSince(start), 950);
    EXPECT_EQ(t->LockDepth, 0);
  }
  // The holder lets go 600 ms after it took the region: well inside one try's second, with
  // room on either side for a slow machine.
  auto holder = Holder({"record", "1", "--for", "600"});
  ASSERT_EQ(holder->ReadLine(), "1");
  const auto start = Clock::now();
  t->PutRaw(1, "NEW");
  t->WriteRecord(1);
  const long long waited = MillisSince(start);
  EXPECT_GE(waited, 300);
  EXPECT_LT(waited, 1000) << "the write went through on its first try";
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(File().substr(98, 3), "NEW");
  EXPECT_EQ(holder->Release(), 0);
}

TEST_F(TableLockTest, RunErrorWhileHoldingARegionLeavesItFree) {
  auto holder = Holder({"runerror", "1"});
  ASSERT_EQ(holder->ReadLine(), "1");
  EXPECT_EQ(holder->Release(), 217);
  TablePtr t = Open();
  t->Go(1);
  EXPECT_TRUE(t->LockRecord());
  EXPECT_EQ(t->LockDepth, 1);
  t->ReleaseLock();
}

// Two processes append at once. With the OS/2 profile every try waits for the other appender,
// so both get all their records in. With the Windows profile the 1001 tries of one append may
// all fall while the other process holds the region; that process then ends with run-time
// error 5, and the file must still hold every record appended before, whole and in order.
TEST_F(TableLockTest, ConcurrentAppendsNeitherOverlapNorLoseRecords) {
  constexpr int kEach = 2000;
  for (const bool os2 : {true, false}) {
    SCOPED_TRACE(os2 ? "os2" : "windows");
    WriteTable();
    std::vector<int> exits;
    {
      const std::string profile = os2 ? "--os2" : "--windows";
      auto a = Holder({"appendmany", std::to_string(kEach), "AAAA", profile});
      auto b = Holder({"appendmany", std::to_string(kEach), "BBBB", profile});
      exits = {a->Release(), b->Release()};
    }
    for (int code : exits) {
      if (os2) {
        EXPECT_EQ(code, 0);
      } else {
        EXPECT_TRUE(code == 0 || code == 5) << code;
      }
    }
    std::map<std::string, int> last;  // per tag, the number of its last record
    const std::string f = File();
    ASSERT_GE(f.size(), 97u + 30u + 1);
    const int records = static_cast<int>((f.size() - 97) / 10);
    ASSERT_EQ(f.size(), 97u + 10u * records + 1);
    EXPECT_EQ(f.back(), '\x1A');
    EXPECT_EQ(f.find('\x1A'), f.size() - 1) << "one end mark, at the end";
    const uint32_t count = static_cast<uint8_t>(f[4]) | static_cast<uint8_t>(f[5]) << 8;
    EXPECT_EQ(count, static_cast<uint32_t>(records));
    for (int r = 3; r < records; ++r) {
      const std::string rec = f.substr(97 + 10 * r, 10);
      const std::string tag = rec.substr(1, 4);
      const int num = std::stoi(rec.substr(5));
      ASSERT_TRUE(tag == "AAAA" || tag == "BBBB") << "record " << r + 1 << ": " << rec;
      ASSERT_EQ(num, last[tag] + 1) << "record " << r + 1 << " of " << tag;
      last[tag] = num;
    }
    EXPECT_EQ(records, 3 + last["AAAA"] + last["BBBB"]);
    if (exits[0] == 0) {
      EXPECT_EQ(last["AAAA"], kEach);
    }
    if (exits[1] == 0) {
      EXPECT_EQ(last["BBBB"], kEach);
    }
  }
}

}  // namespace
}  // namespace velmora
