// Files that change under a running conversion: a table another process appends to or
// truncates, a memo file shorter than its table claims, a table directory removed between two
// tables. The conversion never crashes, never writes a torn record, and ends either with
// "done!" or with its failure reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "tests/faults/in_memory_run.h"
#include "tests/support/dbf_builder.h"
#include "tests/support/fault_env.h"
#include "tests/support/mem_env.h"

namespace velmora::testing {
namespace {

constexpr int kRecords = 3000;
constexpr int kAppended = 700;

std::string Text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

DbfBuilder Table(int records) {
  DbfBuilder t;
  t.Field("NAME", 'C', 20).Field("NUM", 'N', 8);
  for (int i = 0; i < records; ++i) t.Record({"record " + std::to_string(i), std::to_string(i)});
  return t;
}

std::vector<std::string> InsertRows(const std::string& script) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    if (script.compare(start, 12, "insert into ") == 0) {
      rows.push_back(script.substr(start, end - start));
    }
    start = end + 1;
  }
  return rows;
}

enum class Change { kAppend, kTruncate, kCutHeader };

struct ChangeCase {
  const char* label;
  int at_read;  // the ReadAt call before which the file changes
  Change change;
  int keep;        // truncate: records kept
  bool half_more;  // half a record more (a write in progress)
};

class ChangingTable : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangingTable, ConvertsWholeRecordsOnly) {
  const ChangeCase& c = GetParam();
  const DbfBuilder table = Table(kRecords);
  const int rec_len = table.record_length();
  const int header = table.header_length();

  // Every row the table could give: the original records and the appended ones.
  MemEnv full;
  full.AddFile("/T.DBF", Text(Table(kRecords + kAppended).Build()));
  RunConversion(&full, {"T.DBF"});
  const std::vector<std::string> all = InsertRows(full.Contents("/T.Sql"));
  ASSERT_EQ(all.size(), static_cast<size_t>(kRecords + kAppended));

  MemEnv mem;
  mem.AddFile("/T.DBF", Text(table.Build()));
  int reads = 0;
  bool changed = false;
  FaultEnv env(&mem);
  env.SetHook([&](EnvCall kind) {
    if (kind != EnvCall::kReadAt || ++reads != c.at_read) return;
    changed = true;
    FileHandle h = 0;  // another writer, with a handle of its own
    ASSERT_EQ(mem.OpenFile("/T.DBF", 2, &h), 0);
    uint32_t put = 0;
    if (c.change == Change::kCutHeader) {
      ASSERT_EQ(mem.Truncate(h, header / 2), 0);
    } else if (c.change == Change::kTruncate) {
      uint64_t size = header + static_cast<uint64_t>(c.keep) * rec_len;
      if (c.half_more) size += rec_len / 2;
      ASSERT_EQ(mem.Truncate(h, size), 0);
    } else {
      const Bytes grown = Table(kRecords + kAppended).Build();
      std::string tail(grown.begin() + header + kRecords * rec_len, grown.end() - 1);
      if (c.half_more)
        tail += std::string(grown.begin() + header, grown.begin() + header + rec_len / 2);
      ASSERT_EQ(mem.WriteAt(h, header + static_cast<uint64_t>(kRecords) * rec_len, tail.data(),
                            static_cast<uint32_t>(tail.size()), &put),
                0);
    }
    mem.CloseFile(h);
  });
  const InMemoryRun run = RunConversion(&env, {"T.DBF"});
  ASSERT_TRUE(changed) << "the table was read fewer than " << c.at_read << " times";
  SCOPED_TRACE(run.console);

