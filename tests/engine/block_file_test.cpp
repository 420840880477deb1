// TBlockFile: record positions and transfer counts, name binding and the read-only attribute,
// failures through Error, the lock probe and region locks within and between processes, and the
// registry of live objects with the release of every region at the end of the run.
#include "engine/block_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/profile.h"
#include "platform/runtime.h"
#include "tests/engine/lock_holder.h"
#include "tests/support/dbf_builder.h"
#include "tests/support/fault_env.h"

namespace velmora {
namespace {

using testing::Bytes;
using testing::EnvCall;
using testing::LockHolder;
using testing::LockResultElsewhere;

// Make gives a heap object that is bound to its name but not opened yet; the tests open it with
// OpenExisting, or leave it closed on purpose to provoke error 103.
class TestFile : public TBlockFile {
 public:
  static TestFile* Make(std::string_view name, uint8_t mode) {
    auto* f = new TestFile();
    f->Init(name, mode);
    return f;
  }
};

// Ends an object through Done alone, with no delete behind it, so a FilePtr must be the single
// owner and nothing else may call Done on the same object.
struct DoneDeleter {
  void operator()(TBlockFile* f) const { f->Done(); }
};
using FilePtr = std::unique_ptr<TestFile, DoneDeleter>;

// Every file call of a test runs through env_, which stands in front of the default environment
// and can count calls or make them fail. The FilePtrs are locals of the test bodies, so their
// files are closed before TearDown takes env_ away.
class BlockFileTest : public ::testing::Test {
 protected:
  void SetUp() override { SetEnv(&env_); }
  void TearDown() override {
    // env_ dies with the fixture, so the global pointer to it has to be cleared first. The profile
    // is reset here too, which covers a test that stops early after changing it.
    SetEnv(nullptr);
    SetProfileForTesting(nullptr);
  }
  // A file of Size bytes 0, 1, 2, ... in the test directory.
  std::string MakeFile(const std::string& name, size_t size) {
    Bytes b(size);
    // Each byte equals its offset (modulo 256), so a value read back tells which place in the file
    // it came from.
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i);
    testing::WriteFileBytes(dir_ / name, b);
    return dir_ / name;
  }
  FilePtr Open(const std::string& path, uint8_t mode, int32_t rec_size) {
    FilePtr f(TestFile::Make(path, mode));
    f->OpenExisting(rec_size);
    return f;
  }
  // The run-time error code that Op reports, or 0 when it reports none.
  static int32_t ErrorOf(const std::function<void()>& op) {
    // Run-time errors arrive as a thrown ProgramEnd. Other exception types pass through and fail
    // the test instead of being mistaken for a code.
    try {
      op();
    } catch (const ProgramEnd& e) {
      return e.code;
    }
    return 0;
  }

  testing::TempDir dir_;
  testing::FaultEnv env_{DefaultEnv()};  // counts the lock calls
};

TEST_F(BlockFileTest, PositionAdvancesByTheRequestedCountAndTransferredCountsWholeRecords) {
  // With 4-byte records the 10 bytes hold records 0 and 1 whole, and bytes 8 and 9 as a stray
  // rest.
  FilePtr f = Open(MakeFile("T.DAT", 10), omReadWrite | omDenyNone, 4);
  uint8_t buf[16] = {};
  f->ReadAt(0, buf, 2);
  EXPECT_EQ(f->Transferred, 2);
  EXPECT_EQ(f->Position, 2);
  EXPECT_EQ(buf[7], 7);
  // A record number of -1 means "from the current Position", here 2, so the read starts at byte 2
  // * 4 = 8 and buf[1] receives byte 9.
  f->ReadAt(-1, buf, 2);  // records 2 and 3: only 2 stray bytes remain
  EXPECT_EQ(f->Transferred, 0);
  EXPECT_EQ(f->TransferredBytes, 2);
  EXPECT_EQ(buf[1], 9);
  // Position moves by the 2 records asked for, from 2 to 4, although no whole record came.
  EXPECT_EQ(f->Position, 4);
  f->ReadAt(100, buf, 3);  // beyond the end is no failure
  EXPECT_EQ(f->Transferred, 0);
  EXPECT_EQ(f->Position, 103);
  EXPECT_EQ(f->Status, 0);

  const uint8_t rec[4] = {'a', 'b', 'c', 'd'};
  // Position is a plain field: setting it to 1 sends the next write at -1 to bytes 4 to 7.
  f->Position = 1;
  f->WriteAt(-1, rec, 1);
  EXPECT_EQ(f->Transferred, 1);
  EXPECT_EQ(f->Position, 2);
  EXPECT_EQ(f->SizeInRecs(), 2);  // 10 bytes: two whole records
  Bytes b = testing::ReadFileBytes(dir_ / "T.DAT");
  EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 8), "abcd");
}

