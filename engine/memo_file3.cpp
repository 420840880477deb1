// Format 0x83: text from the first block up to a byte 0x1A; new memos are appended at the header's
// next free block, or at the end of the file when that block lies beyond it.
#include <algorithm>
#include <cstring>

#include "engine/memo_file.h"
#include "engine/memo_format.h"

namespace velmora {

void TMemoFile3::StartRead(int32_t& text_length, int32_t& buf_index, int32_t& bytes_seen,
                           bool& at_end) {
  text_length = 0;
  buf_index = 0;
  bytes_seen = 0;
  at_end = false;
}

int32_t TMemoFile3::CountBlocks(int32_t block) {
  if (block <= 0) return 0;
  const uint8_t* buf = MemoCursor().BlockBuf;
  int32_t count = 0;
  // Up to the block holding 0x1A, or to the end of the file.
  for (;;) {
    int32_t got = ReadBlock(static_cast<int64_t>(block) + count);
    if (got == 0) break;
    ++count;
    if (std::memchr(buf, kMemoEndMark, got) != nullptr || got < BlockSize) break;
    if (count == INT32_MAX) break;
  }
  return count;
}

void TMemoFile3::AllocBlocks(int32_t len) {
  TMemoCursor& c = MemoCursor();
  // The text and its two end marks.
  const int32_t needed = static_cast<int32_t>(
      std::min<int64_t>(BlocksFor(static_cast<int64_t>(len) + 2, BlockSize), INT32_MAX));
  bool in_place = false;
  if (MemoBlock > 0) {
    BlockCount = CountBlocks(MemoBlock);
    in_place = BlockCount >= needed;
  }
  if (!in_place) {
    ReadBlock(0);
    int64_t next_free = GetLe32(c.BlockBuf);
    // Block 0 is the header: a header that says otherwise (an empty or damaged file) must not
    // send the memo over it. A block beyond the end of the file is the end of the file.
    const int64_t end = std::max<int64_t>(EndBlock(), 1);
    if (next_free < 1 || next_free > end) next_free = end;
    MemoBlock = static_cast<int32_t>(next_free);
    PutLe32(c.BlockBuf, static_cast<uint32_t>(next_free + needed));
    WriteBlock(0);
  }
  BlockCount = needed;
  c.BufIndex = 0;
}

void TMemoFile3::FreeBlocks(int32_t /*block*/) {}

void TMemoFile3::WriteEndMark() {
  TMemoCursor& c = MemoCursor();
  c.BlockBuf[c.BufIndex] = kMemoEndMark;
  c.BlockBuf[c.BufIndex + 1] = kMemoEndMark;
  c.BufIndex += 2;
}

}  // namespace velmora
