// A buffered output file over the Env in force: text is gathered in one large buffer and written
// out when the buffer is full and at Close.
//
// Create reports its failure by a result code. A failed or short write raises (RaisedError with
// the platform's code, or 39 disk full for a short write, and a text that names the file and
// the reason); what reached the file stays, and nothing gathered after it is written. An output
// destroyed without Close (an error left its table) writes out what it still holds unless a
// write of it has already failed, and closes its handle.
//
// An output opened in memory (OpenInMemory) writes no file: it holds what it is given until
// ClearHeld, for a caller that must see a whole piece of text before placing it. An output on
// standard output (OpenStandardOutput) writes there instead of a file.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace velmora {

class TTextOutput {
 public:
  static constexpr size_t kBufferSize = 256 * 1024;

  TTextOutput();
  ~TTextOutput();
  TTextOutput(const TTextOutput&) = delete;
  TTextOutput& operator=(const TTextOutput&) = delete;

  // Creates `name`, replacing an existing file. Returns 0 or the platform's error code.
  int Create(std::string_view name);
  // Creates a new temporary file for the file `beside` (Env::CreateTemporary); *temp receives its
  // name. Messages name the file by the name of `beside` without its directory. Returns 0 or the
  // platform's error code.
  int CreateTemporary(std::string_view beside, std::string* temp);
  // Holds the text in memory from here on, instead of writing a file.
  void OpenInMemory();
  // Writes to the program's standard output from here on (WriteStandardOutput); messages name it
  // "standard output". Close writes out what is held and leaves the stream open.
  void OpenStandardOutput();
  // The number of bytes written out since the output was opened.
  uint64_t WrittenOut() const { return offset_; }
  // The text held since OpenInMemory or the last ClearHeld; valid until the next call.
  std::string_view Held();
  void ClearHeld() {
    held_.clear();
    used_ = 0;
  }
  void Write(std::string_view text) {
    if (text.size() > kBufferSize - used_) return WriteLong(text);
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void Write(char c) {
    if (used_ == kBufferSize) FlushBuffer();
    buffer_[used_++] = c;
  }
  // Reserves `n` bytes (the room) to fill in place: the caller fills some of it and hands back
  // the end of what it filled to Commit, before any other call. The text is written as if by Write:
  // the buffer goes out at the same points, whether or not it had the room. A debug build ends the
  // program at Commit when the writer wrote past the room or handed back an end outside it.
  char* Reserve(size_t n) {
    spare_in_use_ = n > kBufferSize - used_;
    char* room = spare_in_use_ ? Spare(n) : buffer_.get() + used_;
#ifndef NDEBUG
    GuardRoom(room, n);
#endif
    return room;
  }
  void Commit(const char* end) {
#ifndef NDEBUG
    CheckRoom(end);
#endif
    if (!spare_in_use_) {
      used_ = static_cast<size_t>(end - buffer_.get());
      return;
    }
    spare_in_use_ = false;
    Write(std::string_view(spare_.data(), static_cast<size_t>(end - spare_.data())));
  }
  // `text` followed by CR LF.
  void WriteLine(std::string_view text);
  // The bytes written so far, held ones included; not between Reserve and Commit.
  uint64_t Position() const {
    return offset_ + held_.size() + used_;
  }
  // Writes out the buffer and closes the file; raises on failure.
  void Close();
  // Closes the file without writing out what the buffer holds; nothing is reported.
  void Discard();

 private:
  void WriteLong(std::string_view text);
  // Writes the buffer out; raises on failure.
  void FlushBuffer();
  // Space for at least `n` bytes outside the buffer, for text that does not fit the buffer's rest
  // (and for the guard behind it in a debug build).
  char* Spare(size_t n);
#ifndef NDEBUG
  // Guard bytes behind the room, as far as its buffer reaches; Commit finds them as
  // they were, and its end within the room.
  static constexpr size_t kGuardSize = 32;
  void GuardRoom(char* room, size_t n);
  void CheckRoom(const char* end);
  char* room_ = nullptr;  // the room Reserve gave and Commit has not taken yet
  size_t room_size_ = 0;
  size_t guard_size_ = 0;
#endif

  // Takes the handle of a file just created.
  int Opened(int rc, FileHandle handle);

  FileHandle handle_ = 0;
  std::string label_;  // the name the file stands for, in messages
  uint64_t offset_ = 0;
  size_t used_ = 0;
  bool failed_ = false;
  bool spare_in_use_ = false;
  bool in_memory_ = false;
  bool standard_output_ = false;
  std::unique_ptr<char[]> buffer_;
  std::vector<char> spare_;
  std::string held_;  // in memory: what filled the buffer before
};

}  // namespace velmora
