// TFieldDesc: one 32-byte field descriptor of a table, as read from the table header. Bytes 12-15
// and 18-19 are not taken from the file: after reading, the table stores there the field's
// position in the record buffer (1 for the first field) and its number (1 for the first
// descriptor), so that field access needs no summing.
//
//   offset size meaning
//   0      11   name, padded with bytes 0; the name ends before the first byte 0
//   11     1    type letter ("C", "N", "F", "D", "L", "M", ... every letter is accepted)
//   12     4    in memory: position in the record buffer
//   16     1    field length, 0 to 255
//   17     1    decimal count
//   18     2    in memory: field number
//   20     12   not read
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

struct TFieldDesc {
  uint8_t Name[11];
  char Type;
  int32_t Pos;
  uint8_t Len;
  uint8_t Dec;
  int16_t Num;
  uint8_t Reserved[12];
};

static_assert(sizeof(TFieldDesc) == 32);
static_assert(offsetof(TFieldDesc, Type) == 11);
static_assert(offsetof(TFieldDesc, Pos) == 12);
static_assert(offsetof(TFieldDesc, Len) == 16);
static_assert(offsetof(TFieldDesc, Num) == 18);

}  // namespace velmora
