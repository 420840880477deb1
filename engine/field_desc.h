// TFieldDesc: one field descriptor of a table, decoded from the table header (dbf_file.h gives
// the descriptor layouts). Besides what the file says, the table stores into it the field's
// position in the record buffer (1 for the first field) and its number (1 for the first
// descriptor), so that field access needs no summing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

struct TFieldDesc {
  // Room for the longest stored name (dBase 7: 32 bytes); the bytes behind a shorter stored
  // name are 0, so the name ends before the first byte 0.
  static constexpr size_t kNameBytes = 32;

  uint8_t Name[kNameBytes] = {};
  char Type = 0;     // type letter ("C", "N", "F", "D", "L", "M", ...)
  int32_t Pos = 0;   // position in the record buffer
  uint16_t Len = 0;  // bytes in the record; above 255 for a long character field
  uint8_t Dec = 0;   // decimal count; 0 for a long character field
  int16_t Num = 0;   // field number
};

}  // namespace velmora
