// The table's read cache: whole records read ahead in one transfer, off unless SetBuffering
// switches it on. Header reads (positions below HeaderLen) always go to the file, and so do
// reads into a buffer smaller than a record: the cache hands out one whole record per read.
#include <algorithm>
#include <cstring>

#include "engine/dbf_data.h"
#include "platform/env.h"

namespace velmora {

namespace {

constexpr uint64_t kMaxCache = 32768;
constexpr uint64_t kReserve = 16384;

}  // namespace

void TDbfData::SetBuffering(bool on) {
  if (on && Buffered) return;
  Buffered = on;
  if (!on) {
    CacheBuf.reset();
    CacheSize = 0;
    return;
  }
  const uint64_t free_block = CurrentEnv()->LargestFreeBlock();
  uint64_t size =
      free_block > kMaxCache ? kMaxCache : (free_block > kReserve ? free_block - kReserve : 0);
  const uint64_t rec = static_cast<uint64_t>(std::max(RecLen, 1));
  size = std::max(size / rec, uint64_t{1}) * rec;
  CacheSize = static_cast<int32_t>(size);
  CacheBuf = std::make_unique<uint8_t[]>(size);
  CacheStart = -1;
}

void TDbfData::ReadAt(int64_t pos, void* buf, int32_t count) {
  if (!Buffered || !CacheBuf || pos < HeaderLen || count < RecLen) {
    TDbfFields::ReadAt(pos, buf, count);
    return;
  }
  if (CacheStart == -1 || pos < CacheStart || pos > CacheEnd) {
    TDbfFields::ReadAt(pos, CacheBuf.get(), CacheSize);
    CacheStart = pos;
    CacheEnd = pos + Transferred - RecLen;
  }
  if (pos > CacheEnd) {
    Transferred = 0;
    return;
  }
  Transferred = RecLen;
  std::memcpy(buf, CacheBuf.get() + (pos - CacheStart), static_cast<size_t>(RecLen));
}

void TDbfData::WriteAt(int64_t pos, const void* buf, int32_t count) {
  TDbfFields::WriteAt(pos, buf, count);
  if (Buffered) CacheStart = -1;
}

}  // namespace velmora
