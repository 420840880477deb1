// Format 0x8B: each memo starts with an 8-byte block header holding its stored length; freed
// memos form a chain of free runs that new memos are fitted into, first fit.
#include <algorithm>
#include <cstring>

#include "engine/engine_state.h"
#include "engine/memo_file.h"
#include "engine/memo_format.h"

namespace velmora {

namespace {
bool HasUsedMark(const uint8_t* buf) {
  return buf[0] == kMemoUsedMark && buf[1] == kMemoUsedMark;
}
}  // namespace

void TMemoFile4::StartRead(int32_t& text_length, int32_t& buf_index, int32_t& bytes_seen,
                           bool& at_end) {
  const uint8_t* buf = MemoCursor().BlockBuf;
  if (!HasUsedMark(buf)) return Error(ecBadMemoBlock, mfBadBlock);
  text_length = static_cast<int32_t>(GetLe32(buf + 4));
  int32_t start = static_cast<int16_t>(GetLe16(buf + 2));
  if (start < 0 || start >= BlockSize) {
    // The text cannot start outside its first block: the memo reads as empty.
    buf_index = bytes_seen = 0;
    at_end = true;
    return;
  }
  buf_index = bytes_seen = start;
  at_end = start == text_length;
}

int32_t TMemoFile4::HeaderBlockSize() {
  ReadBlock(0);
  const int32_t size = GetLe16(MemoCursor().BlockBuf + 20);
  // Block sizes are set in units of 512 bytes; 0 or anything else there is no size.
  return size > 0 && size % kMemoBlockSize == 0 ? size : kMemoBlockSize;
}

int32_t TMemoFile4::CountBlocks(int32_t block) {
  if (block <= 0) return 0;
  ReadBlock(block);
  const uint8_t* buf = MemoCursor().BlockBuf;
  if (!HasUsedMark(buf)) return 0;
  // A used block is a block of the memo, whatever its stored length says.
  const int64_t stored = static_cast<int32_t>(GetLe32(buf + 4));
  return static_cast<int32_t>(std::clamp<int64_t>(BlocksFor(stored, BlockSize), 1, INT32_MAX));
}

void TMemoFile4::AllocBlocks(int32_t len) {
  TMemoCursor& c = MemoCursor();
  const int32_t needed = static_cast<int32_t>(std::min<int64_t>(
      BlocksFor(static_cast<int64_t>(len) + kMemoHeaderLen, BlockSize), INT32_MAX));
  free_after_save_ = 0;
  if (MemoBlock > 0) {
    // A memo that fits its own blocks is freed first and takes them again (its run is the head
    // of the chain then). Any other is freed once the new memo is written: the chain comes out
    // the same, and the old memo stays whole if writing the new one fails.
    if (CountBlocks(MemoBlock) >= needed) {
      FreeBlocks(MemoBlock);
    } else {
      free_after_save_ = MemoBlock;
    }
  }
  ReadBlock(0);
  int64_t end = EndBlock();
  if (end == 0) {
    // A new header: no free runs yet, so the chain ends at once at block 1.
    end = 1;
    std::memset(c.BlockBuf, 0, static_cast<size_t>(BlockSize));
    PutLe32(c.BlockBuf, 1);
    PutLe16(c.BlockBuf + 20, static_cast<uint16_t>(BlockSize));
    WriteBlock(0);
  }
  int64_t cur = GetLe32(c.BlockBuf);
  int64_t prev = 0;
  int64_t next = 0;
  bool taken = false;
  // Each run takes at least one block of the file, so a walk longer than the file loops. A link
  // beyond the end of the file is taken as the end.
  for (int64_t steps = 0; cur != end; ++steps) {
    if (cur < 1 || cur > end || steps >= end) {
      cur = end;
      break;
    }
    ReadBlock(cur);
    const int64_t run_next = GetLe32(c.BlockBuf);
    const int32_t run_len = static_cast<int32_t>(GetLe32(c.BlockBuf + 4));
    if (run_len >= needed) {
      next = run_next;
      if (run_len > needed) {
        PutLe32(c.BlockBuf + 4, static_cast<uint32_t>(run_len - needed));
        WriteBlock(cur + needed);
        next = cur + needed;
      }
      taken = true;
      break;
    }
    prev = cur;
    cur = run_next;
  }
  if (!taken) next = end + needed;
  ReadBlock(prev);
  PutLe32(c.BlockBuf, static_cast<uint32_t>(next));
  WriteBlock(prev);
  MemoBlock = static_cast<int32_t>(cur);
  BlockCount = needed;
  c.BlockBuf[0] = c.BlockBuf[1] = kMemoUsedMark;
  PutLe16(c.BlockBuf + 2, kMemoHeaderLen);
  PutLe32(c.BlockBuf + 4, static_cast<uint32_t>(len) + kMemoHeaderLen);
  c.BufIndex = kMemoHeaderLen;
}

void TMemoFile4::FreeBlocks(int32_t block) {
  int32_t n = CountBlocks(block);
  // Only a used memo is freed: pushing any other block would cut the chain behind it.
  if (n <= 0) return;
  // A run never reaches past the end of the file.
  n = static_cast<int32_t>(std::min<int64_t>(n, EndBlock() - block));
  if (n <= 0) return;
  uint8_t* buf = MemoCursor().BlockBuf;
  ReadBlock(0);
  PutLe32(buf + 4, static_cast<uint32_t>(n));
  WriteBlock(block);
  PutLe32(buf, static_cast<uint32_t>(block));
  PutLe32(buf + 4, 0);
  WriteBlock(0);
}

void TMemoFile4::WriteEndMark() {}

}  // namespace velmora
