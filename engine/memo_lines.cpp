/*
 * Keeps the lines as an array of pointers, Items, to byte items cut one after another from large
 * blocks. Adding a line takes its bytes through NewItem and then enters the pointer; OpenLine and
 * CommitLine split these two steps so that a caller can fill in the text between them. Growing or
 * shifting the list moves pointers only, so the items stay in place.
 */
#include "engine/memo_lines.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_block.h"
#include "platform/runtime.h"

namespace velmora {

TMemoLines::TMemoLines(int32_t limit, int32_t delta) : Delta(delta) {
  SetLimit(limit);
}

TMemoLines::~TMemoLines() {
  FreeAll();
  // Only the pointer array is deleted by hand; the items lie in blocks_, which frees itself.
  delete[] Items;
}

void TMemoLines::SetLimit(int32_t limit) {
  // A limit below Count is raised to Count, so no line is dropped.
  limit = std::clamp(limit, Count, kMaxLines);
  if (limit == Limit) return;
  auto** items = new uint8_t*[std::max(limit, 1)];
  if (Count > 0) std::memcpy(items, Items, sizeof(uint8_t*) * Count);
  delete[] Items;
  Items = items;
  Limit = limit;
}

uint8_t* TMemoLines::MakeItem(uint8_t mark, std::string_view text) {
  const size_t len = std::min<size_t>(text.size(), 255);
  uint8_t* item = NewItem(len + 2);
  item[0] = mark;
  item[1] = static_cast<uint8_t>(len);
  if (len > 0) std::memcpy(item + 2, text.data(), len);
  return item;
}

void TMemoLines::AddLine(std::string_view text, uint8_t mark) {
  if (Count == Limit) return InsertAt(mark, text, Count);  // InsertAt grows the list
  Items[Count++] = MakeItem(mark, text);
}

void TMemoLines::InsertAt(uint8_t mark, std::string_view text, int32_t index) {
  if (index < 0 || index > Count) RunError(reListIndex, "TMemoLines.InsertAt");
  if (Count == Limit) Grow();
  uint8_t* item = MakeItem(mark, text);
  if (index < Count)
    std::memmove(Items + index + 1, Items + index, sizeof(uint8_t*) * (Count - index));
  Items[index] = item;
  ++Count;
}

void TMemoLines::Grow() {
  // Growing by Delta alone makes a long memo cost quadratic time; the list grows by at least
  // Delta and at most doubles.
  SetLimit(static_cast<int32_t>(
      std::min<int64_t>(static_cast<int64_t>(Limit) + std::max({Delta, Limit, 1}), kMaxLines)));
  // SetLimit stops at kMaxLines, so the list is still full here only once it has reached that
  // size.
  if (Count == Limit) RunError(reListOverflow, "TMemoLines.InsertAt");
}

char* TMemoLines::OpenLine() {
  open_ = NewItem(255 + 2);
  // Until CommitLine runs, another NewItem would hand out these same bytes. Committing 3
  // characters takes 5 bytes, not 257.
  used_ -= 255 + 2;  // cut when committed, to its length
  return reinterpret_cast<char*>(open_ + 2);
}

void TMemoLines::CommitLine(int32_t len, uint8_t mark) {
  if (Count == Limit) Grow();
  const auto n = static_cast<uint8_t>(std::clamp(len, 0, 255));
  open_[0] = mark;
  open_[1] = n;
  used_ += static_cast<size_t>(n) + 2;
  Items[Count++] = open_;
}

const uint8_t* TMemoLines::At(int32_t index) const {
  if (index < 0 || index >= Count) RunError(reListIndex, "TMemoLines.At");
  return Items[index];
}

// An item is not split: with 16200 bytes used, one of 257 would end at 16457, past 16384, and goes
// to the next block. That block may be left from an earlier memo; a new one is allocated only when
// there is none.
uint8_t* TMemoLines::NewItem(size_t size) {
  if (block_ < blocks_.size() && used_ + size > kBlockSize) {
    ++block_;
    used_ = 0;
  }
  if (block_ == blocks_.size())
    blocks_.push_back(std::make_unique<uint8_t[]>(kBlockSize + kByteBlockSize));
  uint8_t* item = blocks_[block_].get() + used_;
  used_ += size;
  return item;
}

void TMemoLines::FreeAll() {
  Count = 0;
  block_ = 0;
  used_ = 0;
}

int32_t TMemoLines::TotalSize() const {
  // Summed in 64 bits because kMaxLines items of up to 257 bytes exceed 32 bits.
  int64_t total = 0;
  for (int32_t i = 0; i < Count; ++i) total += Items[i][1] + 2;
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

}  // namespace velmora
