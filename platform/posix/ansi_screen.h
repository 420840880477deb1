// The console's model of a terminal screen: a grid of cells (byte and attribute) that the calls
// change cheaply, and Draw, which returns the ANSI sequences that bring the terminal from what
// was drawn last to the grid, so that drawing can be done seldom however often the grid changes.
//
// Text attributes are the DOS kind (background high nibble, foreground low) and become ANSI
// colours; the start colours are the terminal's own (SGR 0). A screen made without colours
// writes no colour sequence at all, only text, positions and the clearing. Bytes are shown through
// the given code page table as UTF-8; control bytes show as "?". Writing past the last column
// wraps, an LF on the last row scrolls the grid up by one row. Positions outside the grid are
// clamped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class AnsiScreen {
 public:
  // `glyphs`: byte -> code point for bytes 128-255 (nullptr: shown as "?").
  AnsiScreen(int width, int height, const uint16_t* glyphs, bool colors = true);

  void ClearScreen();  // in the start colours; cursor to 1,1
  void SetColor(uint8_t attr) { attr_ = attr; }
  void GotoXY(int column, int row);
  int WhereX() const { return column_; }
  int WhereY() const { return row_; }
  void ClearToEndOfRow();  // in the current colour
  void Write(std::string_view text);

  bool Dirty() const { return dirty_; }
  // The sequences that draw every change since the last Draw and put the cursor in place.
  std::string Draw();

 private:
  static constexpr int16_t kStartColors = -1;
  struct Cell {
    char ch = ' ';
    int16_t attr = kStartColors;
    bool operator==(const Cell&) const = default;
  };
  Cell& At(int column, int row) { return cells_[(row - 1) * width_ + (column - 1)]; }
  void NextRow();
  void AppendGlyph(std::string& out, char c) const;
  static void AppendColor(std::string& out, int16_t attr);

  int width_;
  int height_;
  const uint16_t* glyphs_;
  bool colors_;
  std::vector<Cell> cells_;
  std::vector<Cell> drawn_;
  bool clear_pending_ = false;
  bool dirty_ = false;
  uint8_t attr_ = 7;
  int column_ = 1;
  int row_ = 1;
};

}  // namespace velmora
