// Writing memos: the lines to store, and SaveMemo, which stores them as a memo under the lock on
// byte 0 of the memo file, in the blocks its dialect gives (memo_blocks.h).
#include <cstring>
#include <utility>

#include "engine/memo_blocks.h"
#include "engine/memo_file.h"
#include "engine/memo_format.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr int kLockTries = 10;

// The blocks of the dialect a table of `version` has; nullptr for one the engine does not write.
const TMemoBlocks* BlocksOf(uint8_t version) {
  switch (version) {
    case 0x83:
      return &MemoBlocks3();
    case 0x8B:
      return &MemoBlocks4();
    default:
      return nullptr;
  }
}

}  // namespace

void TMemoFile::ClearLines() {
  Lines->FreeAll();
}

void TMemoFile::InsertLine(int32_t index, std::string_view text) {
  if (index < 0) {
    Lines->AddLine(text, HardReturn);
  } else if (index < Lines->Count) {
    Lines->InsertAt(HardReturn, text, index);
  }
}

int32_t TMemoFile::CountBlocks(int32_t block) {
  const TMemoBlocks* blocks = BlocksOf(Version);
  return blocks ? blocks->Count(*this, block) : 0;
}

void TMemoFile::AllocBlocks(int32_t len) {
  if (const TMemoBlocks* blocks = BlocksOf(Version)) blocks->Alloc(*this, len);
}

void TMemoFile::FreeBlocks(int32_t block) {
  if (const TMemoBlocks* blocks = BlocksOf(Version)) blocks->Free(*this, block);
}

void TMemoFile::WriteEndMark() {
  if (const TMemoBlocks* blocks = BlocksOf(Version)) blocks->WriteEndMark(*this);
}

int32_t TMemoFile::SaveMemo(int32_t block) {
  // A dialect the engine does not write keeps its memo.
  if (!BlocksOf(Version)) return block;
  TMemoCursor& c = MemoCursor();
  if (Shared) {
    bool locked = false;
    for (int i = 0; i < kLockTries && !locked; ++i) locked = LockRegion(0, 1) == 0;
    if (!locked) Error(reAccessDenied, mfLockFailed);
  }
  MemoBlock = block;
  c.TextLength = Lines->TotalSize();
  if (c.TextLength == 0) {
    Unlock();
    return 0;
  }
  c.FreeAfterSave = 0;
  AllocBlocks(c.TextLength);
  c.CurBlock = MemoBlock;
  const int32_t size = BlockSize;
  // Writes the filled block and moves what ran over its end to the front.
  auto write_full_block = [&] {
    WriteBlock(c.CurBlock++);
    c.BufIndex -= size;
    std::memmove(c.BlockBuf, c.BlockBuf + size, static_cast<size_t>(c.BufIndex));
  };
  for (int32_t i = 0; i < Lines->Count; ++i) {
    const uint8_t* item = Lines->At(i);
    int32_t len = item[1];
    std::memcpy(c.BlockBuf + c.BufIndex, item + 2, len);
    c.BlockBuf[c.BufIndex + len] = TMemoLines::MarkOf(item);
    c.BlockBuf[c.BufIndex + len + 1] = '\n';
    c.BufIndex += len + 2;
    while (c.BufIndex > size) write_full_block();
  }
  // The end marks may run over the block, taking one more; text that ends with its last block
  // takes no empty block behind it.
  WriteEndMark();
  while (c.BufIndex >= size) write_full_block();
  if (c.BufIndex > 0) {
    std::memset(c.BlockBuf + c.BufIndex, 0, static_cast<size_t>(size - c.BufIndex));
    WriteBlock(c.CurBlock);
  }
  if (c.FreeAfterSave > 0) FreeBlocks(std::exchange(c.FreeAfterSave, 0));
  Unlock();
  return MemoBlock;
}

}  // namespace velmora
