#include "engine/memo_file_fpt.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "engine/engine_state.h"
#include "engine/foxpro_format.h"
#include "engine/memo_format.h"
#include "platform/runtime.h"

namespace velmora {

TMemoFileFpt* TMemoFileFpt::Create(std::string_view name, uint8_t version, bool required) {
  std::unique_ptr<TMemoFileFpt> memo(new TMemoFileFpt());
  if (memo->InitMemo(name, ".FPT", version)) return memo.release();
  if (!required) {
    memo.release()->Done();
    return nullptr;
  }
  memo->Error(reFileNotFound, mfMissing);
  return memo.release();
}

void TMemoFileFpt::Open() {
  if (State == 2) return;
  // Byte positions: memos start at multiples of the header's block size.
  OpenExisting(1);
  State = 2;
  // The memo is handed out in pieces of 512 bytes, whatever the file's block size.
  BlockSize = kMemoBlockSize;
  FileBlockSize = 0;
  uint8_t header[kFptHeaderLen] = {};
  ReadAt(0, header, kFptHeaderLen);
  // A file shorter than its header (an empty one too) holds no memo: every memo lies past its end.
  if (Status != 0 || Transferred != kFptHeaderLen) return;
  const int32_t size = GetBe16(header + kFptBlockSizeAt);
  if (size == 0) return Error(ecBadMemoBlock, mfBadBlock);
  FileBlockSize = size;
}

bool TMemoFileFpt::ReadMemoHeader(int64_t block) {
  data_type_ = -1;
  data_length_ = 0;
  if (block <= 0 || FileBlockSize <= 0 || State != 2) return false;
  const int64_t at = block * FileBlockSize;
  const int64_t size = SizeInRecs();
  if (at > size - kFptHeaderLen) return false;
  uint8_t header[kFptHeaderLen];
  TBlockFile::ReadAt(at, header, kFptHeaderLen);
  if (Transferred != kFptHeaderLen) return false;
  data_start_ = at + kFptHeaderLen;
  const int64_t stored = GetBe32(header + 4);
  // The smallest limit wins. With 64-byte blocks, block 10 starts at 640 and its data at 648; in a
  // file of 700 bytes a stored length of 100 becomes 52.
  data_length_ = static_cast<int32_t>(std::min<int64_t>({stored, size - data_start_, INT32_MAX}));
  // Capped so that a huge stored type does not turn negative, which ReadBlock takes for no memo.
  data_type_ = static_cast<int32_t>(std::min<uint32_t>(GetBe32(header), INT32_MAX));
  return true;
}

int32_t TMemoFileFpt::ReadBlock(int64_t block) {
  uint8_t* buf = MemoCursor().BlockBuf;
  std::memset(buf, 0, kMemoBlockSize);
  // Pieces of the memo whose header was read last, counted from its first block.
  const int64_t piece = block - MemoBlock;
  if (piece < 0 || data_type_ < 0) return 0;
  const int64_t from = piece * kMemoBlockSize;
  if (from >= data_length_) return 0;
  const auto count = static_cast<int32_t>(std::min<int64_t>(kMemoBlockSize, data_length_ - from));
  TBlockFile::ReadAt(data_start_ + from, buf, count);
  return static_cast<int32_t>(std::clamp<int64_t>(TransferredBytes, 0, count));
}

TMemoRead TMemoFileFpt::ReadMemo(int32_t block, TMemoByteSink* sink, bool /*binary*/) {
  if (!ReadMemoHeader(block)) {
    // Past the end, or cut off inside its block header.
    if (block > 0 && sink) ++PastEnd;
    return {};
  }
  if (sink) {
    const int32_t avail = BeginRead(block);
    if (avail > 0) HandOut(avail, 0, data_length_, false, *sink);
  }
  return {data_type_};
}

}  // namespace velmora
