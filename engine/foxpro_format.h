// The FoxPro and Visual FoxPro parts of the table and memo formats: version bytes, field flags,
// the memo file's header and block header, and the binary field values.
//
// Table versions: 0xF5 FoxPro 2 with a memo file (header as dBase III, memo pointers as decimal
// text); 0x30, 0x31 (auto-increment) and 0x32 (varchar) Visual FoxPro. A Visual FoxPro header
// holds, behind the descriptors' terminator, a 263-byte back-link to a database container, and
// each descriptor's byte 18 holds the field's flags. Header byte 28 bit 0x02: the table has a
// memo file.
//
// Binary field values (all little-endian):
//   I, +  4 bytes  signed 32-bit integer
//   B, O  8 bytes  IEEE double (B of Visual FoxPro; a dBase B is a memo pointer of 10)
//   Y     8 bytes  signed 64-bit integer, ten-thousandths (currency)
//   T, @  8 bytes  Julian day number (32 bits, 0 for an empty value) and milliseconds since
//                  midnight (32 bits)
//   M, G, P, W of 4 bytes: the memo's first block, unsigned 32-bit (longer: decimal text)
//
// The hidden system field _NullFlags (type "0") is a bit string, bit n in byte n div 8 at
// 1 << (n mod 8). Walking the other fields in order, each V or Q field takes the next bit (set:
// the value is shorter than the field, its length in the field's last byte), and then each
// nullable field the next one (set: the value is NULL). A _NullFlags field longer than these
// bits need, one bit for each field, gives each nullable field the bit of its place instead
// (as some writers lay it out; there are then no V or Q fields).
//
// Memo file (".FPT"), big-endian: header bytes 0-3 the next free block, bytes 6-7 the block size
// (1 to 65535). Block n starts at byte n * block size; a memo's first block begins with its type
// (4 bytes: 0 picture, 1 text, 2 object) and its length in bytes (4 bytes), then the data.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/byte_order.h"

namespace velmora {

constexpr uint8_t kFoxProMemoVersion = 0xF5;

inline bool IsVisualFoxProVersion(uint8_t v) {
  return v == 0x30 || v == 0x31 || v == 0x32;
}
inline bool IsFoxProVersion(uint8_t v) {
  return v == kFoxProMemoVersion || IsVisualFoxProVersion(v);
}

constexpr size_t kHeaderFlagsByte = 28;
constexpr uint8_t kHeaderHasMemo = 0x02;
constexpr size_t kDescriptorFlagsByte = 18;

// Field flags of a Visual FoxPro descriptor.
enum FieldFlag : uint8_t {
  ffSystem = 0x01,    // hidden, no column (_NullFlags)
  ffNullable = 0x02,  // may hold NULL
  ffBinary = 0x04,    // C, M, V: bytes, never converted
  ffAutoInc = 0x08,   // with 0x04: an auto-increment integer
};

constexpr char kNullFlagsType = '0';

// What a Visual FoxPro descriptor adds to a field: its flags, and its bits in _NullFlags
// (-1: none).
struct TFieldBits {
  uint8_t flags = 0;
  int16_t null_bit = -1;
  int16_t length_bit = -1;
};

// Field types whose value lives in the memo file.
inline bool IsMemoFileType(char type) {
  return type == 'M' || type == 'G' || type == 'P' || type == 'W';
}

// Memo block types.
enum FptBlockType : int32_t {
  fbPicture = 0,
  fbText = 1,
  fbObject = 2,
};
constexpr int32_t kFptHeaderLen = 8;    // type and length in front of a memo's data
constexpr int32_t kFptBlockSizeAt = 6;  // in the file header
constexpr int64_t kJulianDayOf1970 = 2440588;

// The binary values, from a stored field of exactly their size.
inline int32_t StoredInt32(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  return static_cast<int32_t>(GetLe(p, s.size() < 4 ? s.size() : 4));
}
inline int64_t StoredInt64(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  return static_cast<int64_t>(GetLe(p, s.size() < 8 ? s.size() : 8));
}
inline double StoredDouble(std::string_view s) {
  const uint64_t bits = static_cast<uint64_t>(StoredInt64(s));
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace velmora
