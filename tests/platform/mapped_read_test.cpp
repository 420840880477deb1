// Reads of the POSIX Env through the mapped window: the same bytes as positioned reads, changes
// by another descriptor seen at once, and a file cut under the mapping read short, not crashed.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/posix/mapped_reader.h"
#include "platform/posix/posix_env.h"
#include "tests/support/dbf_builder.h"

namespace velmora {
namespace {

using testing::TempDir;

class MappedReadTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = dir_ / "DATA.BIN"; }

  // A file of Size bytes whose byte at offset i is (i * 7 + i / 4096) mod 256.
  void MakeFile(size_t size) {
    testing::Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    testing::WriteFileBytes(path_, bytes);
    ASSERT_EQ(env_.OpenFile(path_, omRead, &handle_), 0);
  }

  std::string Read(uint64_t offset, uint32_t count) {
    std::string buf(count, '\0');
    uint32_t got = 0;
    EXPECT_EQ(env_.ReadAt(handle_, offset, buf.data(), count, &got), 0);
    buf.resize(got);
    return buf;
  }

  std::string Expected(uint64_t offset, uint32_t count) {
    std::string buf(count, '\0');
    const int fd = open(path_.c_str(), O_RDONLY);
    const ssize_t n = pread(fd, buf.data(), count, static_cast<off_t>(offset));
    close(fd);
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
  }

  void TearDown() override {
    if (handle_ != 0) env_.CloseFile(handle_);
  }

  PosixEnv env_;
  TempDir dir_;
  std::string path_;
  FileHandle handle_ = 0;
};

TEST_F(MappedReadTest, GivesTheBytesOfPositionedReads) {
  const uint64_t window = MappedReader::kWindowBytes;
  const uint64_t size = 2 * window + 1000;
  MakeFile(size);
  const struct {
    uint64_t offset;
    uint32_t count;
  } kCases[] = {
      {0, 32},                                    // the header
      {33, 90},                                   // a record
      {window - 50, 100},                         // across the end of the first window
      {window - 4096, 200},                       // back into an earlier window
      {5, MappedReader::kLargestMappedRead + 1},  // a large read goes around the window
      {size - 10, 90},                            // a short read at the end
      {size, 10},                                 // at the end: nothing
      {size + 5000, 10},                          // past the end: nothing
      {12345, 0},                                 // nothing asked
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " count " << c.count);
    EXPECT_EQ(Read(c.offset, c.count), Expected(c.offset, c.count));
  }
}

TEST_F(MappedReadTest, SeesWritesAndAppendsOfAnotherDescriptor) {
  MakeFile(10000);
  EXPECT_EQ(Read(9990, 20).size(), 10u);
  const int fd = open(path_.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "NEW", 3, 100), 3);
  ASSERT_EQ(pwrite(fd, "APPENDED", 8, 10000), 8);
  close(fd);
  EXPECT_EQ(Read(100, 3), "NEW");
  EXPECT_EQ(Read(10000, 20), "APPENDED");
  uint64_t size = 0;
  ASSERT_EQ(env_.FileSize(handle_, &size), 0);
  EXPECT_EQ(size, 10008u);
}

TEST_F(MappedReadTest, FileCutUnderTheMappingReadsShort) {
  MakeFile(64 * 1024);
  EXPECT_EQ(Read(0, 100).size(), 100u);  // the window now maps the whole file
  ASSERT_EQ(truncate(path_.c_str(), 4096), 0);
  // Pages wholly behind the new end fault under the mapping: the read is short.
  EXPECT_EQ(Read(40000, 100), "");
  EXPECT_EQ(Read(4000, 8192), Expected(4000, 8192));
  EXPECT_EQ(Read(4000, 8192).size(), 96u);
}

TEST_F(MappedReadTest, OwnTruncateAndWritesAreSeen) {
  testing::WriteFileBytes(path_, testing::Bytes(20000, 'x'));
  ASSERT_EQ(env_.OpenFile(path_, omReadWrite, &handle_), 0);
  EXPECT_EQ(Read(0, 10), std::string(10, 'x'));
  ASSERT_EQ(env_.Truncate(handle_, 8192), 0);
  EXPECT_EQ(Read(8000, 500).size(), 192u);
  uint32_t put = 0;
  ASSERT_EQ(env_.WriteAt(handle_, 8192, "tail", 4, &put), 0);
  EXPECT_EQ(Read(8190, 10), "xxtail");
}

}  // namespace
}  // namespace velmora
