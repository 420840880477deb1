// ReadMemoText: the stored text of one memo, handed on a block at a time as it lies in the file.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "engine/memo_file.h"
#include "engine/memo_format.h"

namespace velmora {

void TMemoFile::ReadMemoText(int32_t block, TMemoTextSink& sink) {
  int32_t avail = BeginLoad(block);
  if (avail == 0) return;
  TMemoCursor& c = MemoCursor();
  // The text ends where LoadMemo ends it: at a byte 0x1A, after the stored length (when it lies
  // ahead), at the end of the file, or when a 32-bit length could count no further.
  while (!c.AtEnd) {
    ++BlockCount;
    if (c.BufIndex < avail) {
      int64_t most = avail - c.BufIndex;
      if (c.TextLength > c.BytesSeen) most = std::min<int64_t>(most, c.TextLength - c.BytesSeen);
      most = std::min<int64_t>(most, static_cast<int64_t>(INT32_MAX) - c.BytesSeen);
      const uint8_t* const from = c.BlockBuf + c.BufIndex;
      const auto* mark =
          static_cast<const uint8_t*>(std::memchr(from, kMemoEndMark, static_cast<size_t>(most)));
      const auto n = static_cast<int32_t>(mark ? mark - from : most);
      if (n > 0) sink.Text(std::string_view(reinterpret_cast<const char*>(from), n));
      c.BufIndex += n;
      c.BytesSeen += n;
      if (mark || (n > 0 && (c.BytesSeen == c.TextLength || c.BytesSeen == INT32_MAX))) {
        c.AtEnd = true;
      }
    }
    if (c.AtEnd) break;
    avail = ReadNextBlock(avail);
    if (avail == 0) break;
  }
  c.AtEnd = true;
  c.BufIndex = 0;
}

}  // namespace velmora
