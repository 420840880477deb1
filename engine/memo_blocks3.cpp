// Format 0x83: new memos are appended at the header's next free block, or at the end of the file
// when that block lies beyond it; the text is followed by two bytes 0x1A.
#include <algorithm>
#include <cstring>

#include "engine/memo_blocks.h"
#include "engine/memo_format.h"

namespace velmora {

namespace {

class TBlocks3 final : public TMemoBlocks {
 public:
  int32_t Count(TMemoFile& memo, int32_t block) const override {
    if (block <= 0) return 0;
    const uint8_t* buf = MemoCursor().BlockBuf;
    int32_t count = 0;
    // Up to the block holding 0x1A, or to the end of the file.
    for (;;) {
      int32_t got = memo.ReadBlock(static_cast<int64_t>(block) + count);
      if (got == 0) break;
      ++count;
      if (std::memchr(buf, kMemoEndMark, got) != nullptr || got < memo.BlockSize) break;
      if (count == INT32_MAX) break;
    }
    return count;
  }

  void Alloc(TMemoFile& memo, int32_t len) const override {
    TMemoCursor& c = MemoCursor();
    // The text and its two end marks.
    const int32_t needed = static_cast<int32_t>(
        std::min<int64_t>(BlocksFor(static_cast<int64_t>(len) + 2, memo.BlockSize), INT32_MAX));
    bool in_place = false;
    if (memo.MemoBlock > 0) {
      memo.BlockCount = Count(memo, memo.MemoBlock);
      in_place = memo.BlockCount >= needed;
    }
    if (!in_place) {
      memo.ReadBlock(0);
      int64_t next_free = GetLe32(c.BlockBuf);
      // Block 0 is the header: a header that says otherwise (an empty or damaged file) must not
      // send the memo over it. A block beyond the end of the file is the end of the file.
      const int64_t end = std::max<int64_t>(memo.EndBlock(), 1);
      if (next_free < 1 || next_free > end) next_free = end;
      memo.MemoBlock = static_cast<int32_t>(next_free);
      PutLe32(c.BlockBuf, static_cast<uint32_t>(next_free + needed));
      memo.WriteBlock(0);
    }
    memo.BlockCount = needed;
    c.BufIndex = 0;
  }

  void Free(TMemoFile&, int32_t) const override {}

  void WriteEndMark(TMemoFile&) const override {
    TMemoCursor& c = MemoCursor();
    c.BlockBuf[c.BufIndex] = kMemoEndMark;
    c.BlockBuf[c.BufIndex + 1] = kMemoEndMark;
    c.BufIndex += 2;
  }
};

}  // namespace

const TMemoBlocks& MemoBlocks3() {
  static const TBlocks3 blocks;
  return blocks;
}

}  // namespace velmora
