/*
 * Holds two grids: cells_ is what the screen should show, drawn_ what the terminal was last told
 * to show. The writing calls touch only cells_, the cursor and the flags; Draw compares the grids,
 * emits sequences for the cells that differ and copies those into drawn_. The caller must send
 * each string Draw returns, in order, or drawn_ no longer matches the terminal.
 */
#include "platform/posix/ansi_screen.h"

#include <algorithm>

#include "platform/utf8.h"

namespace velmora {

namespace {
// DOS colour number (0-7) -> ANSI colour number.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

AnsiScreen::AnsiScreen(int width, int height, const uint16_t* glyphs, bool colors)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      glyphs_(glyphs),
      colors_(colors),
      cells_(static_cast<size_t>(width_) * height_),
      drawn_(cells_) {}

void AnsiScreen::ClearScreen() {
  std::fill(cells_.begin(), cells_.end(), Cell{});
  clear_pending_ = true;
  dirty_ = true;
  column_ = 1;
  row_ = 1;
}

void AnsiScreen::GotoXY(int column, int row) {
  column_ = std::clamp(column, 1, width_);
  row_ = std::clamp(row, 1, height_);
  dirty_ = true;
}

void AnsiScreen::ClearToEndOfRow() {
  // After a write in the last column column_ is width_ + 1, so the loop does nothing and that last
  // character stays.
  for (int c = column_; c <= width_; ++c) At(c, row_) = Cell{' ', attr_};
  dirty_ = true;
}

void AnsiScreen::NextRow() {
  if (row_ < height_) {
    ++row_;
    return;
  }
  // The scroll happens in the grid alone: the rows move up one, the last is blanked in the start
  // colours and row_ stays at height_. Draw then sees it as ordinary changed cells.
  std::move(cells_.begin() + width_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width_, cells_.end(), Cell{});
}

void AnsiScreen::Write(std::string_view text) {
  for (char c : text) {
    if (c == '\r') {
      column_ = 1;
    } else if (c == '\n') {
      NextRow();
    } else {
      // The wrap waits for the next character, so a row filled exactly to its end does not scroll
      // the screen by itself, and a CR LF after it moves down one row, not two.
      if (column_ > width_) {
        column_ = 1;
        NextRow();
      }
      At(column_, row_) = Cell{c, attr_};
      ++column_;
    }
  }
  dirty_ = true;
}

void AnsiScreen::AppendColor(std::string& out, int16_t attr) {
  if (attr == kStartColors) {
    out += "\x1b[0m";
    return;
  }
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x0F;
  out += "\x1b[0;";
  // The leading 0 in the sequence resets earlier attributes. Attribute 0x1E has foreground 14 and
  // background 1, giving 90 + 3 and 40 + 4: "0;93;44".
  out += std::to_string((fg & 8 ? 90 : 30) + kAnsiColor[fg & 7]);
  out += ';';
  out += std::to_string((bg & 8 ? 100 : 40) + kAnsiColor[bg & 7]);
  out += 'm';
}

void AnsiScreen::AppendGlyph(std::string& out, char c) const {
  uint8_t b = static_cast<uint8_t>(c);
  if (b < 0x20 || b == 0x7F) {
    out += '?';
    return;
  }
  if (b < 0x80) {
    out += c;
    return;
  }
  uint32_t cp = glyphs_ ? glyphs_[b] : 0xFFFF;
  if (cp == 0xFFFF || cp < 0x20) {
    out += '?';
  } else {
    AppendUtf8(out, cp);
  }
}

std::string AnsiScreen::Draw() {
  std::string out;
  dirty_ = false;
  if (clear_pending_) {
    out += colors_ ? "\x1b[0m\x1b[2J" : "\x1b[2J";
    // The terminal is blank after the clear, so drawn_ must be too; otherwise text equal to what
    // stood there before would be skipped.
    std::fill(drawn_.begin(), drawn_.end(), Cell{});
    clear_pending_ = false;
  }
  int at_row = 0, at_col = 0;  // where the terminal's cursor stands, 0 when not known
  // No cell can hold this value, attributes being -1 or 0 to 255, so the first changed cell sets
  // its colour.
  int16_t color = 0x7FFF;      // the terminal's colour, not known yet
  for (int r = 1; r <= height_; ++r) {
    for (int c = 1; c <= width_; ++c) {
      size_t i = static_cast<size_t>(r - 1) * width_ + (c - 1);
      if (cells_[i] == drawn_[i]) continue;
      if (at_row != r || at_col != c) {
        out += "\x1b[" + std::to_string(r) + ';' + std::to_string(c) + 'H';
      }
      if (colors_ && cells_[i].attr != color) {
        color = cells_[i].attr;
        AppendColor(out, color);
      }
      AppendGlyph(out, cells_[i].ch);
      drawn_[i] = cells_[i];
      at_row = r;
      at_col = c < width_ ? c + 1 : 0;  // no assumption about the wrap at the last column
    }
  }
  if (color != 0x7FFF) out += "\x1b[0m";
  out += "\x1b[" + std::to_string(row_) + ';' + std::to_string(std::min(column_, width_)) + 'H';
  return out;
}

}  // namespace velmora
