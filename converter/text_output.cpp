/*
 * Gathers text in one fixed buffer and sends it to a file, standard output or a string in memory.
 * The write paths only fill the buffer; FlushBuffer alone empties it to the target, advancing
 * offset_ for a file or standard output. The Open and Create calls set the target through the
 * shared flags and handle_, and a handle of 0 without standard output leaves Close and the
 * destructor nothing to do.
 */
#include "converter/text_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "converter/file_names.h"
#include "platform/console.h"
#include "platform/runtime.h"

namespace velmora {

TTextOutput::TTextOutput() : buffer_(new char[kBufferSize]) {}

TTextOutput::~TTextOutput() {
  if (handle_ == 0 && !standard_output_) return;
  if (!failed_) {
    try {
      FlushBuffer();
    } catch (const RaisedError&) {
      // Leaving through an error already: the first failure is the one reported.
    }
  }
  if (handle_ != 0) CurrentEnv()->CloseFile(handle_);
}

// A failed creation stores handle 0, so a later Close or destruction does nothing.
int TTextOutput::Opened(int rc, FileHandle handle) {
  in_memory_ = false;
  standard_output_ = false;
  offset_ = 0;
  used_ = 0;
  failed_ = false;
  handle_ = rc == 0 ? handle : 0;
  return rc;
}

int TTextOutput::Create(std::string_view name) {
  FileHandle handle = 0;
  const int rc = CurrentEnv()->CreateFile(name, &handle);
  label_ = name;
  return Opened(rc, handle);
}

int TTextOutput::CreateTemporary(std::string_view beside, std::string* temp) {
  FileHandle handle = 0;
  const int rc = CurrentEnv()->CreateTemporary(beside, temp, &handle);
  label_ = beside.substr(NameStart(beside));
  return Opened(rc, handle);
}

void TTextOutput::OpenInMemory() {
  in_memory_ = true;
  ClearHeld();
}

void TTextOutput::OpenStandardOutput() {
  Opened(0, 0);
  // Set after Opened, which clears the flag.
  standard_output_ = true;
  label_ = "standard output";
}

std::string_view TTextOutput::Held() {
  // Until the buffer has overflowed once, the text is returned in place without a copy; afterwards
  // the rest is appended so that it forms one piece.
  if (held_.empty()) return std::string_view(buffer_.get(), used_);
  FlushBuffer();
  return held_;
}

void TTextOutput::WriteLong(std::string_view text) {
  while (!text.empty()) {
    // Flushes only when more text is waiting: with 262000 bytes held, a text of 1000 puts 144 in,
    // flushes, and leaves 856 in the buffer.
    if (used_ == kBufferSize) FlushBuffer();
    const size_t n = std::min(text.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

char* TTextOutput::Spare(size_t n) {
#ifndef NDEBUG
  spare_.assign(n + kGuardSize, '\0');  // the exact room, so that the guard lies right behind it
#else
  if (spare_.size() < n) spare_.resize(n);
#endif
  return spare_.data();
}

#ifndef NDEBUG
namespace {
// The value changes with the place, so a run of one repeated byte cannot pass for the guard.
char GuardByte(size_t i) {
  return static_cast<char>(0xA5 ^ (i * 29));
}
}  // namespace

void TTextOutput::GuardRoom(char* room, size_t n) {
  const char* const buffer_end =
      spare_in_use_ ? spare_.data() + spare_.size() : buffer_.get() + kBufferSize;
  room_ = room;
  room_size_ = n;
  // A room that ends 10 bytes before the buffer's end gets 10 guard bytes, and one that ends
  // exactly there gets none.
  guard_size_ = std::min(kGuardSize, static_cast<size_t>(buffer_end - (room + n)));
  for (size_t i = 0; i < guard_size_; ++i) room[n + i] = GuardByte(i);
}

void TTextOutput::CheckRoom(const char* end) {
  const char* fault = nullptr;
  if (room_ == nullptr) {
    fault = "Commit without Reserve";
  } else if (end < room_ || end > room_ + room_size_) {
    fault = "the end handed to Commit lies outside the room reserved";
  } else {
    for (size_t i = 0; i < guard_size_; ++i) {
      if (room_[room_size_ + i] != GuardByte(i)) fault = "bytes written past the room reserved";
    }
  }
  if (fault != nullptr) {
    std::fprintf(stderr, "TTextOutput: %s (%zu bytes) for %s\n", fault, room_size_, label_.c_str());
    std::abort();
  }
  // Makes a second Commit without a new Reserve detectable.
  room_ = nullptr;
}
#endif

void TTextOutput::WriteLine(std::string_view text) {
  Write(text);
  Write(std::string_view("\r\n"));
}

void TTextOutput::FlushBuffer() {
  if (used_ == 0) return;
  if (in_memory_) {
    held_.append(buffer_.get(), used_);
    used_ = 0;
    return;
  }
  const auto wanted = static_cast<uint32_t>(used_);
  uint32_t put = 0;
  int rc = 0;
  if (standard_output_) {
    rc = WriteStandardOutput(std::string_view(buffer_.get(), used_));
    if (rc == 0) put = wanted;
  } else {
    rc = CurrentEnv()->WriteAt(handle_, offset_, buffer_.get(), wanted, &put);
  }
  offset_ += put;
  // Emptied before raising, so the failed text is not written again.
  used_ = 0;
  if (rc != 0 || put != wanted) {
    failed_ = true;
    // A short write without a failure is a full disk.
    const int code = rc != 0 ? rc : reDiskFull;
    Raise(code, "cannot write " + label_ + ": " + ErrorReason(code));
  }
}

void TTextOutput::Discard() {
  standard_output_ = false;
  if (handle_ == 0) return;
  used_ = 0;
  const FileHandle handle = handle_;
  handle_ = 0;
  CurrentEnv()->CloseFile(handle);
}

void TTextOutput::Close() {
  if (standard_output_) {
    FlushBuffer();
    standard_output_ = false;
    return;
  }
  if (handle_ == 0) return;
  FlushBuffer();
  const FileHandle handle = handle_;
  // Cleared before the close can raise, so the destructor does not close the handle twice. If the
  // flush above raises, the handle is still set and the destructor closes it.
  handle_ = 0;
  const int rc = CurrentEnv()->CloseFile(handle);
  if (rc != 0) Raise(rc, "cannot close " + label_ + ": " + ErrorReason(rc));
}

}  // namespace velmora
