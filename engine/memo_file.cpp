/*
 * Supplies what the memo formats have in common: creating and opening the file, keeping the line
 * list, and moving blocks through one shared buffer. Create binds the name, Open settles the block
 * size that later positions count in, and Done closes the file before the list goes. The buffer's
 * contents hold only until the next ReadBlock, whichever object makes it.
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

void TMemoFile::InitMemo(std::string_view name, uint8_t /*version*/) {
  Init(std::string(name) + ".DBT", omReadWrite | omDenyNone);
  Width = 70;
  // The list exists in every state, so that no operation meets a missing one.
  Lines = std::make_unique<TMemoLines>(50, 10);
  if (Exists) {
    State = 1;
  } else {
    State = 0;
    Error(reFileNotFound, mfMissing);
  }
}

TMemoFile::~TMemoFile() = default;

void TMemoFile::Open() {
  if (State == 2) return;
  // The header is read in 512-byte blocks, since the real size is known only from it; a reopened
  // file must not start with the earlier size.
  BlockSize = kMemoBlockSize;
  OpenExisting(kMemoBlockSize);
  State = 2;
  // Positions are block numbers in the file's own block size.
  BlockSize = std::clamp(HeaderBlockSize(), 1, kMaxMemoBlockSize);
  RecSize = BlockSize;
}

int32_t TMemoFile::HeaderBlockSize() {
  return kMemoBlockSize;
}

int64_t TMemoFile::EndBlock() {
  return BlocksFor(SizeInBytes(), BlockSize);
}

void TMemoFile::Close() {
  Lines->FreeAll();
  TBlockFile::Close();
  State = 1;
}

void TMemoFile::Done() {
  Close();
  Lines.reset();
  TBlockFile::Done();
}

void TMemoFile::ClearLines() {
  Lines->FreeAll();
}

void TMemoFile::GetLine(int32_t index, std::string& text) {
  text = TMemoLines::TextOf(Lines->At(index));
}

void TMemoFile::InsertLine(int32_t index, std::string_view text) {
  // A negative index appends; with three lines, index 3 or more does nothing.
  if (index < 0) {
    Lines->AddLine(text, HardReturn);
  } else if (index < Lines->Count) {
    Lines->InsertAt(HardReturn, text, index);
  }
}

int32_t TMemoFile::LineCount() {
  return Lines->Count;
}

void TMemoFile::SetWidth(int32_t w) {
  Width = std::clamp(w, 1, 254);
}

int32_t TMemoFile::ReadBlock(int64_t block) {
  uint8_t* buf = MemoCursor().BlockBuf;
  // Clearing first keeps a short read from leaving the previous block's bytes behind the new ones.
  std::memset(buf, 0, static_cast<size_t>(BlockSize));
  ReadAt(block, buf, 1);
  return static_cast<int32_t>(std::clamp<int64_t>(TransferredBytes, 0, BlockSize));
}

int32_t TMemoFile::ReadNextBlock(int32_t avail) {
  // A partial block is the file's last. Otherwise a memo at block 5 with 2 blocks read goes on at
  // block 7.
  if (avail < BlockSize) return 0;
  const int32_t read = ReadBlock(static_cast<int64_t>(MemoBlock) + BlockCount);
  MemoCursor().BufIndex = 0;
  return read;
}

void TMemoFile::WriteBlock(int64_t block) {
  WriteAt(block, MemoCursor().BlockBuf, 1);
}

TMemoFile3* TMemoFile3::Create(std::string_view name, uint8_t version) {
  // The unique_ptr owns the object until InitMemo returns, so an error that unwinds destroys it.
  std::unique_ptr<TMemoFile3> memo(new TMemoFile3());
  memo->InitMemo(name, version);
  return memo.release();
}

TMemoFile4* TMemoFile4::Create(std::string_view name, uint8_t version) {
  std::unique_ptr<TMemoFile4> memo(new TMemoFile4());
  memo->InitMemo(name, version);
  return memo.release();
}

}  // namespace velmora
