// Conversions between texts and numbers, and the small text routines the table uses for field
// names and stored values. A blank is the space character only. Texts are short texts: results
// longer than 255 characters are cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// The longest text the routines below give.
constexpr size_t kShortText = 255;

// The letters a logical field stores for true.
constexpr bool IsTrueLetter(char c) {
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

std::string UpperStr(std::string_view s);
// The first `count` bytes as text, cut before the first byte 0.
std::string FieldNameStr(const uint8_t* bytes, int count);
std::string PadLeft(std::string_view s, int width);   // right-justified, keeps the last `width`
std::string PadRight(std::string_view s, int width);  // left-justified, cut after `width`
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string SubStr(std::string_view s, int start, int count);  // 1-based
std::string BoolToText(bool flag);
bool TextIsTrue(std::string_view s);  // one of the letters of IsTrueLetter
// Fixed point, right-justified in at least `width` characters; `width` and `decimals` are taken
// within 0 to 255.
std::string NumToText(long double value, int width, int decimals);

// Signed 32-bit from text: blanks, sign, decimal digits or "$" and hex digits, nothing after.
// Anything else, or an overflow, gives 0. Hex digits give a 32-bit pattern read as signed
// ("$FFFFFFFF" is -1, more than 8 significant digits overflow); a minus negates it.
int32_t TextToInt(std::string_view s);
// The same reading, telling a valid "0" apart from a text that is no integer: false leaves
// *value unchanged.
bool ParseInt(std::string_view s, int32_t* value);
// Floating value from text: blanks, sign, digits, point, digits, exponent; nothing after.
// Anything else, an exponent of magnitude 4999 or more, or an overflow, gives 0. The value is
// the nearest long double, whatever the process locale.
long double TextToReal(std::string_view s);

}  // namespace velmora
