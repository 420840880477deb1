// Failures while changing a table on disk: short writes (a full disk) are reported with the
// disk-full code and leave the table and its memo file as they were, and afterwards the engine,
// python3-dbf and python3-dbfread read the same table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "engine/block_file.h"
#include "engine/dates.h"
#include "engine/dbf_table.h"
#include "engine/engine_state.h"
#include "engine/memo_file.h"
#include "platform/posix/errno_map.h"
#include "platform/runtime.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/table_readback.h"
#include "tests/support/dbf_builder.h"
#include "tests/support/env_wrapper.h"
#include "tests/support/fault_env.h"

namespace velmora {
namespace {

using testing::Bytes;
using testing::DbfBuilder;
using testing::DbtBuilder;
using testing::EnvCall;
using testing::FaultEnv;
using testing::g_reports;
using testing::Report;
using testing::TablePtr;

// A disk that holds Limit bytes of each file: a write that would make a file longer moves only
// the bytes up to the limit and reports no failure, as a full disk does.
class FullDiskEnv final : public testing::EnvWrapper {
 public:
  explicit FullDiskEnv(Env* base) : EnvWrapper(base) {}
  uint64_t limit = UINT64_MAX;
  int WriteAt(FileHandle h, uint64_t o, const void* b, uint32_t c, uint32_t* p) override {
    const uint64_t room = o >= limit ? 0 : limit - o;
    return EnvWrapper::WriteAt(h, o, b, static_cast<uint32_t>(std::min<uint64_t>(c, room)), p);
  }
};

class WriteFaultTest : public testing::RecordingEngineTest {
 protected:
  void TearDown() override {
    SetEnv(nullptr);
    RecordingEngineTest::TearDown();
  }

  std::string Path(const char* ext) const { return dir_ / (std::string("T") + ext); }

  // T: NAME C(8), QTY N(6,2), NOTE M(10); three records, each with a memo.
  void WriteTable(uint8_t version) {
    DbtBuilder dbt(version);
    DbfBuilder dbf(version);
    dbf.Field("NAME", 'C', 8).Field("QTY", 'N', 6, 2).Field("NOTE", 'M', 10);
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
      std::string text = std::string(names[i]) + " memo\r\n";
      for (int j = 0; j < 4 * i; ++j) text += std::string(50, 'x') + "\r\n";
      const int block = dbt.Add(text);
      dbf.Record({names[i], std::to_string(i + 1) + ".50", std::to_string(block)});
    }
    for (const char* ext : {".DBF", ".DBT"}) chmod(Path(ext).c_str(), 0644);
    testing::WriteFileBytes(Path(".DBF"), dbf.Build());
    testing::WriteFileBytes(Path(".DBT"), dbt.Build());
  }

  // The engine's view of T, after checking that both libraries read the same (dbfread alone for
  // 0x8B, which python3-dbf does not open).
  std::string AgreedView(uint8_t version) {
    SetEnv(nullptr);
    const std::string view = testing::EngineView(dir_ / "T");
    if (testing::HavePythonModule("dbfread")) {
      EXPECT_EQ(testing::LibView("dbfread", Path(".DBF"), Path(".DBT")), view) << "dbfread";
    }
    if (version == 0x83 && testing::HavePythonModule("dbf")) {
      EXPECT_EQ(testing::LibView("dbf", Path(".DBF")), view) << "dbf";
    }
    return view;
  }

