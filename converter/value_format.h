// The text of field values as the script and the dump file carry them: trimmed stored text,
// numbers in fixed point and logical values as T or F. Pure functions; none of them fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Text without its leading and trailing bytes of code 32 and below.
std::string_view TrimControl(std::string_view text);

// The number text of a numeric field from its stored text, worked out on its decimal digits
// (never through binary floating point): `decimals` digits behind a "." (no point when 0), "-"
// in front where the text has one, no blanks and no exponent. Blanks and NUL bytes before and
// after the number are padding, so a left-aligned or NUL-padded number is read as it stands.
// The number: an optional sign, digits with an optional "." and more digits (at least one
// digit), optionally "E" or "e" and a whole exponent from -4998 to 4998; digits behind the
// field's decimals are rounded half away from zero. Any other text, and padding alone, is 0.
std::string NumberValue(std::string_view stored, int decimals);

// The same text put at `at` where it takes at most `space` bytes; returns its end, or nullptr
// (nothing meaningful at `at`) for a longer text. A number without a positive exponent takes at
// most the stored text's length + decimals + 3 bytes. The stored text must have 16 readable
// bytes behind it, and `at` 16 bytes of space behind the text.
char* PutNumber(char* at, size_t space, std::string_view stored, int decimals);

// The column value of a logical field: 'T' for T, t, Y and y; 'F' for F, f, N and n (after
// trimming); nothing for any other text, which is then written as character text.
std::optional<char> LogicalValue(std::string_view stored);

}  // namespace velmora
