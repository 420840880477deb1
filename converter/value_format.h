// The text of field values as the script and the dump file carry them: trimmed stored text,
// numbers in fixed point, memo texts and logical values as T or F. Pure functions;
// none of them fails.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Text without its leading and trailing characters of code 32 and below.
inline std::string_view TrimControl(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  // Trailing blanks go 8 at a time: no byte of a word is above 32 when adding 95 to each sets
  // no top bit (a byte of 161 or more has its own top bit set).
  while (text.size() >= 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + text.size() - 8, 8);
    if (((word | (word + 0x5F5F5F5F5F5F5F5FULL)) & 0x8080808080808080ULL) != 0) break;
    text.remove_suffix(8);
  }
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

// The number text of a numeric field from its stored text, worked out on its decimal digits
// (never through binary floating point): Decimals digits behind a "." (no point when 0), "-" in
// front where the text has one, no blanks and no exponent. Blanks and NUL bytes before and
// after the number are padding, so a left-aligned or NUL-padded number is read as it stands.
// The number: an optional sign, digits with an optional "." and more digits (at least one
// digit), optionally "E" or "e" and a whole exponent from -4998 to 4998; digits behind the
// field's decimals are rounded half away from zero. Any other text, and padding alone, is 0.
std::string NumberValue(std::string_view stored, int decimals);

// The same text as NumberValue put at Out, which has room for Stored's length + Decimals + 3
// bytes, for the plain forms (padding, a sign, digits, a point, at most Decimals digits behind
// it); returns the end of the text, or nullptr (nothing meaningful at Out) for any other text.
char* PutStoredNumber(std::string_view stored, int decimals, char* out);

// The value of a memo from its stored text, before escaping: each line break (CR LF, CR alone,
// LF alone) becomes one LF; a soft return (0x8D followed by LF) becomes one blank, or nothing
// where the line so far is empty or ends in a blank or "-"; a 0x8D not followed by LF, and every
// other byte, stays as it is. A line break at the very end is dropped; long lines are not
// broken.
std::string MemoValue(std::string_view stored);

// The column value of a logical field: 'T' for T, t, Y and y; 'F' for F, f, N and n (after
// trimming); nothing for any other text, which is then written as character text.
std::optional<char> LogicalValue(std::string_view stored);

}  // namespace velmora
