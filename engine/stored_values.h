// Decoders of the binary values that tables of the other dialects store, beside FoxPro's
// (foxpro_format.h). Each takes the field's stored bytes; a field of another size than the one
// given is read as far as its bytes go.
//
// Little-endian, as FoxPro and Harbour write them (also into tables marked dBase III):
//   I        1, 2, 3, 4 or 8 bytes   signed two's complement (Harbour; FoxPro's I has 4)
//   ^        8 bytes                 row version, an unsigned 64-bit counter (Harbour)
//   T, @, =  8 bytes                 Julian day number (32 bits; 0: empty) and milliseconds since
//                                    midnight (32 bits); = is Harbour's modification time
//
// dBase 7, big-endian and ordered, so that the bytes sort as the values do:
//   I, +     4 bytes   two's complement with the sign bit flipped: 1 is 80 00 00 01, -1 is
//                      7F FF FF FF, 0 is 80 00 00 00
//   O        8 bytes   IEEE double: a positive value with its sign bit set, a negative one with
//                      every bit inverted (1.0 is BF F0 00 00 00 00 00 00)
//   @        8 bytes   a double as O: milliseconds since 0001-01-01 00:00 counted from day 1, so
//                      that 0001-01-01 is 86,400,000 (2020-01-01 12:00 is C2 CC F9 3C 26 A5 00 00)
// Bytes that are all 0 are dBase 7's empty value (no number it stores looks so).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/byte_order.h"

namespace velmora {

// A date-time as a Julian day number (0: none) and the milliseconds into that day.
struct TStoredStamp {
  int64_t day = 0;
  int64_t ms = 0;
};

// Julian day number of 0001-01-01, day 1 of dBase 7's count.
constexpr int64_t kJulianDayOfYear1 = 1721426;
constexpr int64_t kMsPerDay = 86400000;

namespace stored_detail {
inline const uint8_t* Bytes(std::string_view s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}
// The first `n` bytes at most, most significant first.
inline uint64_t Be(std::string_view s, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n && i < s.size(); ++i) v = v << 8 | Bytes(s)[i];
  return v;
}
}  // namespace stored_detail

inline bool StoredIsZero(std::string_view s) {
  for (char c : s) {
    if (c != 0) return false;
  }
  return true;
}

// Harbour's and FoxPro's I: 1 to 8 bytes, sign-extended from the last one.
inline int64_t StoredLeInt(std::string_view s) {
  const size_t n = s.size() < 8 ? s.size() : 8;
  if (n == 0) return 0;
  uint64_t v = GetLe(stored_detail::Bytes(s), n);
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t{0} << (8 * n);
  return static_cast<int64_t>(v);
}

inline uint64_t StoredLeCounter(std::string_view s) {
  return GetLe(stored_detail::Bytes(s), s.size() < 8 ? s.size() : 8);
}

inline TStoredStamp StoredLeStamp(std::string_view s) {
  const auto* p = stored_detail::Bytes(s);
  TStoredStamp t;
  t.day = s.size() >= 4 ? GetLe32(p) : 0;
  t.ms = s.size() >= 8 ? GetLe32(p + 4) : 0;
  return t;
}

inline int32_t StoredOrderedInt32(std::string_view s) {
  return static_cast<int32_t>(static_cast<uint32_t>(stored_detail::Be(s, 4)) ^ 0x80000000u);
}

inline double StoredOrderedDouble(std::string_view s) {
  const size_t n = s.size() < 8 ? s.size() : 8;
  if (n == 0) return 0;
  uint64_t bits = stored_detail::Be(s, n) << (8 * (8 - n));
  const uint64_t sign = uint64_t{1} << 63;
  bits = (bits & sign) ? bits & ~sign : ~bits;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Empty (day 0) for bytes all 0 and for a value that is no time since day 1.
inline TStoredStamp StoredOrderedStamp(std::string_view s) {
  if (StoredIsZero(s)) return {};
  const double ms = StoredOrderedDouble(s);
  if (!std::isfinite(ms) || ms < kMsPerDay || ms > 1e17) return {};
  const auto whole = static_cast<int64_t>(std::llround(ms));
  return {kJulianDayOfYear1 - 1 + whole / kMsPerDay, whole % kMsPerDay};
}

}  // namespace velmora
