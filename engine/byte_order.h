// The unsigned integers of the file formats as bytes: little-endian in tables, .DBT memo files
// and FoxPro field values, big-endian in .FPT memo files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

constexpr uint16_t GetLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
constexpr uint32_t GetLe32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// The `n` bytes at `p` (`n` at most 8), least significant first.
constexpr uint64_t GetLe(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}

constexpr uint16_t GetBe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
constexpr uint32_t GetBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The low `n` bytes of `v` at `p`, least significant first.
constexpr void PutLe(uint8_t* p, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
constexpr void PutLe16(uint8_t* p, uint16_t v) {
  PutLe(p, v, 2);
}
constexpr void PutLe32(uint8_t* p, uint32_t v) {
  PutLe(p, v, 4);
}

}  // namespace velmora
