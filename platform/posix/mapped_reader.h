// Reads of an open file through a read-only shared mapping of a window of it, so that the many
// small reads of records and memo blocks are copies from memory rather than system calls.
//
// The reads see the file as it is: the mapping shares the system's page cache, so writes by this
// or another process show at once. The file size is asked for only when a read reaches past the
// size known from the last time, so records appended meanwhile are found. A file cut by another
// process under the mapping would make the copy fault (SIGBUS): the copy is guarded, and a fault
// turns the read into an ordinary positioned read of what is left (a short read). Bytes between
// the new end and the end of its last page read as zeros until the next fault or size check.
// Files that cannot be mapped (pipes, write-only handles) and large reads go through pread.
// Memory: one window of kWindowBytes per file at a time.
#pragma once

#include <cstdint>

namespace velmora {

class MappedReader {
 public:
  static constexpr uint64_t kWindowBytes = 2u << 20;
  // Reads longer than this bypass the window.
  static constexpr uint32_t kLargestMappedRead = 256u << 10;

  explicit MappedReader(int fd) : fd_(fd) {}
  ~MappedReader();
  MappedReader(const MappedReader&) = delete;
  MappedReader& operator=(const MappedReader&) = delete;

  // Env::ReadAt's contract: up to `count` bytes at `offset`; `*got < count` at the end of the file.
  // Returns 0 or a run-time error number.
  int Read(uint64_t offset, void* buf, uint32_t count, uint32_t* got);
  // The file was cut or changed in size by this process: forget the window and the known size.
  void Forget();

 private:
  int ReadDirect(uint64_t offset, void* buf, uint32_t count, uint32_t* got);
  bool RefreshSize();
  bool MapWindow(uint64_t offset);
  void Unmap();

  int fd_;
  const char* base_ = nullptr;  // the window, or nullptr
  uint64_t window_start_ = 0;
  uint64_t window_len_ = 0;
  uint64_t known_size_ = 0;
  bool size_known_ = false;
  bool unmappable_ = false;
};

// The reader of descriptor `fd`, made on first use; ForgetReader drops it when the file closes.
MappedReader& ReaderFor(int fd);
void ForgetReader(int fd);
// Tells the reader of `fd`, if it has one, that this process changed the file's size.
void FileResized(int fd);

}  // namespace velmora
