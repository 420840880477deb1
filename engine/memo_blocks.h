// The engine's write library: how each memo dialect that the engine writes places a memo in its
// blocks (layouts in memo_format.h). TMemoFile's block operations (CountBlocks, AllocBlocks,
// FreeBlocks, WriteEndMark) act through the one of the memo file's dialect.
#pragma once

#include <cstdint>

#include "engine/memo_file.h"

namespace velmora {

class TMemoBlocks {
 public:
  // The number of blocks of the memo at `block`, 0 for none.
  virtual int32_t Count(TMemoFile& memo, int32_t block) const = 0;
  // Finds the blocks for a memo of `len` bytes that replaces the one at MemoBlock (0: a new memo):
  // sets MemoBlock and BlockCount, and the cursor's BufIndex where the text starts in BlockBuf.
  virtual void Alloc(TMemoFile& memo, int32_t len) const = 0;
  // Gives the blocks of the memo at `block` back for new memos.
  virtual void Free(TMemoFile& memo, int32_t block) const = 0;
  // Puts the end mark behind the text in BlockBuf.
  virtual void WriteEndMark(TMemoFile& memo) const = 0;

 protected:
  ~TMemoBlocks() = default;
};

const TMemoBlocks& MemoBlocks3();  // format 0x83
const TMemoBlocks& MemoBlocks4();  // format 0x8B

}  // namespace velmora
