// SaveMemo: stores the current lines as a memo, under the lock on byte 0 of the memo file.
#include <cstring>
#include <utility>

#include "engine/memo_file.h"
#include "engine/memo_format.h"
#include "platform/runtime.h"

namespace velmora {

namespace {
constexpr int kLockTries = 10;
}  // namespace

int32_t TMemoFile::SaveMemo(int32_t block) {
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
  if (free_after_save_ > 0) FreeBlocks(std::exchange(free_after_save_, 0));
  Unlock();
  return MemoBlock;
}

}  // namespace velmora
