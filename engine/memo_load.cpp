// LoadMemo: turns the stored text of one memo into lines, one block at a time.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/memo_file.h"
#include "engine/memo_format.h"

namespace velmora {

namespace {

constexpr uint8_t kSoftReturnByte = 0x8D;

// The line being built in place in the item the list reserved for it; each finished line is
// put in the list.
struct ListLines {
  explicit ListLines(TMemoLines& list) : lines(list), text(list.OpenLine()) {}
  void Add(int32_t len, uint8_t mark) {
    lines.CommitLine(len, mark);
    text = lines.OpenLine();
  }
  TMemoLines& lines;
  char* text;
};

// Ends the memo where it stands; an unfinished line becomes the last line.
template <typename Lines>
void EndText(TMemoCursor& c, Lines& line) {
  c.AtEnd = true;
  if (c.LineLen > 0) line.Add(c.LineLen, HardReturn);
}

bool IsBreak(char ch) {
  return ch == ' ' || ch == '-';
}

// A line longer than Width is broken after its last blank or hyphen, or hard after Width
// characters; what follows the break starts the next line.
template <typename Lines>
void Wrap(TMemoCursor& c, Lines& line, int32_t width) {
  int32_t k = c.LineLen;
  while (k > 0 && !IsBreak(line.text[k - 1])) --k;
  if (k == 0) k = width;
  const char* const rest = line.text + k;
  line.Add(k, SoftReturn);
  // The next line may begin right behind the one just committed: the ranges can overlap.
  std::memmove(line.text, rest, c.LineLen - k);
  c.LineLen -= k;
}

template <typename Lines>
void TakeByte(TMemoCursor& c, Lines& line, int32_t width, uint8_t b) {
  switch (b) {
    case kMemoEndMark:
      EndText(c, line);
      break;
    case kSoftReturnByte:
      if (c.LineLen > 0 && !IsBreak(line.text[c.LineLen - 1])) line.text[c.LineLen++] = ' ';
      break;
    case '\n':
      break;
    case '\r':
      line.Add(c.LineLen, HardReturn);
      c.LineLen = 0;
      break;
    default:
      line.text[c.LineLen++] = static_cast<char>(b);
  }
  if (c.LineLen > width) Wrap(c, line, width);
}

}  // namespace

int32_t TMemoFile::BeginLoad(int32_t block) {
  TMemoCursor& c = MemoCursor();
  MemoBlock = block;
  BlockCount = 0;
  if (Lines->Count > 0) Lines->FreeAll();
  // 0 is no memo; a negative number is no block of the file.
  if (block <= 0) return 0;
  const int32_t avail = ReadBlock(block);
  if (avail == 0) return 0;
  StartRead(c.TextLength, c.BufIndex, c.BytesSeen, c.AtEnd);
  c.LineLen = 0;
  return avail;
}

template <typename Target>
void TMemoFile::ScanText(int32_t avail, Target& line) {
  TMemoCursor& c = MemoCursor();
  // Width + 1 characters must fit the line buffer whatever Width holds.
  const int32_t width = std::clamp(Width, 1, 254);
  while (!c.AtEnd) {
    ++BlockCount;
    while (c.BufIndex < avail && !c.AtEnd) {
      TakeByte(c, line, width, c.BlockBuf[c.BufIndex]);
      ++c.BufIndex;
      ++c.BytesSeen;
      if (!c.AtEnd && c.BytesSeen == c.TextLength) EndText(c, line);
      // No memo is longer than its 32-bit length can count.
      if (!c.AtEnd && c.BytesSeen == INT32_MAX) EndText(c, line);
    }
    if (c.AtEnd) break;
    avail = ReadNextBlock(avail);
    if (avail == 0) break;
  }
  if (!c.AtEnd) EndText(c, line);
  c.BufIndex = 0;
}

void TMemoFile::LoadMemo(int32_t block) {
  const int32_t avail = BeginLoad(block);
  if (avail == 0) return;
  ListLines line(*Lines);
  ScanText(avail, line);
}

}  // namespace velmora