  const std::vector<std::string> rows = InsertRows(mem.Contents("/T.Sql"));
  ASSERT_LE(rows.size(), all.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i], all[i]) << "row " << i;
  }
  const bool done = ProgressLine(run.console, "T.Sql").find("done!") != std::string::npos;
  EXPECT_TRUE(done || run.run_error || ReportedFailed(run.console, "T"));
  if (c.change == Change::kAppend) {
    EXPECT_TRUE(done);
    EXPECT_GE(rows.size(), static_cast<size_t>(kRecords));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ChangingTable,
    ::testing::Values(ChangeCase{"append at start", 1, Change::kAppend, 0, false},
                      ChangeCase{"append later", 4, Change::kAppend, 0, false},
                      ChangeCase{"append, half a record", 4, Change::kAppend, 0, true},
                      ChangeCase{"truncate at start", 1, Change::kTruncate, 100, false},
                      ChangeCase{"truncate later", 4, Change::kTruncate, 100, true},
                      ChangeCase{"truncate to nothing", 4, Change::kTruncate, 0, false},
                      ChangeCase{"cut into the header", 3, Change::kCutHeader, 0, false}));

// A memo file that ends before the blocks its table points to: the rows are all written with
// what the memo file holds, and the run ends with "done!".
TEST(ShortMemo, WritesWhatIsThere) {
  for (const uint8_t version : {uint8_t{0x83}, uint8_t{0x8B}}) {
    SCOPED_TRACE(static_cast<int>(version));
    DbtBuilder memo(version);
    const int first = memo.Add("first memo");
    const int cut = memo.Add(std::string(700, 'm'));  // its second block is cut away
    Bytes dbt = memo.Build();
    dbt.resize(512 * static_cast<size_t>(cut) + 600);
    DbfBuilder t(version);
    t.Field("NAME", 'C', 10).Field("NOTES", 'M', 10);
    t.Record({"one", std::to_string(first)}).Record({"two", std::to_string(cut)});
    t.Record({"three", "40"}).Record({"four", "2147483647"}).Record({"five", "-1"});
    MemEnv mem;
    mem.AddFile("/T.DBF", Text(t.Build()));
    mem.AddFile("/T.DBT", Text(dbt));
    const InMemoryRun run = RunConversion(&mem, {"T.DBF"});
    EXPECT_FALSE(run.run_error) << run.console;
    EXPECT_NE(ProgressLine(run.console, "T.Sql").find("done!"), std::string::npos) << run.console;
    const std::vector<std::string> rows = InsertRows(mem.Contents("/T.Sql"));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_NE(rows[0].find("'first memo'"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("'two','mmmm"), std::string::npos) << rows[1];
  }
}

// The table directory of a wildcard file spec vanishes after its first table: the second table is
// reported as failed with its directory, and the run ends normally.
TEST(RemovedDirectory, ReportsTheNextTable) {
  TempDir dir;
  std::filesystem::create_directory(dir / "SUB");
  WriteFileBytes(dir / "SUB/A.DBF", Table(3).Build());
  WriteFileBytes(dir / "SUB/B.DBF", Table(3).Build());
  WriteFileBytes(dir / "OTHER.Sql", {'k', 'e', 'e', 'p'});
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  bool removed = false;
  FaultEnv env(DefaultEnv());
  env.SetHook([&](EnvCall kind) {
    if (kind == EnvCall::kChangeDir && !removed && std::filesystem::exists(dir / "SUB/A.Sql")) {
      removed = true;
      std::filesystem::remove_all(dir / "SUB");
    }
  });
  const InMemoryRun run = RunConversion(&env, {"SUB/*.DBF"});
  ASSERT_EQ(chdir(old), 0);
  EXPECT_TRUE(removed);
  EXPECT_FALSE(run.run_error || run.halted) << run.console;
  EXPECT_NE(ProgressLine(run.console, "A.Sql").find("done!"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("Directory: " + std::filesystem::canonical(dir.path()).string() +
                             "/SUB\r\n"),
            std::string::npos)
      << run.console;
  EXPECT_TRUE(ReportedFailed(run.console, "B")) << run.console;
  EXPECT_EQ(ReadFileText(dir / "OTHER.Sql"), "keep");
}

}  // namespace
}  // namespace velmora::testing
