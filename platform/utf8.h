// UTF-8 encoding and decoding of one code point, shared by the screen, the text conversion and
// the checks for UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// Appends code point `u` (at most 0x10FFFF, no surrogate) to `out` in UTF-8.
inline void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// One character of UTF-8 text as DecodeUtf8 finds it.
struct Utf8Char {
  enum Kind : uint8_t {
    kValid,     // a whole, shortest sequence of a code point that is no surrogate
    kInvalid,   // the byte at the place starts no valid sequence
    kCutShort,  // a valid start whose sequence the end of the text cuts
  };
  Kind kind;
  char32_t point;  // with kValid
  size_t length;   // with kValid: the bytes of the sequence; else 1
};

// The character at text[i] (i inside text). A byte below 128 is a character of its own.
inline Utf8Char DecodeUtf8(std::string_view text, size_t i) {
  const auto b = static_cast<uint8_t>(text[i]);
  if (b < 0x80) return {Utf8Char::kValid, b, 1};
  // The length of the sequence and the range of its second byte: no overlong form, no
  // surrogate, nothing above U+10FFFF.
  size_t length = 0;
  char32_t point = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2, point = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, point = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, point = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return {Utf8Char::kInvalid, 0, 1};
  }
  for (size_t k = 1; k < length; ++k) {
    if (i + k == text.size()) return {Utf8Char::kCutShort, 0, 1};
    const auto c = static_cast<uint8_t>(text[i + k]);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
      return {Utf8Char::kInvalid, 0, 1};
    }
    point = (point << 6) | (c & 0x3F);
  }
  return {Utf8Char::kValid, point, length};
}

// Whether text is UTF-8 throughout.
inline bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text, i);
    if (c.kind != Utf8Char::kValid) return false;
    i += c.length;
  }
  return true;
}

}  // namespace velmora
