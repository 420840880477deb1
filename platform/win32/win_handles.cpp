/*
 * Maps numbers to HANDLEs through a vector in which INVALID_HANDLE_VALUE marks a free slot. Add
 * fills the lowest free slot first, and the vector never shrinks, so numbers in use stay valid.
 */
#include "platform/win32/win_handles.h"

namespace velmora::win32 {

FileHandle HandleTable::Add(HANDLE h) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i] == INVALID_HANDLE_VALUE) {
      slots_[i] = h;
      return static_cast<FileHandle>(i + 1);
    }
  }
  slots_.push_back(h);
  return static_cast<FileHandle>(slots_.size());
}

HANDLE HandleTable::Get(FileHandle f) const {
  if (f < 1 || static_cast<size_t>(f) > slots_.size()) return INVALID_HANDLE_VALUE;
  return slots_[f - 1];
}

HANDLE HandleTable::Remove(FileHandle f) {
  HANDLE h = Get(f);
  if (h != INVALID_HANDLE_VALUE) slots_[f - 1] = INVALID_HANDLE_VALUE;
  return h;
}

}  // namespace velmora::win32