// The last argument is the number of bytes at the end to overwrite: 96 - 1 = 95 is where the write
// starts, and 95 + 11 = 106 becomes both the new size and the new Position. This is how a new
// record replaces the old end mark and brings its own.
TEST_F(BlockFileTest, WriteAtEndOverwritesTheStrayBytesBehindTheLastRecord) {
  FilePtr f = Open(MakeFile("T.DBF", 96), omReadWrite | omDenyNone, 1);
  uint8_t rec[11];
  std::memset(rec, 'R', 10);
  rec[10] = 0x1A;
  f->WriteAtEnd(rec, 11, 1);
  EXPECT_EQ(f->Transferred, 11);
  EXPECT_EQ(f->Position, 106);
  Bytes b = testing::ReadFileBytes(dir_ / "T.DBF");
  ASSERT_EQ(b.size(), 106u);
  EXPECT_EQ(b[94], 94);
  EXPECT_EQ(b[95], 'R');
  EXPECT_EQ(b[105], 0x1A);
}

TEST_F(BlockFileTest, ReadOnlyAttributeOpensReadOnly) {
  struct Case {
    uint8_t mode;
    uint8_t expected_mode;
    bool shared;
  };
  const std::string path = MakeFile("RO.DBF", 8);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  // Losing write access changes both halves of the mode: read-write (2) becomes read-only (0), and
  // deny-none (0x40) becomes deny-write (0x20). A mode without sharing bits stays unshared.
  for (const Case& c : {Case{0x42, 0x20, true}, Case{0x02, 0x00, false}}) {
    SCOPED_TRACE(c.mode);
    FilePtr f = Open(path, c.mode, 1);
    EXPECT_TRUE(f->Exists);
    EXPECT_EQ(f->Mode, c.expected_mode);
    EXPECT_EQ(f->Shared, c.shared);
    uint8_t buf[8];
    f->ReadAt(0, buf, 8);
    EXPECT_EQ(f->Transferred, 8);
  }
  // The counterpart: a writable file keeps the mode it was asked for.
  FilePtr writable = Open(MakeFile("RW.DBF", 8), 0x42, 1);
  EXPECT_EQ(writable->Mode, 0x42);
}

TEST_F(BlockFileTest, LongNameIsCutInFileNameButTheFileOpensByItsWholeName) {
  const std::string name = std::string(100, 'N') + ".DAT";
  const std::string path = MakeFile(name, 4);
  FilePtr f = Open(path, 0x42, 1);
  // FileName keeps just the first 80 characters of the path, so it cannot serve to find this file
  // again; opening has to use the uncut name.
  EXPECT_EQ(f->FileName, path.substr(0, 80));
  EXPECT_TRUE(f->Exists);
  EXPECT_EQ(f->SizeInRecs(), 4);
  // An empty name is no error when bound; it merely leaves Exists false.
  FilePtr missing(TestFile::Make("", 0x42));
  EXPECT_FALSE(missing->Exists);
}

