// LoadMemo: turns the stored text of one memo into lines, piece by piece as ReadMemo hands it on.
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
  if (c.LineLen > 0) line.Add(c.LineLen, HardReturn);
}

bool IsBreak(char ch) {
  return ch == ' ' || ch == '-';
}

// A line longer than `width` is broken after its last blank or hyphen, or hard after `width`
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

void TMemoFile::LoadMemo(int32_t block) {
  if (Lines->Count > 0) Lines->FreeAll();
  // Width + 1 characters must fit the line buffer whatever Width holds.
  struct LineSink final : TMemoByteSink {
    LineSink(TMemoLines& list, int32_t w) : line(list), width(std::clamp(w, 1, 254)) {}
    void Bytes(std::string_view piece) override {
      TMemoCursor& c = MemoCursor();
      for (const char b : piece) TakeByte(c, line, width, static_cast<uint8_t>(b));
    }
    ListLines line;
    int32_t width;
  };
  TMemoCursor& c = MemoCursor();
  c.LineLen = 0;
  LineSink sink(*Lines, Width);
  ReadMemo(block, &sink, false);
  EndText(c, sink.line);
}

}  // namespace velmora
