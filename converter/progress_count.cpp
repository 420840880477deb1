#include "converter/progress_count.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace velmora {

ProgressCount::ProgressCount(Console& con, int column, std::function<int32_t()> record_count)
    : con_(con), column_(column), record_count_(std::move(record_count)) {
  previous_ = SetHeldText(this);
}

ProgressCount::~ProgressCount() {
  Bring();
  SetHeldText(previous_);
}

void ProgressCount::Show(int32_t rec) {
  const bool reread = count_ < 0 || rec > count_;
  const bool redraw = !reread && con_.WantsRedraw();
  const int32_t count = reread || redraw ? record_count_() : count_;
  Take(rec, count);
  if (reread || redraw) Bring();
}

void ProgressCount::Refresh() {
  Take(rec_, record_count_());
  Bring();
}

void ProgressCount::Bring() {
  if (!unwritten_) return;
  unwritten_ = false;
  Write();
}

void ProgressCount::Take(int32_t rec, int32_t count) {
  // The console shows what the counts written one over another leave: a count that the next
  // may not cover wholly (the record count changed, or the record number went back) is written
  // before it.
  if (unwritten_ && (count != count_ || rec < rec_)) Bring();
  rec_ = rec;
  count_ = count;
  unwritten_ = true;
}

void ProgressCount::Write() {
  char text[32];
  char* end = std::to_chars(text, text + 15, rec_).ptr;
  *end++ = '/';
  end = std::to_chars(end, text + sizeof text, count_).ptr;
  con_.GotoXY(column_, con_.WhereY());
  con_.Write(std::string_view(text, static_cast<size_t>(end - text)));
}

bool ProgressCount::EscAfterRecord(int32_t next_rec, bool pause) {
  constexpr int kEsc = 27;
  bool esc = false;
  if (con_.KeyPressed()) {
    Refresh();
    esc = con_.ReadKey() == kEsc;
  }
  if (pause && next_rec % 100 == 0) {
    Refresh();
    con_.Delay(32);
  }
  return esc;
}

}  // namespace velmora
