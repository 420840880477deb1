// Format 0x83: a memo is the text from the start of its first block up to the first byte 0x1A.
#include "engine/memo_file.h"

namespace velmora {

TMemoRead TMemoFile3::ReadMemo(int32_t block, TMemoByteSink* sink, bool /*binary*/) {
  if (block <= 0) return {};
  if (sink) {
    const int32_t avail = BeginRead(block);
    if (avail > 0) {
      HandOut(avail, 0, kToTheEnd, true, *sink);
    } else {
      ++PastEnd;
    }
  }
  return {fbText};
}

}  // namespace velmora
