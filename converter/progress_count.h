// The count on a table's progress line, "record number/record count", written only when it can
// be seen, so that a record costs no console write.
//
// The console shows what writing the count for every record would show: the count is written
// when the console may draw soon (WantsRedraw), before a key read or a wait (Refresh), and before
// any other use of the console. For that last case the count is the console's held text
// (console.h) from construction to destruction: text kept back, which Con() writes out (Bring)
// before anything else reaches the console. The record count, which asks the system for the
// file's size, is taken anew only when the count is written or the record number passes it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/console.h"

namespace velmora {

class ProgressCount final : public HeldText {
 public:
  // The count written at the given column of the console's current line; record_count gives
  // the table's number of records as it stands.
  ProgressCount(Console& con, int column, std::function<int32_t()> record_count);
  ~ProgressCount();
  ProgressCount(const ProgressCount&) = delete;
  ProgressCount& operator=(const ProgressCount&) = delete;

  // Called for each record, before it is written, with its record number.
  void Show(int32_t rec);
  // Writes the count up to date before the console draws the line unasked (a key read, a wait).
  void Refresh();
  // Writes the count of the last record shown, if it is not on the console yet.
  void Bring() override;
  // What follows each record: a waiting key is read (true when it is Esc), and with `pause`
  // the run waits 32 ms when `next_rec`, the record number the table has moved to, is a
  // multiple of 100. A key test draws only when the console asked for a frame, and Show wrote
  // the count then; a key read and a wait draw after Refresh.
  bool EscAfterRecord(int32_t next_rec, bool pause);

 private:
  void Take(int32_t rec, int32_t count);
  void Write();

  Console& con_;
  int column_;
  std::function<int32_t()> record_count_;
  HeldText* previous_ = nullptr;
  bool unwritten_ = false;  // the count of rec_ and count_ is not on the console yet
  int32_t rec_ = 0;
  int32_t count_ = -1;
};

}  // namespace velmora
