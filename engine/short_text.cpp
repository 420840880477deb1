/*
 * Converts between text and numbers and shapes short strings, returning copies that don't refer to
 * the caller's bytes. Text results stay within 255 characters, either because the count is limited
 * beforehand or because Cut shortens the finished string. The parsers check the form of the whole
 * text themselves before they accept a value, so even a trailing blank makes a text no number. No
 * variables are shared between calls, but TextToReal depends on the process locale and changes
 * errno.
 */
#include "engine/short_text.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ascii.h"

namespace velmora {

namespace {

std::string Cut(std::string s) {
  if (s.size() > kShortText) s.resize(kShortText);
  return s;
}

// Gives s.size() when only blanks remain, so a caller must test the index before it reads a
// character there.
size_t SkipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

}  // namespace

std::string UpperStr(std::string_view s) {
  std::string out(s.substr(0, kShortText));
  for (char& c : out) c = UpperAscii(c);
  return out;
}

std::string FieldNameStr(const uint8_t* bytes, int count) {
  std::string out;
  count = std::min(count, static_cast<int>(kShortText));
  for (int i = 0; i < count && bytes[i] != 0; ++i) out.push_back(static_cast<char>(bytes[i]));
  return out;
}

std::string PadLeft(std::string_view s, int width) {
  // The clamp comes before the cast: a negative width would otherwise become a huge size_t. At
  // width 3, "12345" gives "345" and "7" gives two blanks and "7".
  size_t w = static_cast<size_t>(std::clamp(width, 0, static_cast<int>(kShortText)));
  if (s.size() >= w) return std::string(s.substr(s.size() - w));
  return std::string(w - s.size(), ' ') + std::string(s);
}

std::string PadRight(std::string_view s, int width) {
  size_t w = static_cast<size_t>(std::clamp(width, 0, static_cast<int>(kShortText)));
  std::string out(s.substr(0, w));
  out.resize(w, ' ');
  return out;
}

std::string TrimLeft(std::string_view s) {
  return Cut(std::string(s.substr(SkipBlanks(s, 0))));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return Cut(std::string(s.substr(0, n)));
}

std::string SubStr(std::string_view s, int start, int count) {
  // A start below 1 counts as 1 and doesn't shorten the count: start -1 with count 2 takes "AB"
  // from "ABCD".
  size_t from = static_cast<size_t>(std::max(start, 1)) - 1;
  // substr throws for a start beyond the end, and a negative count cast to size_t would take the
  // whole rest.
  if (from >= s.size() || count <= 0) return std::string();
  return Cut(std::string(s.substr(from, static_cast<size_t>(count))));
}

std::string BoolToText(bool flag) {
  return flag ? "T" : "F";
}

bool TextIsTrue(std::string_view s) {
  return s.size() == 1 && IsTrueLetter(s[0]);
}

std::string NumToText(long double value, int width, int decimals) {
  // `width` and decimals beyond a short text could not be kept anyway; the cap also bounds the
  // buffer for huge values, whose fixed-point form runs to thousands of digits.
  width = std::clamp(width, 0, static_cast<int>(kShortText));
  decimals = std::clamp(decimals, 0, static_cast<int>(kShortText));
  // The first call only measures. 3.14159 with width 6 and 2 decimals needs 6 characters, "
  // 3.14"; the buffer has one more for the terminating zero, which the later resize drops.
  int needed = std::snprintf(nullptr, 0, "%*.*Lf", width, decimals, value);
  if (needed <= 0) return std::string();
  std::string out(static_cast<size_t>(needed) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%*.*Lf", width, decimals, value);
  out.resize(static_cast<size_t>(needed));
  return Cut(std::move(out));
}

int32_t TextToInt(std::string_view s) {
  int32_t value = 0;
  return ParseInt(s, &value) ? value : 0;
}

bool ParseInt(std::string_view s, int32_t* value) {
  size_t i = SkipBlanks(s, 0);
  bool negative = false;
  // Blanks are skipped before the sign only, so "- 5" is refused.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t first = i;
  if (i < s.size() && s[i] == '$') {
    // Hexadecimal digits give a 32-bit pattern, read as signed: "$FFFFFFFF" is -1.
    first = ++i;
    uint64_t bits = 0;
    for (; i < s.size() && HexDigit(s[i]) >= 0; ++i) {
      bits = bits * 16 + static_cast<uint64_t>(HexDigit(s[i]));
      // Testing after each digit keeps bits far below the 64-bit limit, and leading zeros cost
      // nothing: "$0000000001" is 1.
      if (bits > 0xFFFFFFFFu) return false;
    }
    if (i == first || i != s.size()) return false;
    uint32_t pattern = static_cast<uint32_t>(bits);
    // Unsigned negation wraps without undefined behaviour: "-$1" becomes the pattern FFFFFFFF,
    // which is -1.
    if (negative) pattern = 0u - pattern;
    *value = static_cast<int32_t>(pattern);
    return true;
  }
  int64_t magnitude = 0;
  // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
  const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    magnitude = magnitude * 10 + (s[i] - '0');
    if (magnitude > limit) return false;
  }
  if (i == first || i != s.size()) return false;
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

long double TextToReal(std::string_view s) {
  size_t i = SkipBlanks(s, 0);
  size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t int_digits = 0;
  size_t frac_digits = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) ++int_digits;
  size_t point = std::string_view::npos;
  if (i < s.size() && s[i] == '.') {
    point = i++;
    for (; i < s.size() && IsDigit(s[i]); ++i) ++frac_digits;
  }
  if (int_digits == 0 && point == std::string_view::npos) return 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_first = i;
    long exponent = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      // The cap keeps a long run of exponent digits from overflowing the long; a capped value is
      // still refused below.
      exponent = std::min(exponent * 10 + (s[i] - '0'), 100000L);
    }
    if (i == exp_first || exponent >= 4999) return 0;
  }
  if (i != s.size()) return 0;
  if (int_digits + frac_digits == 0) return 0;  // a sign or a point alone is no number

  // strtold reads the decimal point of the process locale: hand it that one.
  std::string copy(s.substr(start, i - start));
  if (point != std::string_view::npos) {
    const char* locale_point = std::localeconv()->decimal_point;
    copy.replace(point - start, 1, locale_point && *locale_point ? locale_point : ".");
  }
  errno = 0;
  long double value = std::strtold(copy.c_str(), nullptr);
  // ERANGE is also set for underflow, where the tiny or zero result is kept. Only an infinity
  // becomes 0, as for "1E4950", which passes the exponent test above.
  if (errno == ERANGE && std::isinf(value)) return 0;
  return value;
}

}  // namespace velmora