TEST_F(BlockFileTest, FailuresEndTheRunWithTheirCode) {
  // C.DAT is there on disk but never opened, which is why its operations report 103 (not open) and
  // not 2 (not found).
  FilePtr closed(TestFile::Make(MakeFile("C.DAT", 8), 0x02));
  uint8_t buf[8] = {};
  closed->Close();  // never opened: nothing happens
  FilePtr open = Open(MakeFile("O.DAT", 8), 0x02, 1);
  open->Position = 3;
  struct Case {
    const char* name;
    std::function<void()> op;
    int32_t code;
  };
  // The report names the operation in words, the file and the reason.
  const Case cases[] = {
      {"reading", [&] { closed->ReadAt(0, buf, 1); }, 103},
      {"writing", [&] { closed->WriteAt(0, buf, 1); }, 103},
      {"appending to", [&] { closed->WriteAtEnd(buf, 1, 0); }, 103},
      {"taking the size of", [&] { closed->SizeInRecs(); }, 103},
      {"cutting", [&] { closed->TruncateAt(0); }, 103},
      {"reading", [&] { open->ReadAt(-5, buf, 1); }, 131},  // a negative seek
      {"opening", [&] { FilePtr(TestFile::Make(dir_ / "NONE.DAT", 0x42))->OpenExisting(1); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.op();
      ADD_FAILURE() << "no error";
    } catch (const ProgramEnd& e) {
      EXPECT_EQ(e.code, c.code);
      // rfind with start 0 matches at the very beginning only, so this checks that the report
      // begins with the operation and the directory.
      EXPECT_EQ(e.place.rfind(std::string(c.name) + " " + dir_.path() + "/", 0), 0u) << e.place;
      const std::string reason = c.code == 2 ? ".DAT: file not found" : ".DAT: file not open";
      // For the negative seek just the code and the start of the report are fixed, not the wording
      // of its reason.
      if (c.code != 131) {
        EXPECT_TRUE(e.place.ends_with(reason)) << e.place;
      }
    }
  }
  EXPECT_EQ(closed->Status, 103);
  EXPECT_EQ(open->Position, 3);  // a failed positioning leaves Position alone
}

// Other openers may be using a shared file, so each of the three operations is refused with 5
// (access denied) and leaves size and FileName as they were.
TEST_F(BlockFileTest, SharedFileRefusesEraseRenameAndTruncate) {
  const std::string path = MakeFile("S.DAT", 8);
  FilePtr f = Open(path, 0x42, 1);
  ASSERT_TRUE(f->Shared);
  EXPECT_EQ(ErrorOf([&] { f->EraseFile(); }), 5);
  EXPECT_EQ(ErrorOf([&] { f->RenameFile(dir_ / "X.DAT"); }), 5);
  EXPECT_EQ(ErrorOf([&] { f->TruncateAt(2); }), 5);
  EXPECT_EQ(testing::ReadFileBytes(path).size(), 8u);
  EXPECT_EQ(f->FileName, path);
}

TEST_F(BlockFileTest, LockProbeWithoutRegionLocksClearsShared) {
  const std::string path = MakeFile("P.DAT", 8);
  {
    FilePtr f = Open(path, 0x42, 1);  // region locks work: the probe leaves nothing held
    EXPECT_TRUE(f->Shared);
    EXPECT_FALSE(f->Locked);
    EXPECT_EQ(f->Status, 0);
    // Opening in a shared mode costs exactly one lock call and one unlock call;
    // LockRegionHoldsOneRegionAtATime has to count from after this probe.
    EXPECT_EQ(env_.Calls(EnvCall::kLockRange), 1);
    EXPECT_EQ(env_.Calls(EnvCall::kUnlockRange), 1);
  }
  {
    LockHolder other(path, 0, 1);  // the probe meets another opener's lock: still shared
    ASSERT_EQ(other.result(), 0);
    FilePtr f = Open(path, 0x42, 1);
    EXPECT_TRUE(f->Shared);
    EXPECT_FALSE(f->Locked);
    EXPECT_EQ(f->Status, 0);
  }
  env_.FailNth(EnvCall::kLockRange, 1, 1, /*persist=*/true);  // no region locks
  FilePtr f = Open(path, 0x42, 1);
  EXPECT_FALSE(f->Shared);
  // Once Shared is cleared, LockRegion answers 1, as it does for a file opened without sharing
  // bits.
  EXPECT_EQ(f->LockRegion(0, 1), 1);
  EXPECT_EQ(f->Status, 1);
  // With Shared cleared the refusals of error 5 are gone too: the file can be cut, renamed and
  // erased.
  f->TruncateAt(4);
  EXPECT_EQ(testing::ReadFileBytes(path).size(), 4u);
  f->Close();
  f->RenameFile(dir_ / "Q.DAT");
  EXPECT_EQ(f->FileName, dir_ / "Q.DAT");
  // Erasing goes by the FileName that the rename has set, so Q.DAT disappears; the old path was
  // moved, not copied.
  f->EraseFile();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Q.DAT"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(BlockFileTest, LockRegionHoldsOneRegionAtATime) {
  const std::string path = MakeFile("L.DAT", 64);
  FilePtr plain = Open(path, 0x02, 1);
  // Mode 0x02 carries no sharing bits, so there is nobody to lock against and the call fails with
  // 1.
  EXPECT_EQ(plain->LockRegion(0, 8), 1);
  EXPECT_EQ(plain->Status, 1);
  EXPECT_FALSE(plain->Locked);

  FilePtr f = Open(path, 0x42, 1);
  EXPECT_EQ(f->Unlock(), 0);  // nothing held
  // Taken after Open, whose probe has already made a lock call of its own.
  int calls = env_.Calls(EnvCall::kLockRange);
  EXPECT_EQ(f->LockRegion(0, 8), 0);
  // Asking again for the region already held succeeds without reaching the system. A different
  // region gives 33 just as locally, hence the single call counted below.
  EXPECT_EQ(f->LockRegion(0, 8), 0);
  EXPECT_EQ(f->LockRegion(8, 4), 33);
  EXPECT_EQ(f->Status, 33);
  EXPECT_EQ(env_.Calls(EnvCall::kLockRange), calls + 1);
  EXPECT_TRUE(f->Locked);
  EXPECT_EQ(LockResultElsewhere(path, 0, 8), 33);
  // Bytes 8 to 11 are free for others, so the 33 that f got for them came from the rule of one
  // region per object and not from a conflict.
  EXPECT_EQ(LockResultElsewhere(path, 8, 4), 0);
  EXPECT_EQ(f->Unlock(), 0);
  EXPECT_FALSE(f->Locked);
  EXPECT_EQ(LockResultElsewhere(path, 0, 8), 0);

  EXPECT_EQ(f->LockAll(), 0);
  // LockAll spans the whole file, 64 records of one byte.
  EXPECT_EQ(f->LockLength, 64u);
  f->Close();  // closing gives the region back
  EXPECT_FALSE(f->Locked);
  EXPECT_EQ(LockResultElsewhere(path, 0, 64), 0);
}

TEST_F(BlockFileTest, ConflictingLockFailsAtOnceOnWindowsAndAfterASecondOnOs2) {
  const std::string path = MakeFile("W.DAT", 16);
  FilePtr f = Open(path, 0x42, 1);
  LockHolder other(path, 0, 8);
  ASSERT_EQ(other.result(), 0);
  struct Case {
    const Profile* profile;
    int min_ms, max_ms;
  };
  // The upper bounds are wide to allow for a slow machine; 900 instead of 1000 leaves room for
  // timer inaccuracy.
  for (const Case& c : {Case{&kWindowsProfile, 0, 500}, Case{&kOs2Profile, 900, 3000}}) {
    SCOPED_TRACE(c.profile->name);
    // The profile changes while f stays open, so the waiting time has to be looked up at each lock
    // call and not kept from the opening.
    SetProfileForTesting(c.profile);
    auto start = std::chrono::steady_clock::now();
    // Bytes 4 to 11 overlap the holder's 0 to 7 in 4 to 7. Both profiles end in the same 33; they
    // differ in the wait alone.
    EXPECT_EQ(f->LockRegion(4, 8), 33);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    EXPECT_GE(ms, c.min_ms);
    EXPECT_LE(ms, c.max_ms);
    EXPECT_FALSE(f->Locked);
  }
  other.Release();  // the holder's process has ended: its region is free
  EXPECT_EQ(f->LockRegion(4, 8), 0);
}

TEST_F(BlockFileTest, RegistryListsLiveObjectsAndReleaseAllLocksFreesTheirRegions) {
  // Counted relative to what is already registered, so objects alive outside this test do not
  // disturb it.
  const size_t before = OpenFiles().size();
  std::vector<FilePtr> files;
  for (int i = 0; i < 40; ++i) {
    files.push_back(Open(MakeFile("R" + std::to_string(i) + ".DAT", 4), 0x42, 1));
  }
  ASSERT_EQ(OpenFiles().size(), before + 40);
  for (auto& f : files) {
    EXPECT_NE(std::find(OpenFiles().begin(), OpenFiles().end(), f.get()), OpenFiles().end());
  }
  for (int i : {3, 35}) ASSERT_EQ(files[i]->LockRegion(1, 2), 0);
  // The files stay open and registered; just their regions go.
  ReleaseAllLocks();
  for (int i : {3, 35}) {
    EXPECT_FALSE(files[i]->Locked);
    EXPECT_EQ(LockResultElsewhere(dir_ / ("R" + std::to_string(i) + ".DAT"), 1, 2), 0);
  }
  // Kept only to compare addresses: after the erase below the object is gone and the pointer must
  // not be followed.
  TestFile* gone = files[7].get();
  files.erase(files.begin() + 7);
  EXPECT_EQ(std::find(OpenFiles().begin(), OpenFiles().end(), gone), OpenFiles().end());
  files.clear();
  EXPECT_EQ(OpenFiles().size(), before);
}

TEST_F(BlockFileTest, FatalRunErrorLeavesNoRegionLocked) {
  const std::string path = MakeFile("F.DAT", 8);
  FilePtr f = Open(path, 0x42, 1);
  ASSERT_EQ(f->LockRegion(0, 4), 0);
  // Starts from an empty list of exit procedures, so that the release seen below comes from
  // StartBlockFiles. Its second call checks that starting twice does no harm.
  ResetExitProcsForTesting();
  StartBlockFiles();
  StartBlockFiles();
  // The error comes from another object than the one holding the lock, since the end of the run
  // has to free the regions of all live objects.
  FilePtr closed(TestFile::Make(path, 0x42));
  EXPECT_THROW(closed->SizeInRecs(), ProgramEnd);  // run-time error 103 ends the run
  // f is still in scope here, so its region was freed by the end of the run and not by Done.
  EXPECT_FALSE(f->Locked);
  EXPECT_EQ(LockResultElsewhere(path, 0, 4), 0);
}

}  // namespace
}  // namespace velmora
