// The dBase 7 parts of the table format: version bytes and header layout. Its memo file (.DBT)
// is laid out as dBase IV's (memo_format.h); its binary values are in stored_values.h.
//
// Table versions: 0x04 without a memo file, 0x8C with one.
//
// Header (68 bytes), then 48-byte field descriptors, the terminator 0x0D, and the field
// properties block, which the header length covers; the records follow the header.
//   offset size meaning
//   0-31        as in dBase III (version, date, record count, header and record length); byte 29
//               the language driver
//   32     32   language driver name, padded with bytes 0 (e.g. "DBWINUS0")
//   64     4    reserved
//
// Field descriptor (48 bytes):
//   offset size meaning
//   0      32   name, padded with bytes 0; up to 31 characters, blanks allowed ("Item ID")
//   32     1    type letter
//   33     1    length
//   34     1    decimal count
//   35     13   reserved, production index flag, next auto-increment value (not read)
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

constexpr uint8_t kDbase7Version = 0x04;
constexpr uint8_t kDbase7MemoVersion = 0x8C;

inline bool IsDbase7Version(uint8_t v) {
  return v == kDbase7Version || v == kDbase7MemoVersion;
}

constexpr size_t kDbase7HeaderLen = 68;
constexpr size_t kDbase7DriverNameAt = 32;
constexpr size_t kDbase7DriverNameLen = 32;
constexpr size_t kDbase7DescriptorLen = 48;

}  // namespace velmora
