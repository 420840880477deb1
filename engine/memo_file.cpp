/*
 * Reads a memo as a run of consecutive blocks and hands its bytes to a sink. InitMemo binds the
 * file and Open settles the block size; a dialect's ReadMemo then calls BeginRead for the first
 * block and HandOut to pass on that block and those behind it. MemoBlock and BlockCount tell where
 * the next block lies, while the bytes go through the one buffer behind MemoCursor, which the next
 * block read overwrites.
 */
#include "engine/memo_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/memo_format.h"
#include "platform/runtime.h"

namespace velmora {

TMemoCursor& MemoCursor() {
  static TMemoCursor cursor{};
  return cursor;
}

bool TMemoFile::InitMemo(std::string_view name, std::string_view extension, uint8_t version) {
  Init(std::string(name) + std::string(extension), omReadWrite | omDenyNone);
  Version = version;
  Width = 70;
  // The list exists in every state, so that no operation meets a missing one.
  Lines = std::make_unique<TMemoLines>(50, 10);
  State = Exists ? 1 : 0;
  return Exists;
}

TMemoFile::~TMemoFile() = default;

void TMemoFile::Open() {
  if (State == 2) return;
  BlockSize = kMemoBlockSize;
  // The header has to be read before its block size is known, so the file is opened in 512-byte
  // records, enough to reach header bytes 20-21.
  OpenExisting(kMemoBlockSize);
  State = 2;
  // Positions are block numbers in the file's own block size.
  BlockSize = std::clamp(HeaderBlockSize(), 1, kMaxMemoBlockSize);
  RecSize = BlockSize;
}

int32_t TMemoFile::HeaderBlockSize() {
  return kMemoBlockSize;
}

// With blocks of 512 bytes, a file of 1025 bytes gives 3, so block 3 is the first one behind all
// its data.
int64_t TMemoFile::EndBlock() {
  return BlocksFor(SizeInBytes(), BlockSize);
}

void TMemoFile::Close() {
  Lines->FreeAll();
  TBlockFile::Close();
  State = 1;
}

void TMemoFile::Done() {
  // Close empties Lines, so the list can be released only afterwards.
  Close();
  Lines.reset();
  TBlockFile::Done();
}

void TMemoFile::GetLine(int32_t index, std::string& text) {
  text = TMemoLines::TextOf(Lines->At(index));
}

int32_t TMemoFile::LineCount() {
  return Lines->Count;
}

void TMemoFile::SetWidth(int32_t w) {
  Width = std::clamp(w, 1, 254);
}

int32_t TMemoFile::ReadBlock(int64_t block) {
  uint8_t* buf = MemoCursor().BlockBuf;
  // After a short read the rest of the buffer is 0, so a test of header bytes cannot match
  // leftovers of the block read before.
  std::memset(buf, 0, static_cast<size_t>(BlockSize));
  ReadAt(block, buf, 1);
  return static_cast<int32_t>(std::clamp<int64_t>(TransferredBytes, 0, BlockSize));
}

int32_t TMemoFile::ReadNextBlock(int32_t avail) {
  if (avail < BlockSize) return 0;
  return ReadBlock(static_cast<int64_t>(MemoBlock) + BlockCount);
}

int32_t TMemoFile::BeginRead(int32_t block) {
  MemoBlock = block;
  // HandOut counts the first block itself.
  BlockCount = 0;
  return ReadBlock(block);
}

void TMemoFile::HandOut(int32_t avail, int32_t from, int64_t length, bool end_mark,
                        TMemoByteSink& sink) {
  const uint8_t* const buf = MemoCursor().BlockBuf;
  // No memo is longer than its 32-bit length can count.
  int64_t left = length == kToTheEnd ? static_cast<int64_t>(INT32_MAX) - from : length;
  for (int32_t at = from;; at = 0) {
    // Counted before ReadNextBlock adds BlockCount to MemoBlock: for a memo at block 7 the first
    // pass makes it 1, and block 8 is read next.
    ++BlockCount;
    if (at < avail) {
      // With blocks of 512, `from` 8 and `length` 1000, the first piece is 504 bytes and the
      // second 496. The mark is searched for within `most` only, so one behind the stored length
      // has no effect.
      const auto most = static_cast<size_t>(std::min<int64_t>(avail - at, left));
      const auto* mark =
          end_mark ? static_cast<const uint8_t*>(std::memchr(buf + at, kMemoEndMark, most))
                   : nullptr;
      const size_t n = mark ? static_cast<size_t>(mark - (buf + at)) : most;
      if (n > 0) sink.Bytes(std::string_view(reinterpret_cast<const char*>(buf + at), n));
      left -= static_cast<int64_t>(n);
      if (mark || left == 0) return;
    }
    avail = ReadNextBlock(avail);
    if (avail == 0) return;
  }
}

void TMemoFile::WriteBlock(int64_t block) {
  WriteAt(block, MemoCursor().BlockBuf, 1);
}

TMemoFile3* TMemoFile3::Create(std::string_view name, uint8_t version) {
  std::unique_ptr<TMemoFile3> memo(new TMemoFile3());
  if (!memo->InitMemo(name, ".DBT", version)) memo->Error(reFileNotFound, mfMissing);
  return memo.release();
}

TMemoFile4* TMemoFile4::Create(std::string_view name, uint8_t version) {
  std::unique_ptr<TMemoFile4> memo(new TMemoFile4());
  if (!memo->InitMemo(name, ".DBT", version)) memo->Error(reFileNotFound, mfMissing);
  return memo.release();
}

TMemoFile* TMemoFile4::CreateByHeader(std::string_view name) {
  std::unique_ptr<TMemoFile4> memo(new TMemoFile4());
  if (!memo->InitMemo(name, ".DBT", 0x8B)) {
    memo.release()->Done();
    return nullptr;
  }
  memo->Open();
  memo->ReadBlock(0);
  // BlockSize cannot decide this: it is 512 after Open both when the header says 512 and when it
  // gives no size.
  const bool dbase4 = HeaderBlockSizeOf(MemoCursor().BlockBuf) > 0;
  memo->Close();
  if (dbase4) return memo.release();
  memo.release()->Done();
  return TMemoFile3::Create(name, 0x83);
}

}  // namespace velmora
