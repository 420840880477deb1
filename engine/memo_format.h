// The memo file's on-disk layout; its fields are little-endian (engine/byte_order.h).
//
// The file is a run of blocks; block n starts at byte n * block size. A 0x83 file's blocks are
// 512 bytes; a 0x8B file's header gives its block size, a multiple of 512 (anything else there
// means 512). Block 0 is the header:
//
//   offset size  0x83                          0x8B
//   0      4     next free block (append here) first free run; the chain ends at the block
//                                              number equal to the file's length in blocks
//   4      4     not used                      set to 0 whenever a run is freed
//   20     2     -                             block size in bytes (512 in a header made here)
//
// A file's length in blocks counts a last block that is not filled to its end: new memos go
// behind every byte of the file.
//
// A 0x83 memo is text from the start of its first block up to the first 0x1A; the engine writes
// 0x1A 0x1A behind it, so it takes BlocksFor(text length + 2) blocks. A 0x8B memo's first block
// starts with a block header:
//
//   0      2     0xFF 0xFF, the used-block mark
//   2      2     signed: where the text starts in the block (8 when written here)
//   4      4     signed: stored length = text length + 8
//
// and occupies BlocksFor(stored length) blocks. The first block of a free run holds the next
// run's first block at offset 0 and the run's length in blocks at offset 4.
#pragma once

#include <cstdint>

#include "engine/byte_order.h"

namespace velmora {

constexpr int32_t kMemoBlockSize = 512;  // the block size of 0x83 files and the default
// The largest block size a header can give (16 bits).
constexpr int32_t kMaxMemoBlockSize = 0xFFFF;
constexpr uint8_t kMemoEndMark = 0x1A;
constexpr uint8_t kMemoUsedMark = 0xFF;
constexpr int32_t kMemoHeaderLen = 8;  // the 0x8B block header

// The block size a 0x8B header gives at bytes 20-21 when it is one: a multiple of 512, as dBase
// IV's block size setting makes it; 0 when the bytes there give none.
constexpr int32_t HeaderBlockSizeOf(const uint8_t* header) {
  const int32_t size = GetLe16(header + 20);
  return size > 0 && size % kMemoBlockSize == 0 ? size : 0;
}

// Whether a 0x8B block begins with the used-block mark.
constexpr bool HasMemoUsedMark(const uint8_t* block) {
  return block[0] == kMemoUsedMark && block[1] == kMemoUsedMark;
}

// The number of blocks of `block_size` bytes that `length` bytes take: `length` / `block_size`
// rounded up, 0 for no bytes. The one rule for counting a memo's blocks, in every memo format.
constexpr int64_t BlocksFor(int64_t length, int32_t block_size) {
  return length <= 0 || block_size <= 0 ? 0 : (length - 1) / block_size + 1;
}

}  // namespace velmora
