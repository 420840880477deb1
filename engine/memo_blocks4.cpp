// Format 0x8B: freed memos form a chain of free runs that new memos are fitted into, first fit;
// a memo's first block starts with its block header, and no end mark follows the text.
#include <algorithm>
#include <cstring>

#include "engine/memo_blocks.h"
#include "engine/memo_format.h"

namespace velmora {

namespace {

class TBlocks4 final : public TMemoBlocks {
 public:
  int32_t Count(TMemoFile& memo, int32_t block) const override {
    if (block <= 0) return 0;
    memo.ReadBlock(block);
    const uint8_t* buf = MemoCursor().BlockBuf;
    if (!HasMemoUsedMark(buf)) return 0;
    // A used block is a block of the memo, whatever its stored length says.
    const int64_t stored = static_cast<int32_t>(GetLe32(buf + 4));
    return static_cast<int32_t>(
        std::clamp<int64_t>(BlocksFor(stored, memo.BlockSize), 1, INT32_MAX));
  }

  void Alloc(TMemoFile& memo, int32_t len) const override {
    TMemoCursor& c = MemoCursor();
    const int32_t needed = static_cast<int32_t>(std::min<int64_t>(
        BlocksFor(static_cast<int64_t>(len) + kMemoHeaderLen, memo.BlockSize), INT32_MAX));
    c.FreeAfterSave = 0;
    if (memo.MemoBlock > 0) {
      // A memo that fits its own blocks is freed first and takes them again (its run is the
      // head of the chain then). Any other is freed once the new memo is written: the chain
      // comes out the same, and the old memo stays whole if writing the new one fails.
      if (Count(memo, memo.MemoBlock) >= needed) {
        Free(memo, memo.MemoBlock);
      } else {
        c.FreeAfterSave = memo.MemoBlock;
      }
    }
    memo.ReadBlock(0);
    int64_t end = memo.EndBlock();
    if (end == 0) {
      // A new header: no free runs yet, so the chain ends at once at block 1.
      end = 1;
      std::memset(c.BlockBuf, 0, static_cast<size_t>(memo.BlockSize));
      PutLe32(c.BlockBuf, 1);
      PutLe16(c.BlockBuf + 20, static_cast<uint16_t>(memo.BlockSize));
      memo.WriteBlock(0);
    }
    int64_t cur = GetLe32(c.BlockBuf);
    int64_t prev = 0;
    int64_t next = 0;
    bool taken = false;
    // Each run takes at least one block of the file, so a walk longer than the file loops. A
    // link beyond the end of the file is taken as the end.
    for (int64_t steps = 0; cur != end; ++steps) {
      if (cur < 1 || cur > end || steps >= end) {
        cur = end;
        break;
      }
      memo.ReadBlock(cur);
      const int64_t run_next = GetLe32(c.BlockBuf);
      const int32_t run_len = static_cast<int32_t>(GetLe32(c.BlockBuf + 4));
      if (run_len >= needed) {
        next = run_next;
        if (run_len > needed) {
          PutLe32(c.BlockBuf + 4, static_cast<uint32_t>(run_len - needed));
          memo.WriteBlock(cur + needed);
          next = cur + needed;
        }
        taken = true;
        break;
      }
      prev = cur;
      cur = run_next;
    }
    if (!taken) next = end + needed;
    memo.ReadBlock(prev);
    PutLe32(c.BlockBuf, static_cast<uint32_t>(next));
    memo.WriteBlock(prev);
    memo.MemoBlock = static_cast<int32_t>(cur);
    memo.BlockCount = needed;
    c.BlockBuf[0] = c.BlockBuf[1] = kMemoUsedMark;
    PutLe16(c.BlockBuf + 2, kMemoHeaderLen);
    PutLe32(c.BlockBuf + 4, static_cast<uint32_t>(len) + kMemoHeaderLen);
    c.BufIndex = kMemoHeaderLen;
  }

  void Free(TMemoFile& memo, int32_t block) const override {
    int32_t n = Count(memo, block);
    // Only a used memo is freed: pushing any other block would cut the chain behind it.
    if (n <= 0) return;
    // A run never reaches past the end of the file.
    n = static_cast<int32_t>(std::min<int64_t>(n, memo.EndBlock() - block));
    if (n <= 0) return;
    uint8_t* buf = MemoCursor().BlockBuf;
    memo.ReadBlock(0);
    PutLe32(buf + 4, static_cast<uint32_t>(n));
    memo.WriteBlock(block);
    PutLe32(buf, static_cast<uint32_t>(block));
    PutLe32(buf + 4, 0);
    memo.WriteBlock(0);
  }

  void WriteEndMark(TMemoFile&) const override {}
};

}  // namespace

const TMemoBlocks& MemoBlocks4() {
  static const TBlocks4 blocks;
  return blocks;
}

}  // namespace velmora
