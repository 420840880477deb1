#include "converter/value_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace velmora {

std::string_view FormatNumber(long double value, int decimals, NumberText& buffer) {
  int n = std::snprintf(buffer.text, sizeof buffer.text, "%.*Lf", decimals, value);
  if (n < 0) return {};
  if (static_cast<size_t>(n) >= sizeof buffer.text) n = sizeof buffer.text - 1;
  return std::string_view(buffer.text, static_cast<size_t>(n));
}

namespace {
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
}  // namespace

bool FormatStoredNumber(std::string_view stored, int decimals, NumberText& buffer,
                        std::string_view* text) {
  char* const end = PutStoredNumber(stored, decimals, buffer.text);
  if (end == nullptr) return false;
  *text = std::string_view(buffer.text, static_cast<size_t>(end - buffer.text));
  return true;
}

char* PutStoredNumber(std::string_view stored, int decimals, char* out) {
  constexpr int kMaxDecimals = 18;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (decimals < 0 || decimals > kMaxDecimals) return nullptr;
  const char* p = stored.data();
  const char* const end = p + stored.size();
  while (p < end && *p == ' ') ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* int_begin = p;
  while (p < end && IsDigit(*p)) ++p;
  const char* const int_end = p;
  const char* frac_begin = p;
  if (p < end && *p == '.') {
    frac_begin = ++p;
    while (p < end && IsDigit(*p)) ++p;
  }
  const char* const frac_end = p;
  if (p != end) return nullptr;
  const auto fraction = static_cast<size_t>(frac_end - frac_begin);
  if (int_begin == int_end && fraction == 0) return nullptr;
  if (fraction > static_cast<size_t>(decimals)) return nullptr;
  while (int_begin < int_end && *int_begin == '0') ++int_begin;
  const auto int_digits = static_cast<size_t>(int_end - int_begin);
  // The value in units of the last decimal must stay below 2^63: the nearest extended-precision
  // value then lies within half a unit, so the text is the decimal's. Up to 18 digits always do;
  // with an integer part its first digit is not 0, so 20 digits never do.
  const size_t scaled_digits = int_digits + static_cast<size_t>(decimals);
  if (int_digits > 0 && scaled_digits > 18) {
    if (scaled_digits > 19) return nullptr;
    uint64_t scaled = 0;
    for (const char* q = int_begin; q < int_end; ++q) scaled = scaled * 10 + (*q - '0');
    for (const char* q = frac_begin; q < frac_end; ++q) scaled = scaled * 10 + (*q - '0');
    for (size_t k = fraction; k < static_cast<size_t>(decimals); ++k) scaled *= 10;
    if (scaled >= kLimit) return nullptr;
  }
  if (negative) *out++ = '-';  // also for a zero: the stored "-0" reads as negative zero
  if (int_digits == 0) {
    *out++ = '0';
  } else {
    std::memcpy(out, int_begin, int_digits);
    out += int_digits;
  }
  if (decimals > 0) {
    *out++ = '.';
    std::memcpy(out, frac_begin, fraction);
    out += fraction;
    const size_t pad = static_cast<size_t>(decimals) - fraction;
    std::memset(out, '0', pad);
    out += pad;
  }
  return out;
}

std::string MemoValue(std::string_view stored) {
  std::string text;
  bool line_empty = true;
  bool break_held = false;
  for (size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    const bool soft = c == '\x8D' && i + 1 < stored.size() && stored[i + 1] == '\n';
    if (c == '\r' || c == '\n') {
      if (break_held) text += '\n';
      break_held = true;
      line_empty = true;
      if (c == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
      continue;
    }
    if (soft) {
      ++i;
      if (line_empty || text.back() == ' ' || text.back() == '-') continue;
    }
    if (break_held) text += '\n';
    break_held = false;
    line_empty = false;
    text += soft ? ' ' : c;
  }
  return text;
}

std::string DateText(std::string_view stored) {
  std::string text(TrimControl(stored));
  if (text.empty()) return text;
  for (size_t position : {size_t{4}, size_t{7}}) {
    if (text.size() >= position) {
      text.insert(position, 1, '-');
    } else {
      text += '-';
    }
  }
  return text;
}

std::optional<char> LogicalValue(std::string_view stored) {
  std::string_view text = TrimControl(stored);
  if (text.size() != 1) return std::nullopt;
  switch (text[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      return 'T';
    case 'F':
    case 'f':
    case 'N':
    case 'n':
      return 'F';
    default:
      return std::nullopt;
  }
}

}  // namespace velmora
