#include "converter/value_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/short_text.h"
#include "platform/ascii.h"

namespace velmora {

namespace {

bool IsPadding(char c) {
  return c == ' ' || c == '\0';
}

// Stored without the padding around it.
std::string_view Unpadded(std::string_view stored) {
  while (!stored.empty() && IsPadding(stored.front())) stored.remove_prefix(1);
  while (!stored.empty() && IsPadding(stored.back())) stored.remove_suffix(1);
  return stored;
}

// A number as its digits (no leading zeros needed) times 10^Exponent.
struct DecimalNumber {
  bool negative = false;
  std::string digits;
  int64_t exponent = 0;
};

constexpr int64_t kMaxExponent = 4998;

bool ParseNumber(std::string_view text, DecimalNumber& number) {
  size_t p = 0;
  const size_t n = text.size();
  if (p < n && (text[p] == '+' || text[p] == '-')) number.negative = text[p++] == '-';
  size_t fraction = 0;
  bool point = false;
  for (; p < n; ++p) {
    if (IsDigit(text[p])) {
      number.digits += text[p];
      fraction += point ? 1 : 0;
    } else if (text[p] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (number.digits.empty()) return false;
  int64_t exponent = 0;
  if (p < n && (text[p] == 'E' || text[p] == 'e')) {
    ++p;
    bool negative = false;
    if (p < n && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    if (p == n) return false;
    for (; p < n && IsDigit(text[p]); ++p) {
      exponent = std::min<int64_t>(exponent * 10 + (text[p] - '0'), kMaxExponent + 1);
    }
    if (exponent > kMaxExponent) return false;
    if (negative) exponent = -exponent;
  }
  if (p != n) return false;
  number.exponent = exponent - static_cast<int64_t>(fraction);
  return true;
}

// Adds one to a text of decimal digits.
void AddOne(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

std::string NumberValue(std::string_view stored, int decimals) {
  decimals = std::max(decimals, 0);
  DecimalNumber number;
  if (!ParseNumber(Unpadded(stored), number)) number = DecimalNumber{false, "0", 0};
  // The value in units of the last decimal, rounded on the first digit that falls away.
  std::string scaled = number.digits;
  const int64_t shift = number.exponent + decimals;
  if (shift >= 0) {
    scaled.append(static_cast<size_t>(shift), '0');
  } else {
    const auto dropped = static_cast<size_t>(-shift);
    const bool up = dropped <= scaled.size() && scaled[scaled.size() - dropped] >= '5';
    scaled.resize(dropped < scaled.size() ? scaled.size() - dropped : 0);
    if (scaled.empty()) scaled.push_back('0');
    if (up) AddOne(scaled);
  }
  // Without leading zeros, but with at least one digit in front of the point.
  const auto dec = static_cast<size_t>(decimals);
  std::string_view digits = scaled;
  while (digits.size() > dec + 1 && digits.front() == '0') digits.remove_prefix(1);
  const size_t zeros = digits.size() < dec + 1 ? dec + 1 - digits.size() : 0;
  std::string padded;
  padded.reserve(zeros + digits.size());
  padded.append(zeros, '0');
  padded.append(digits.data(), digits.size());
  std::string text;
  text.reserve(padded.size() + 2);
  if (number.negative) text.push_back('-');
  text.append(padded.data(), padded.size() - dec);
  if (dec > 0) {
    text.push_back('.');
    text.append(padded.data() + (padded.size() - dec), dec);
  }
  return text;
}

char* PutStoredNumber(std::string_view stored, int decimals, char* out) {
  if (decimals < 0) return nullptr;
  stored = Unpadded(stored);
  const char* p = stored.data();
  const char* const end = p + stored.size();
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
  if (negative) *out++ = '-';  // also for a zero, as NumberValue writes it
  if (int_digits == 0) {
    *out++ = '0';
  } else {
    std::memcpy(out, int_begin, int_digits);
    out += int_digits;
  }
  if (decimals > 0) {
    *out++ = '.';
    if (fraction > 0) std::memcpy(out, frac_begin, fraction);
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

std::optional<char> LogicalValue(std::string_view stored) {
  std::string_view text = TrimControl(stored);
  if (text.size() != 1) return std::nullopt;
  const char c = text[0];
  if (IsTrueLetter(c)) return 'T';
  if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return 'F';
  return std::nullopt;
}

}  // namespace velmora
