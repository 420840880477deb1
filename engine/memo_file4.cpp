// Format 0x8B: each memo starts with an 8-byte block header holding its stored length and where
// its text starts.
#include "engine/engine_state.h"
#include "engine/memo_file.h"
#include "engine/memo_format.h"

namespace velmora {

TMemoRead TMemoFile4::ReadMemo(int32_t block, TMemoByteSink* sink, bool binary) {
  if (block <= 0) return {};
  if (!sink) return {fbText};
  const int32_t avail = BeginRead(block);
  if (avail == 0) {
    ++PastEnd;
    return {fbText};
  }
  const uint8_t* buf = MemoCursor().BlockBuf;
  if (!HasMemoUsedMark(buf)) {
    Error(ecBadMemoBlock, mfBadBlock);
    return {fbText, true};
  }
  const auto stored = static_cast<int32_t>(GetLe32(buf + 4));
  const int32_t start = static_cast<int16_t>(GetLe16(buf + 2));
  // The text cannot start outside its first block: the memo reads as empty.
  if (start < 0 || start >= BlockSize || start == stored) return {fbText};
  // A stored length below the start bounds nothing: the text runs to its end mark. A text memo
  // ends at its first 0x1A even before its stored length; binary bytes run to that length.
  const bool by_length = stored > start;
  HandOut(avail, start, by_length ? stored - start : kToTheEnd, !(binary && by_length), *sink);
  return {fbText};
}

int32_t TMemoFile4::HeaderBlockSize() {
  ReadBlock(0);
  const int32_t size = HeaderBlockSizeOf(MemoCursor().BlockBuf);
  return size > 0 ? size : kMemoBlockSize;
}

}  // namespace velmora
