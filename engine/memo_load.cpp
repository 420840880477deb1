// LoadMemo: turns the stored text of one memo into lines, one block at a time.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "engine/memo_file.h"
#include "engine/memo_format.h"

namespace velmora {

namespace {

constexpr uint8_t kSoftReturnByte = 0x8D;

void AddBuiltLine(TMemoCursor& c, TMemoLines& lines, int32_t len, uint8_t mark) {
  lines.AddLine(std::string_view(c.LineBuf, len), mark);
}

// Ends the memo where it stands; an unfinished line becomes the last line.
void EndText(TMemoCursor& c, TMemoLines& lines) {
  c.AtEnd = true;
  if (c.LineLen > 0) AddBuiltLine(c, lines, c.LineLen, HardReturn);
}

bool IsBreak(char ch) {
  return ch == ' ' || ch == '-';
}

// A line longer than Width is broken after its last blank or hyphen, or hard after Width
// characters; what follows the break starts the next line.
void Wrap(TMemoCursor& c, TMemoLines& lines, int32_t width) {
  int32_t k = c.LineLen;
  while (k > 0 && !IsBreak(c.LineBuf[k - 1])) --k;
  if (k == 0) k = width;
  AddBuiltLine(c, lines, k, SoftReturn);
  std::memmove(c.LineBuf, c.LineBuf + k, c.LineLen - k);
  c.LineLen -= k;
}

void TakeByte(TMemoCursor& c, TMemoLines& lines, int32_t width, uint8_t b) {
  switch (b) {
    case MemoEndMark:
      EndText(c, lines);
      break;
    case kSoftReturnByte:
      if (c.LineLen > 0 && !IsBreak(c.LineBuf[c.LineLen - 1])) c.LineBuf[c.LineLen++] = ' ';
      break;
    case '\n':
      break;
    case '\r':
      AddBuiltLine(c, lines, c.LineLen, HardReturn);
      c.LineLen = 0;
      break;
    default:
      c.LineBuf[c.LineLen++] = static_cast<char>(b);
  }
  if (c.LineLen > width) Wrap(c, lines, width);
}

}  // namespace

void TMemoFile::LoadMemo(int32_t block) {
  TMemoCursor& c = MemoCursor();
  MemoBlock = block;
  BlockCount = 0;
  if (Lines->Count > 0) Lines->FreeAll();
  // 0 is no memo; a negative number is no block of the file.
  if (block <= 0) return;
  int32_t avail = ReadBlock(block);
  if (avail == 0) return;
  StartRead(c.TextLength, c.BufIndex, c.BytesSeen, c.AtEnd);
  c.LineLen = 0;
  // Width + 1 characters must fit the line buffer whatever Width holds.
  const int32_t width = std::clamp(Width, 1, 254);
  while (!c.AtEnd) {
    ++BlockCount;
    while (c.BufIndex < avail && !c.AtEnd) {
      TakeByte(c, *Lines, width, c.BlockBuf[c.BufIndex]);
      ++c.BufIndex;
      ++c.BytesSeen;
      if (!c.AtEnd && c.BytesSeen == c.TextLength) EndText(c, *Lines);
      // No memo is longer than its 32-bit length can count.
      if (!c.AtEnd && c.BytesSeen == INT32_MAX) EndText(c, *Lines);
    }
    if (c.AtEnd) break;
    // A short block is the end of the file.
    if (avail < MemoBlockSize) break;
    avail = ReadBlock(static_cast<int64_t>(MemoBlock) + BlockCount);
    c.BufIndex = 0;
    if (avail == 0) break;
  }
  if (!c.AtEnd) EndText(c, *Lines);
  c.BufIndex = 0;
}

}  // namespace velmora
