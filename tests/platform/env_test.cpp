// The POSIX Env: files at offsets, errors, directory search, names resolved without regard to
// case, attributes and paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cmdline.h"
#include "platform/posix/errno_map.h"
#include "platform/posix/posix_env.h"
#include "platform/posix/run_mark.h"
#include "platform/runtime.h"
#include "platform/wildcard.h"
#include "tests/support/dbf_builder.h"

namespace velmora {
namespace {

using testing::TempDir;

// Sets files up without the Env under test, so a fault in its name handling cannot hide in the
// preparation. Without bytes the file is empty.
void Touch(const std::string& path, const std::string& bytes = "") {
  testing::WriteFileBytes(path, testing::Bytes(bytes.begin(), bytes.end()));
}

// Every test gets its own Env and a fresh directory, so names made by one test cannot match in
// another.
class EnvTest : public ::testing::Test {
 protected:
  PosixEnv env_;
  TempDir dir_;
};

TEST_F(EnvTest, FileLifecycleAtOffsets) {
  FileHandle h = 0;
  ASSERT_EQ(env_.CreateFile(dir_ / "T.DAT", &h), 0);
  // Handles are above 0 because 0 stands for no open file, as the failed open at the end of this
  // test shows.
  EXPECT_GT(h, 0);
  uint32_t put = 0, got = 0;
  ASSERT_EQ(env_.WriteAt(h, 0, "0123456789", 10, &put), 0);
  EXPECT_EQ(put, 10u);
  // Overlaps the last two bytes and extends the file by two: offset 8 plus 4 bytes gives size 12
  // and the text "01234567ABCD".
  ASSERT_EQ(env_.WriteAt(h, 8, "ABCD", 4, &put), 0);
  uint64_t size = 0;
  ASSERT_EQ(env_.FileSize(h, &size), 0);
  EXPECT_EQ(size, 12u);
  char buf[16] = {};
  ASSERT_EQ(env_.ReadAt(h, 6, buf, 16, &got), 0);  // short at the end: no failure
  EXPECT_EQ(std::string(buf, got), "67ABCD");
  // A read wholly past the end also returns 0, so a caller has to look at the count to notice the
  // end of the file.
  ASSERT_EQ(env_.ReadAt(h, 100, buf, 4, &got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(env_.Truncate(h, 3), 0);
  ASSERT_EQ(env_.Sync(h), 0);
  ASSERT_EQ(env_.FileSize(h, &size), 0);
  EXPECT_EQ(size, 3u);
  ASSERT_EQ(env_.CloseFile(h), 0);
  EXPECT_EQ(env_.CloseFile(h), reInvalidHandle);

  // The file was created as "T.DAT", so the old name given to RenameFile is resolved without
  // regard to case too. Its contents are the three bytes that Truncate left.
  ASSERT_EQ(env_.RenameFile(dir_ / "t.dat", dir_ / "U.DAT"), 0);
  EXPECT_EQ(testing::ReadFileText(dir_ / "U.DAT"), "012");
  ASSERT_EQ(env_.OpenFile(dir_ / "U.DAT", omRead | omDenyNone, &h), 0);
  EXPECT_EQ(env_.WriteAt(h, 0, "x", 1, &put), reAccessDenied);  // open for reading only
  env_.CloseFile(h);
  ASSERT_EQ(env_.DeleteFile(dir_ / "U.DAT"), 0);
  EXPECT_EQ(env_.OpenFile(dir_ / "U.DAT", omRead, &h), reFileNotFound);
  // h still held the number of the handle just closed, so the failed open itself has to set it to
  // 0.
  EXPECT_EQ(h, 0);
}

TEST_F(EnvTest, FailuresCarryRunErrorNumbers) {
  FileHandle h = 0;
  Touch(dir_ / "F");
  mkdir((dir_ / "D").c_str(), 0777);
  // A missing last component is "file not found", while a missing directory, or a plain file used
  // as one, is "path not found". A directory opened as a file exists but is denied.
  struct Case {
    std::string name;
    int open_result;
  } cases[] = {{dir_ / "MISSING", reFileNotFound},
               {dir_ / "NODIR/X", rePathNotFound},
               {dir_ / "F/X", rePathNotFound},
               {dir_ / "D", reAccessDenied}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(env_.OpenFile(c.name, omReadWrite, &h), c.open_result);
  }
  // The file exists, so only the mode can be the reason for this failure.
  EXPECT_EQ(env_.OpenFile(dir_ / "F", 3, &h), reInvalidAccess);
  EXPECT_EQ(env_.CreateFile(dir_ / "NODIR/X", &h), rePathNotFound);
  EXPECT_EQ(env_.DeleteFile(dir_ / "MISSING"), reFileNotFound);
  EXPECT_EQ(env_.ChangeDir(dir_ / "NODIR"), rePathNotFound);
  EXPECT_EQ(env_.DeleteFile(dir_ / "D"), reAccessDenied);
  EXPECT_EQ(env_.ErrorMessage(reFileNotFound), "File not found");
  // Codes above kErrnoBase carry an errno without a number of its own; the message is then the
  // system's text for the errno that remains after taking off the base.
  EXPECT_EQ(env_.ErrorMessage(kErrnoBase + ENOTSOCK), std::string(strerror(ENOTSOCK)));
}

TEST(ErrnoMap, OneTableForEveryErrno) {
  // The kind of access matters for EIO, which becomes 100 on a read and 101 on a write. Two errnos
  // may share a number, as EACCES and EPERM do, and ENOTSOCK shows the fallback of base plus
  // errno.
  struct Case {
    int err;
    IoKind kind;
    int code;
  } cases[] = {{ENOENT, IoKind::kOther, 2},  {ENOTDIR, IoKind::kOther, 3},
               {EMFILE, IoKind::kOther, 4},  {EACCES, IoKind::kOther, 5},
               {EPERM, IoKind::kOther, 5},   {EROFS, IoKind::kOther, 19},
               {EBADF, IoKind::kOther, 6},   {ENOLCK, IoKind::kOther, 1},
               {ENOSPC, IoKind::kWrite, 39}, {EEXIST, IoKind::kOther, 80},
               {EINVAL, IoKind::kOther, 87}, {EIO, IoKind::kRead, 100},
               {EIO, IoKind::kWrite, 101},   {ENOTSOCK, IoKind::kOther, kErrnoBase + ENOTSOCK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(RunErrorFromErrno(c.err, c.kind), c.code);
  }
}

TEST_F(EnvTest, DirectorySearchWithWildcardsAndAttributes) {
  Touch(dir_ / "CUST.DBF", "12345");
  Touch(dir_ / "orders.dbf");
  Touch(dir_ / "Notes.TXT");
  Touch(dir_ / ".hidden.dbf");
  Touch(dir_ / "RO.DBF");
  // Taking away the write permission is what makes the entry show up as faReadOnly below.
  chmod((dir_ / "RO.DBF").c_str(), 0444);
  mkdir((dir_ / "SUB.DBF").c_str(), 0777);
  // The link matches "*.dbf" but stands in none of the expected lists: an entry whose target does
  // not exist is left out.
  symlink("nowhere", (dir_ / "DANGLING.DBF").c_str());

  // The mask limits what may be found besides plain files: 55 lets the dot file, the read-only
  // file and the directory through, faArchive alone drops all three. The names are compared in
  // order, and the search has to return them sorted by byte value, so "SUB.DBF" comes before
  // "orders.dbf".
  struct Case {
    std::string pattern;
    uint8_t mask;
    std::vector<std::string> names;
  } cases[] = {
      {"*.dbf", 55, {".hidden.dbf", "CUST.DBF", "RO.DBF", "SUB.DBF", "orders.dbf"}},
      {"*.DBF", faArchive | faReadOnly, {"CUST.DBF", "RO.DBF", "orders.dbf"}},
      {"*.dbf", faArchive, {"CUST.DBF", "orders.dbf"}},
      {"?UST.*", 55, {"CUST.DBF"}},
      {"*.*", faArchive, {"CUST.DBF", "Notes.TXT", "orders.dbf"}},
      {"NOTHING.DBF", 55, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " mask " + std::to_string(c.mask));
    std::vector<DirEntry> found;
    ASSERT_EQ(env_.FindFiles(dir_ / c.pattern, c.mask, &found), 0);
    std::vector<std::string> names;
    for (const DirEntry& e : found) names.push_back(e.name);
    EXPECT_EQ(names, c.names);
  }
  std::vector<DirEntry> found;
  ASSERT_EQ(env_.FindFiles(dir_ / "*.dbf", 55, &found), 0);
  // Runs parallel to the sorted names of the first case. The leading dot makes ".hidden.dbf"
  // hidden, and "SUB.DBF" is a directory without the archive bit.
  uint8_t expected[] = {faArchive | faHidden, faArchive, faArchive | faReadOnly, faDirectory,
                        faArchive};
  for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].attr, expected[i]) << i;
  EXPECT_EQ(found[1].size, 5u);
  // A missing directory is an error, whereas a pattern that matches nothing, such as NOTHING.DBF
  // above, succeeds with an empty list. The failed search must also clear the five entries left
  // from the search before.
  EXPECT_EQ(env_.FindFiles(dir_ / "NODIR/*.dbf", 55, &found), rePathNotFound);
  EXPECT_TRUE(found.empty());

  DirEntry entry;
  // The entry reports the name as spelled on disk, not as asked for.
  ASSERT_EQ(env_.FindEntry(dir_ / "cust.dbf", 0x27, &entry), 0);
  EXPECT_EQ(entry.name, "CUST.DBF");
  // 0x27 is 55 (0x37) without the bit 0x10, so the directory that 55 let through now counts as not
  // found.
  EXPECT_EQ(env_.FindEntry(dir_ / "SUB.DBF", 0x27, &entry), reFileNotFound);
  EXPECT_EQ(env_.FindEntry(dir_ / "NODIR/X", 0x27, &entry), rePathNotFound);
}

TEST_F(EnvTest, SetAttributesKeepsOnlyReadOnly) {
  Touch(dir_ / "OUT.Sql");
  DirEntry entry;
  // faHidden is accepted without an error but does not stick: the entry read back has only
  // faArchive and faReadOnly.
  ASSERT_EQ(env_.SetAttributes(dir_ / "out.sql", faReadOnly | faHidden), 0);
  ASSERT_EQ(env_.FindEntry(dir_ / "OUT.Sql", faAnyFile, &entry), 0);
  EXPECT_EQ(entry.attr, faArchive | faReadOnly);
  // A mask without faReadOnly makes the file writable again, so the call sets the state rather
  // than adding to it.
  ASSERT_EQ(env_.SetAttributes(dir_ / "OUT.Sql", faArchive), 0);
  ASSERT_EQ(env_.FindEntry(dir_ / "OUT.Sql", faAnyFile, &entry), 0);
  EXPECT_EQ(entry.attr, faArchive);
  EXPECT_EQ(env_.SetAttributes(dir_ / "NONE", faArchive), reFileNotFound);
}

// A name that exists as written is taken; else each component resolves to the entry that matches
// without regard to case and agrees with it in the most leading characters. "\" and ":" are
// part of a name.
TEST_F(EnvTest, NamesResolveExactFirstThenWithoutRegardToCase) {
  // The names below differ only in case, so the test needs a file system that keeps such names
  // apart.
  mkdir((dir_ / "data").c_str(), 0777);
  mkdir((dir_ / "Data").c_str(), 0777);
  mkdir((dir_ / "data/Sub").c_str(), 0777);
  Touch(dir_ / "data/Sub/cust.dbf", "abc");
  Touch(dir_ / "data/b.txt", "lower");
  Touch(dir_ / "data/B.TXT", "upper");
  Touch(dir_ / "data/cust.dbf", "cust");
  Touch(dir_ / "data/CUST.DBF", "CUST");
  Touch(dir_ / "Data/x.txt", "Data");
  Touch(dir_ / "data/M\\N.DBF", "backslash");
  Touch(dir_ / "data/A:B.DBF", "colon");
  // Leading characters decide, not the total number that agree: "cust.DBF" shares five with
  // "cust.dbf" and none with "CUST.DBF", so the lower-case file wins although the other has the
  // very same extension.
  struct Case {
    std::string name;
    std::string contents;
  } cases[] = {
      {dir_ / "data/SUB/CUST.DBF", "abc"},   {dir_ / "data/b.Txt", "lower"},  // agrees in "b."
      {dir_ / "data/B.txt", "upper"},                                         // agrees in "B."
      {dir_ / "data/cust.DBF", "cust"},  // the engine's extension on a table name
      {dir_ / "data/CUST.dbf", "CUST"},  // a typed name with the search's extension
      {dir_ / "data/cust.dbf", "cust"},  // as written wins
      {dir_ / "Data/X.TXT", "Data"},     // the directory as written
      {dir_ / "data/m\\n.dbf", "backslash"}, {dir_ / "data/a:b.dbf", "colon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileHandle h = 0;
    ASSERT_EQ(env_.OpenFile(c.name, omRead, &h), 0);
    char buf[16];
    uint32_t got = 0;
    env_.ReadAt(h, 0, buf, sizeof buf, &got);
    // Each file holds different bytes, so the contents tell which one the name resolved to.
    EXPECT_EQ(std::string(buf, got), c.contents);
    env_.CloseFile(h);
  }
  // A name without wildcards finds the one file it resolves to; a wildcard finds all.
  std::vector<DirEntry> found;
  ASSERT_EQ(env_.FindFiles(dir_ / "data/CUST.dbf", faArchive, &found), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "CUST.DBF");
  ASSERT_EQ(env_.FindFiles(dir_ / "data/cust.dbf", faArchive, &found), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "cust.dbf");
  ASSERT_EQ(env_.FindFiles(dir_ / "data/c*.dbf", faArchive, &found), 0);
  EXPECT_EQ(found.size(), 2u);

  FileHandle h = 0;
  // The existing directory resolves from "SUB" to "Sub"; only the last component is new and is
  // taken as typed.
  ASSERT_EQ(env_.CreateFile(dir_ / "data/SUB/NEW.Sql", &h), 0);  // new name keeps its case
  env_.CloseFile(h);
  EXPECT_EQ(access((dir_ / "data/Sub/NEW.Sql").c_str(), F_OK), 0);

  // Kept so that the test can go back at the end, before dir_ removes the directory it changes
  // into.
  std::string start = env_.CurrentDir();
  ASSERT_EQ(env_.ChangeDir(dir_ / "data/SUB"), 0);
  EXPECT_EQ(env_.CurrentDir(), dir_ / "data/Sub");
  EXPECT_EQ(env_.FullPath("../X.DBF"), dir_ / "data/X.DBF");
  // The backslash is no separator here, so "..\X.DBF" is one odd file name and nothing is taken
  // away.
  EXPECT_EQ(env_.FullPath("..\\X.DBF"), dir_ / "data/Sub/..\\X.DBF");
  // "." and the doubled slash vanish and "b/.." cancels out. The directory "a" does not exist, so
  // the path is worked out from the text alone.
  EXPECT_EQ(env_.FullPath("./a//b/../C.dbf"), dir_ / "data/Sub/a/C.dbf");
  // Going up from the root stays at the root.
  EXPECT_EQ(env_.FullPath("/../x"), "/x");
  ASSERT_EQ(env_.ChangeDir(start), 0);
}

// The directory lock keeps another process out until it is let go: what the holder does before
// letting go comes before what the other does once it has the lock.
TEST_F(EnvTest, DirectoryLockKeepsOtherProcessesWaiting) {
  const std::string order = dir_ / "order";
  // Both processes write through this. O_APPEND puts each line at the current end, so the order of
  // lines is the order in time.
  auto note = [&](const char* line) {
    const int fd = open(order.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const ssize_t n = write(fd, line, std::strlen(line));
    close(fd);
    return n > 0;
  };
  // Tells the parent that the child holds the lock; without it the parent might get there first
  // and the order would prove nothing.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    PosixEnv env;
    int token = 0;
    if (env.LockDirectory(dir_.path(), &token) != 0 || write(ready[1], "x", 1) != 1) _exit(1);
    // Gives the parent time to reach its own LockDirectory call. A lock that did not exclude would
    // let the parent write its line during this pause.
    usleep(200 * 1000);
    note("holder lets go\n");
    env.UnlockDirectory(token);
    // _exit skips the destructors, so the child does not remove the directory that the parent
    // still uses.
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  int token = 0;
  ASSERT_EQ(env_.LockDirectory(dir_.path(), &token), 0);
  note("other has it\n");
  env_.UnlockDirectory(token);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testing::ReadFileText(order), "holder lets go\nother has it\n");
  close(ready[0]);
  close(ready[1]);
}

// Each run of blanks, tabs and line breaks becomes one blank, and runs at either end disappear, so
// a message of breaks alone becomes empty.
TEST(FoldMessage, RunsOfBlanksAndBreaks) {
  const std::pair<const char*, const char*> cases[] = {
      {"Access  is\r\ndenied.\r\n", "Access is denied."},
      {" \tx \n\n y ", "x y"},
      {"", ""},
      {"\r\n", ""},
  };
  for (const auto& [message, line] : cases) EXPECT_EQ(FoldMessage(message), line) << message;
}

// A later run removes, for the file it writes, exactly the temporaries that ended runs of this
// machine left: not those of a process that still runs, of another machine (same process id,
// other digits), of another file, or names that only look like a temporary's.
TEST_F(EnvTest, EndedRunsTemporariesGoOthersStay) {
  if (access("/proc/sys/kernel/random/boot_id", R_OK) != 0) GTEST_SKIP() << "no boot id";
  int marks[2];
  ASSERT_EQ(pipe(marks), 0);
  // A child that only reports its mark supplies one whose process has surely ended.
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string mark = RunMark();
    _exit(write(marks[1], mark.data(), mark.size()) == static_cast<ssize_t>(mark.size()) ? 0 : 1);
  }
  // Reaping matters as well as waiting: until then the ended child keeps its process id as a
  // zombie and could pass for running.
  waitpid(pid, nullptr, 0);
  char buf[64] = {};
  ASSERT_GT(read(marks[0], buf, sizeof buf - 1), 0);
  close(marks[0]);
  close(marks[1]);
  const std::string ended = buf;  // the mark of a process that has ended
  const std::string running = RunMark();
  std::string other_machine = ended;
  // Changes one digit whatever it was: '7' becomes '0', and '0' becomes '1'.
  other_machine[0] = other_machine[0] == '0' ? '1' : '0';
  // 254 characters, just under the usual limit of 255 for a file name, so no room is left for the
  // temporary's suffix.
  const std::string long_name = std::string(250, 'L') + ".Sql";
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {TemporaryName("T.Sql", ended, 1), true},
      {TemporaryName("T.Sql", ended, 12), true},
      {TemporaryName(long_name, ended, 3), true},  // the table's name cut to fit
      {TemporaryName("T.Sql", running, 1), false},
      {TemporaryName("T.Sql", other_machine, 1), false},
      {TemporaryName("XT.Sql", ended, 1), false},
      {TemporaryName("T.Dmp", ended, 1), false},
      {TemporaryName("T.Sql", ended, 1) + "0x", false},
      {"T.Sql.~" + ended + "-01", false},
      {"T.Sql.~" + ended, false},
  };
  // All files exist before the first removal, so the near misses lie beside the real temporaries
  // when the directory is searched.
  for (const Case& c : cases) Touch(dir_ / c.name);
  env_.RemoveEndedTemporaries(dir_ / "T.Sql");
  env_.RemoveEndedTemporaries(dir_ / long_name);
  for (const Case& c : cases) {
    EXPECT_EQ(access((dir_ / c.name).c_str(), F_OK) != 0, c.removed) << c.name;
  }
}

TEST(Wildcard, DosMatching) {
  // As in DOS, "*.*" also takes a name without a dot. A star may stand for nothing, a question
  // mark needs one character. In the last case the stars can take "X" and "Yb".
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {{"*.dbf", "CUST.DBF", true},
               {"*.dbf", "CUST.DBT", false},
               {"*.*", "README", true},
               {"C?ST.*", "cust", true},
               {"c*t.dbf", "CUST.DBF", true},
               {"*", "", true},
               {"?", "", false},
               {"a*b*c", "aXbYbc", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match);
  }
}

TEST(Cmdline, PathsAreNoOptions) {
  EXPECT_TRUE(IsDirSeparator('/'));
  EXPECT_FALSE(IsDirSeparator('\\'));  // a typed one is made "/" by TypedPath
  EXPECT_FALSE(IsDirSeparator(':'));
  EXPECT_FALSE(IsDirSeparator('.'));
  EXPECT_EQ(TypedPath("..\\OLD\\A:B.DBF"), "../OLD/A:B.DBF");
  // Options begin with "/" just as absolute paths do. "/tmp" and "/noid" have the same form, so
  // the form alone cannot decide.
  EXPECT_TRUE(ArgumentIsPath("/data/old/*.dbf"));
  EXPECT_TRUE(ArgumentIsPath("/tmp"));
  EXPECT_FALSE(ArgumentIsPath("/noid"));
  EXPECT_FALSE(ArgumentIsPath("/?"));
  EXPECT_FALSE(ArgumentIsPath("x.dbf"));
  EXPECT_TRUE(EveryArgumentIsASpec());
}

TEST(EnvClock, TodayIsAPlausibleLocalDate) {
  PosixEnv env;
  int y, m, d, w;
  env.Today(&y, &m, &d, &w);
  // The date comes from the machine's clock, so only ranges can be checked; a clock set before
  // 2024 fails the test.
  EXPECT_GE(y, 2024);
  EXPECT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= 31 && w >= 0 && w <= 6);
  EXPECT_GT(env.LargestFreeBlock(), 0u);
}

}  // namespace
}  // namespace velmora
