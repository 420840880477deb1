// Scanning text 16 bytes at a time: a block is loaded, compared with bytes of interest as a
// whole, and the compared places come back as a 16-bit mask (bit i for byte i), so that the
// first place of interest is one count of trailing zeros away. Where the compiler has no 16-byte
// vectors the same operations run on plain words; the results are the same.
#pragma once

#include <cstdint>
#include <cstring>

// On a target without 16-byte vector registers (32-bit x86 without SSE) the compiler warns at
// every call that passes or returns a block by value, about a calling convention that concerns
// no real interface: blocks go between inline functions only. The warning is silenced for this
// header; a source file that works on blocks names VELMORA_USES_BYTE_BLOCKS once, after its
// includes, which silences it from there to the end of that file alone (template instances are
// made at the end).
#if defined(__GNUC__) && !defined(__clang__)
#define VELMORA_USES_BYTE_BLOCKS _Pragma("GCC diagnostic ignored \"-Wpsabi\"")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#else
#define VELMORA_USES_BYTE_BLOCKS
#endif

namespace velmora {

using ByteBlock = uint8_t __attribute__((vector_size(16)));
constexpr size_t kByteBlockSize = sizeof(ByteBlock);

inline ByteBlock LoadBlock(const void* from) {
  ByteBlock block;
  std::memcpy(&block, from, sizeof block);
  return block;
}

inline void StoreBlock(void* to, ByteBlock block) {
  std::memcpy(to, &block, sizeof block);
}

// `value` in every byte.
inline ByteBlock Splat(uint8_t value) {
  ByteBlock block;
  std::memset(&block, value, sizeof block);
  return block;
}

// Every byte of the block that equals `value`, as 0xFF.
inline ByteBlock Equal(ByteBlock block, uint8_t value) {
  return reinterpret_cast<ByteBlock>(block == value);
}

// Every byte of the block that equals the byte in its place in `other`, as 0xFF.
inline ByteBlock Equal(ByteBlock block, ByteBlock other) {
  return reinterpret_cast<ByteBlock>(block == other);
}

// The mask of the bytes of a comparison result (each byte 0 or 0xFF).
inline uint32_t MaskOf(ByteBlock hits) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(
      __builtin_ia32_pmovmskb128(reinterpret_cast<char __attribute__((vector_size(16)))>(hits)));
#else
  uint32_t mask = 0;
  for (size_t i = 0; i < sizeof hits; ++i) mask |= static_cast<uint32_t>(hits[i] >> 7) << i;
  return mask;
#endif
}

// The mask of the first `n` places (`n` at most 16).
inline uint32_t FirstPlaces(size_t n) {
  return (uint32_t{1} << n) - 1;
}

inline int FirstPlace(uint32_t mask) {
  return __builtin_ctz(mask);
}

}  // namespace velmora

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
