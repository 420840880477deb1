// The in-memory and the fault-injecting Env and the test console that other tests build on.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/runtime.h"
#include "tests/support/fault_env.h"
#include "tests/support/mem_env.h"
#include "tests/support/test_console.h"

namespace velmora {
namespace {

using testing::EnvCall;
using testing::FaultEnv;
using testing::MemEnv;

TEST(MemEnv, FilesDirectoriesAndNamesWithoutCase) {
  MemEnv env;
  env.AddFile("/data/CUST.DBF", "abc");
  env.AddFile("/data/ro.sql", "old", faArchive | faReadOnly);
  env.AddDir("/data/SUB");
  // Found although the directory was added as /data; CurrentDir then gives the spelling it was
  // added with.
  ASSERT_EQ(env.ChangeDir("DATA"), 0);
  EXPECT_EQ(env.CurrentDir(), "/data");
  FileHandle h = 0;
  ASSERT_EQ(env.OpenFile("cust.dbf", omReadWrite, &h), 0);
  uint32_t put = 0, got = 0;
  // Writes past the end of the 3-byte file: offsets 3 and 4 are filled with zeros and the size
  // becomes 6. The explicit length 6 below keeps those zeros in the expected string.
  ASSERT_EQ(env.WriteAt(h, 5, "Z", 1, &put), 0);
  char buf[8];
  ASSERT_EQ(env.ReadAt(h, 0, buf, 8, &got), 0);
  EXPECT_EQ(std::string(buf, got), std::string("abc\0\0Z", 6));
  EXPECT_EQ(env.CloseFile(h), 0);
  EXPECT_EQ(env.CloseFile(h), reInvalidHandle);

  // A read-only file cannot be created anew. Once SetAttributes drops that bit, CreateFile
  // succeeds and empties it, so the old text is gone.
  EXPECT_EQ(env.CreateFile("RO.SQL", &h), reAccessDenied);
  ASSERT_EQ(env.SetAttributes("RO.SQL", faArchive), 0);
  ASSERT_EQ(env.CreateFile("RO.SQL", &h), 0);
  env.CloseFile(h);
  EXPECT_EQ(env.Contents("/DATA/ro.sql"), "");
  EXPECT_EQ(env.OpenFile("\\data\\nodir\\x", omRead, &h), rePathNotFound);
  EXPECT_EQ(env.OpenFile("missing", omRead, &h), reFileNotFound);

  std::vector<DirEntry> found;
  ASSERT_EQ(env.FindFiles("*.*", 55, &found), 0);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "CUST.DBF");
  EXPECT_EQ(found[1].name, "SUB");
  EXPECT_EQ(found[1].attr, faDirectory);
  ASSERT_EQ(env.FindFiles("\\DATA\\*.dbf", faArchive, &found), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 6u);
}

TEST(MemEnv, LocksConflictBetweenHandles) {
  MemEnv env;
  env.AddFile("/T.DBF", "x");
  FileHandle a = 0, b = 0;
  ASSERT_EQ(env.OpenFile("/T.DBF", omReadWrite | omDenyNone, &a), 0);
  ASSERT_EQ(env.OpenFile("/T.DBF", omReadWrite | omDenyNone, &b), 0);
  // Handle a now holds offsets 10 to 14. A lock at 14 overlaps and is refused, one at 15 is
  // granted.
  ASSERT_EQ(env.LockRange(a, 10, 5, 1000), 0);
  EXPECT_EQ(env.LockRange(b, 14, 1, 1000), reLockViolation);
  EXPECT_EQ(env.LockRange(b, 15, 1, 0), 0);
  // An unlock has to name the exact range of the lock; 10 to 13 is only part of it.
  EXPECT_EQ(env.UnlockRange(a, 10, 4), reLockViolation);
  // Closing drops the locks of a, so b can take 10 to 14 and then holds two locks.
  env.CloseFile(a);
  EXPECT_EQ(env.LockRange(b, 10, 5, 0), 0);
  EXPECT_EQ(env.LockCount(), 2);
}

TEST(FaultEnv, FailsOrShortensTheNthCallOfAKind) {
  MemEnv mem;
  FaultEnv env(&mem);
  FileHandle h = 0;
  ASSERT_EQ(env.CreateFile("/OUT", &h), 0);
  // Counts from here: the first write passes, the second fails, and the third passes because the
  // fault fires once.
  env.FailNth(EnvCall::kWriteAt, 2, reDiskWriteError);
  uint32_t put = 0;
  EXPECT_EQ(env.WriteAt(h, 0, "ab", 2, &put), 0);
  EXPECT_FALSE(env.Fired());
  EXPECT_EQ(env.WriteAt(h, 2, "cd", 2, &put), reDiskWriteError);
  EXPECT_TRUE(env.Fired());
  EXPECT_EQ(env.WriteAt(h, 2, "cd", 2, &put), 0);  // one shot

  // A short write returns 0 and shows only in the count: of efgh one byte is stored, which makes
  // abcd plus e.
  env.ShortWriteNth(1, 1);
  EXPECT_EQ(env.WriteAt(h, 4, "efgh", 4, &put), 0);
  EXPECT_EQ(put, 1u);
  EXPECT_EQ(mem.Contents("/OUT"), "abcde");

  env.FailNth(EnvCall::kReadAt, 1, reDiskReadError, /*persist=*/true);
  char buf[4];
  uint32_t got = 0;
  EXPECT_EQ(env.ReadAt(h, 0, buf, 4, &got), reDiskReadError);
  EXPECT_EQ(env.ReadAt(h, 0, buf, 4, &got), reDiskReadError);
  EXPECT_EQ(env.Calls(EnvCall::kReadAt), 2);
  env.Disarm();
  EXPECT_EQ(env.ReadAt(h, 0, buf, 4, &got), 0);

  env.FailNext(EnvCall::kReadAt, 2, reDiskReadError);
  EXPECT_EQ(env.ReadAt(h, 0, buf, 4, &got), reDiskReadError);
  EXPECT_EQ(env.ReadAt(h, 0, buf, 4, &got), reDiskReadError);
  EXPECT_EQ(env.ReadAt(h, 0, buf, 4, &got), 0);

  env.FailNth(EnvCall::kCloseFile, 1, reDiskWriteError);
  EXPECT_EQ(env.CloseFile(h), reDiskWriteError);
  EXPECT_EQ(mem.OpenHandleCount(), 0) << "a failed close still closes";
}

TEST(FaultEnv, HookRunsBeforeTheCallReachesTheWrappedEnv) {
  MemEnv mem;
  mem.AddFile("/T", "old");
  FaultEnv env(&mem);
  std::vector<EnvCall> seen;
  env.SetHook([&](EnvCall kind) {
    seen.push_back(kind);
    if (kind != EnvCall::kReadAt) return;
    FileHandle other = 0;  // another writer, just in time
    uint32_t put = 0;
    // Goes to mem and not to env, since a call on env would enter this hook again and add to seen.
    ASSERT_EQ(mem.OpenFile("/T", omReadWrite, &other), 0);
    mem.WriteAt(other, 0, "new", 3, &put);
    mem.CloseFile(other);
  });
  FileHandle h = 0;
  ASSERT_EQ(env.OpenFile("/T", omRead, &h), 0);
  char buf[3];
  uint32_t got = 0;
  ASSERT_EQ(env.ReadAt(h, 0, buf, 3, &got), 0);
  EXPECT_EQ(std::string(buf, got), "new");
  env.CloseFile(h);
  EXPECT_EQ(env.CurrentDir(), "/");  // calls without a kind pass the hook by
  EXPECT_EQ(seen,
            (std::vector<EnvCall>{EnvCall::kOpenFile, EnvCall::kReadAt, EnvCall::kCloseFile}));
}

TEST(TestConsole, CollectsPlainLinesColoursRowsAndKeys) {
  const Console* before = CurrentConsole();
  {
    testing::TestConsole con("x\x1b");
    EXPECT_EQ(CurrentConsole(), &con);
    con.SetColor(14);
    // Fills row 1 and skips row 2, so CUST.Sql lands in row 3; output leaves out the empty row,
    // transcript keeps it.
    con.Write("banner\r\n\r\n");
    con.SetColor(7);
    con.Write("CUST.Sql");
    con.SetColor(14);
    con.Write("!");
    // The row still being written is missing from output, while Text adds it as if it were
    // finished.
    EXPECT_EQ(con.output(), "banner\r\n");
    EXPECT_EQ(con.Text(), "banner\r\nCUST.Sql!\r\n");
    EXPECT_EQ(con.transcript(), "banner\r\n\r\nCUST.Sql!");
    ASSERT_EQ(con.writes().size(), 3u);
    EXPECT_EQ(con.writes()[0].color, 14);
    EXPECT_EQ(con.Written(14), "banner\r\n\r\n!");
    // Clearing from column 5 leaves CUST, and the two blanks written after it do not count, as
    // RowText drops trailing blanks.
    con.GotoXY(5, 3);
    con.ClearToEndOfRow();
    con.Write("  ");
    EXPECT_EQ(con.RowText(1), "banner");
    EXPECT_EQ(con.RowText(3), "CUST");
    EXPECT_EQ(con.RowText(9), "");
    EXPECT_TRUE(con.KeyPressed());
    EXPECT_EQ(con.ReadKey(), 'x');
    EXPECT_EQ(con.keys_left(), 1u);
    EXPECT_EQ(con.ReadKey(), 27);
    // Both keys are used up, so a further ReadKey gives 0 instead of waiting.
    EXPECT_TRUE(con.InputEnded());
    EXPECT_EQ(con.ReadKey(), 0);
  }
  EXPECT_EQ(CurrentConsole(), before) << "in force only while it lives";
}

}  // namespace
}  // namespace velmora
