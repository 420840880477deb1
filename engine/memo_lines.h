// TMemoLines: the ordered list of the lines of a loaded memo. Each item is text length + 2 bytes:
// the line-end mark (13 hard return, 141 soft return), a length byte and at most 255 characters
// (longer texts are cut). Items are cut from blocks the list owns; FreeAll empties the list but
// keeps the blocks for the next memo, so loading memo after memo allocates nothing. An item stays
// where it is until FreeAll or the list's end, and the 16 bytes behind any item can be read, so
// that a line's text may be scanned in blocks of 16. A line may also be built in place: OpenLine
// gives room for 255 characters in a reserved item, CommitLine puts it at the end of the list. A
// full list grows by Delta items, or doubles when that is more, up to kMaxLines. An index outside
// the list ends the run with run-time error 213; growing past kMaxLines items ends it with run-time
// error 214. The list owns its items and releases their memory when it is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

constexpr uint8_t HardReturn = 13;
constexpr uint8_t SoftReturn = 141;
// The most items a list can hold.
constexpr int32_t kMaxLines = 134217728;

class TMemoLines {
 public:
  TMemoLines(int32_t limit = 50, int32_t delta = 10);
  ~TMemoLines();
  TMemoLines(const TMemoLines&) = delete;
  TMemoLines& operator=(const TMemoLines&) = delete;

  void AddLine(std::string_view text, uint8_t mark);
  void InsertAt(uint8_t mark, std::string_view text, int32_t index);  // index == Count appends
  // Room for the characters of a new last line (at most 255), valid until the next change of the
  // list; nothing is in the list until CommitLine.
  char* OpenLine();
  // Appends the open line with its first `len` characters (at most 255) and `mark`.
  void CommitLine(int32_t len, uint8_t mark);
  const uint8_t* At(int32_t index) const;  // the item: mark, length byte, characters
  void FreeAll();
  int32_t TotalSize() const;  // sum of (text length + 2) over all items

  // Helpers over an item.
  static uint8_t MarkOf(const uint8_t* item) { return item[0]; }
  static std::string TextOf(const uint8_t* item) {
    return std::string(reinterpret_cast<const char*>(item + 2), item[1]);
  }

  uint8_t** Items = nullptr;
  int32_t Count = 0;
  int32_t Limit = 0;
  int32_t Delta = 10;

 private:
  void SetLimit(int32_t limit);
  uint8_t* NewItem(size_t size);
  // A new item of `mark` and the first 255 bytes of `text` at the most.
  uint8_t* MakeItem(uint8_t mark, std::string_view text);
  // Makes room for one more item, or ends the run with run-time error 214.
  void Grow();

  static constexpr size_t kBlockSize = 16384;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  size_t block_ = 0;         // the block items are cut from
  size_t used_ = 0;          // bytes of it already cut
  uint8_t* open_ = nullptr;  // the item OpenLine reserved
};

}  // namespace velmora