  testing::TempDir dir_;
};

// Every write of an append, a record write and a header rewrite made short in turn: each is
// reported as 39 for its operation, and what the table says it holds is what is on disk.
TEST_F(WriteFaultTest, ShortTableWritesAreReportedAndLeaveTheTableConsistent) {
  struct Case {
    const char* name;
    std::function<void(TDbfTable&)> op;
    // The reports of the Nth write failing, the file checked while the table is still open.
    std::vector<std::vector<Report>> reports;
    std::vector<bool> file_unchanged;
    std::vector<int32_t> recs_after;  // NumRecs after the Nth write failed
    std::vector<uint32_t> keeps;      // bytes the short write moves
  };
  const std::vector<Case> cases = {
      {"append",
       [](TDbfTable& t) {
         t.BlankRecord();
         t.PutRaw(1, "new");
         t.AppendRecord();
       },
       // The record behind the old end, the end mark's byte, the header.
       {{{39, 1112}}, {{39, 1112}}, {{39, 1102}}},
       {true, true, false},
       {3, 3, 4},
       {0, 7}},
      {"write record",
       [](TDbfTable& t) {
         t.Go(2);
         t.PutRaw(1, "TWO");
         t.WriteRecord(2);
       },
       {{{39, 1102}}},
       {true},
       {3},
       {0}},
      {"header", [](TDbfTable& t) { t.WriteHeader(); }, {{{39, 1102}}}, {true}, {3}, {0}},
  };
  for (const Case& c : cases) {
    for (size_t n = 1; n <= c.reports.size() + 1; ++n) {
      for (uint32_t keep : c.keeps) {
        SCOPED_TRACE(std::string(c.name) + " write " + std::to_string(n) + " keeps " +
                     std::to_string(keep));
        WriteTable(0x83);
        const std::string before_view = AgreedView(0x83);
        const Bytes before = testing::ReadFileBytes(Path(".DBF"));
        FaultEnv fault(DefaultEnv());
        SetEnv(&fault);
        g_reports.clear();
        {
          TablePtr t(TDbfTable::Create(dir_ / "T"));
          t->Activate();
          const int32_t cur = t->CurRec;
          fault.ShortWriteNth(static_cast<int>(n), keep);
          c.op(*t);
          if (n > c.reports.size()) {
            EXPECT_FALSE(fault.Fired()) << "the operation makes no more writes";
            continue;
          }
          ASSERT_TRUE(fault.Fired());
          fault.Disarm();
          EXPECT_EQ(g_reports, c.reports[n - 1]);
          EXPECT_EQ(t->NumRecs, c.recs_after[n - 1]);
          if (c.file_unchanged[n - 1]) {
            EXPECT_EQ(testing::ReadFileBytes(Path(".DBF")), before);
          }
          if (c.recs_after[n - 1] == 3 && std::string(c.name) == "append") {
            EXPECT_EQ(t->CurRec, cur) << "no record was appended";
          }
        }
        // Closed (the header rewritten where it still had to be), the table reads back alike.
        const std::string after = AgreedView(0x83);
        if (c.recs_after[n - 1] == 3) {
          EXPECT_EQ(after, before_view);
        } else {
          EXPECT_EQ(after, "H\t4" + before_view.substr(3) + "R\tnew\t-\t\n");
        }
      }
    }
  }
}

// A memo save that finds the disk full at every byte count between the old and the new length
// of the memo file ends with run-time error 39; the record keeps its memo, no memo is damaged,
// and once there is room again the next save lands behind every byte in use.
TEST_F(WriteFaultTest, MemoSavesOnAFullDiskFailAndDamageNothing) {
  for (uint8_t version : {0x83, 0x8B}) {
    SCOPED_TRACE(version == 0x83 ? "0x83" : "0x8B");
    std::vector<std::string> lines(12, std::string(60, 'm'));
    WriteTable(version);
    const std::string before_view = AgreedView(version);
    const uint64_t old_size = testing::ReadFileBytes(Path(".DBT")).size();
    // The new memo takes two blocks at the end of the file.
    for (uint64_t limit = old_size; limit < old_size + 2 * 512; limit += 200) {
      SCOPED_TRACE(limit);
      WriteTable(version);
      FullDiskEnv disk(DefaultEnv());
      SetEnv(&disk);
      {
        TablePtr t(TDbfTable::Create(dir_ / "T"));
        t->Activate();
        t->Go(1);
        t->Memo->ClearLines();
        for (const std::string& line : lines) t->Memo->InsertLine(-1, line);
        disk.limit = limit;
        try {
          const int32_t block = t->Memo->SaveMemo(1);
          ADD_FAILURE() << "saved at " << block;
        } catch (const ProgramEnd& e) {
          EXPECT_EQ(e.code, 39);
        }
        disk.limit = UINT64_MAX;
        EXPECT_TRUE(g_reports.empty());
      }
      EXPECT_EQ(AgreedView(version), before_view);
      // With room again: record 2 gets a new memo, the others keep theirs.
      SetEnv(&disk);
      {
        TablePtr t(TDbfTable::Create(dir_ / "T"));
        t->Activate();
        t->Go(2);
        t->Memo->ClearLines();
        t->Memo->InsertLine(-1, "after");
        const int32_t block = t->Memo->SaveMemo(0);
        EXPECT_GE(static_cast<uint64_t>(block) * 512, old_size) << "behind every byte in use";
        t->PutRaw(3, std::to_string(block));
        t->WriteRecord(2);
      }
      std::string want = before_view;
      const size_t at = want.find("two memo");
      want.replace(at, want.find('\n', at) - at, "after");
      EXPECT_EQ(AgreedView(version), want);
    }
  }
}

// Writes the engine refuses or reports, and the platform detail behind two of them, on real
// files: what is on disk afterwards is what the engine says it holds.
TEST_F(WriteFaultTest, RefusedAndReportedWritesOnRealFiles) {
  struct Case {
    const char* name;
    std::function<void()> prepare;  // before the table is opened
    std::function<void(TDbfTable&)> op;
    std::vector<Report> reports;
    // The engine's view afterwards: the view before, changed by Edit.
    std::function<void(std::string&)> edit;
  };
  // Locks as a file system without region locks answers them (ENOLCK from the platform).
  FaultEnv no_locks(DefaultEnv());
  no_locks.FailNth(EnvCall::kLockRange, 1, RunErrorFromErrno(ENOLCK), /*persist=*/true);
  const auto replace = [](std::string& view, const std::string& from, const std::string& to) {
    const size_t at = view.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    view.replace(at, from.size(), to);
  };
  const std::vector<Case> cases = {
      {"delete before any record was read",
       nullptr,
       [](TDbfTable& t) { t.DeleteRecord(); },
       {{1002, 1202}},
       nullptr},
      {"a number that does not fit is stored as stars",
       nullptr,
       [](TDbfTable& t) {
         t.Go(2);
         EXPECT_FALSE(t.PutNumberByName("QTY", 1234.5));
         t.WriteCurrent();
       },
       {},
       [&](std::string& v) { replace(v, "two\t2.50", "two\t-"); }},
      {"a number that fits",
       nullptr,
       [](TDbfTable& t) {
         t.Go(2);
         EXPECT_TRUE(t.PutNumberByName("QTY", -99.99));
         t.WriteCurrent();
       },
       {},
       [&](std::string& v) { replace(v, "two\t2.50", "two\t-99.99"); }},
      {"a read-only table",
       [this] {
         chmod(Path(".DBF").c_str(), 0444);
         chmod(Path(".DBT").c_str(), 0444);
       },
       [](TDbfTable& t) {
         t.Go(1);
         t.PutRaw(1, "ONE");
         t.WriteCurrent();
       },
       {{5, 1102}},
       nullptr},
      {"a file system without region locks",
       [&] { SetEnv(&no_locks); },
       [&](TDbfTable& t) {
         EXPECT_FALSE(t.Shared);
         EXPECT_FALSE(t.Memo->Shared);
         t.Go(1);
         t.PutRaw(1, "ONE");
         t.WriteCurrent();
         t.Memo->ClearLines();
         t.Memo->InsertLine(-1, "unshared");
         t.PutRaw(3, std::to_string(t.Memo->SaveMemo(0)));
         t.PutRaw(1, "four");
         t.AppendRecord();
         EXPECT_EQ(no_locks.Calls(EnvCall::kLockRange), 2)
             << "the probes of the table and the memo file";
       },
       {},
       [&](std::string& v) {
         replace(v, "one\t", "ONE\t");
         v.replace(0, 3, "H\t4");
         v += "R\tfour\t1.50\tunshared\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTable(0x83);
    std::string want = AgreedView(0x83);
    const Bytes before = testing::ReadFileBytes(Path(".DBF"));
    g_reports.clear();
    if (c.prepare) c.prepare();
    {
      TablePtr t(TDbfTable::Create(dir_ / "T"));
      t->Activate();
      c.op(*t);
      EXPECT_EQ(g_reports, c.reports);
    }
    if (c.edit) {
      c.edit(want);
    } else {
      EXPECT_EQ(testing::ReadFileBytes(Path(".DBF")), before) << "nothing written";
    }
    EXPECT_EQ(AgreedView(0x83), want);
  }
}

}  // namespace
}  // namespace velmora
