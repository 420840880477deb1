#include "converter/value_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/short_text.h"
#include "platform/ascii.h"
#include "platform/byte_block.h"

VELMORA_USES_BYTE_BLOCKS

namespace velmora {

namespace {

// The places of the block that hold a byte above 32.
inline uint32_t KeptPlaces(ByteBlock block) {
  return MaskOf(reinterpret_cast<ByteBlock>(block > 32));
}

bool IsPadding(char c) {
  // Only blanks and NUL bytes count, so a tab in front of a number makes the whole text unreadable
  // as a number, and NumberValue gives 0.
  return c == ' ' || c == '\0';
}

// The stored text without the padding around it.
std::string_view Unpadded(std::string_view stored) {
  while (!stored.empty() && IsPadding(stored.front())) stored.remove_prefix(1);
  while (!stored.empty() && IsPadding(stored.back())) stored.remove_suffix(1);
  return stored;
}

// A number as it is stored: its digits in front of and behind the point, times 10^exponent.
struct StoredNumber {
  bool negative = false;
  std::string_view whole = "0";
  std::string_view fraction;
  int64_t exponent = 0;

  size_t digits() const { return whole.size() + fraction.size(); }
  char digit(size_t i) const { return i < whole.size() ? whole[i] : fraction[i - whole.size()]; }
  // The digits in units of the last of `decimals` decimals: the number of places they move to
  // the left (negative: places dropped on the right).
  int64_t shift(size_t decimals) const {
    return exponent - static_cast<int64_t>(fraction.size()) + static_cast<int64_t>(decimals);
  }
};

constexpr int64_t kMaxExponent = 4998;

// The number of text without padding; false (and `number` as it was) for any other text.
bool ParseNumber(std::string_view text, StoredNumber& number) {
  size_t p = 0;
  const size_t n = text.size();
  StoredNumber parsed;
  if (p < n && (text[p] == '+' || text[p] == '-')) parsed.negative = text[p++] == '-';
  const size_t whole_begin = p;
  while (p < n && IsDigit(text[p])) ++p;
  parsed.whole = text.substr(whole_begin, p - whole_begin);
  if (p < n && text[p] == '.') {
    const size_t fraction_begin = ++p;
    while (p < n && IsDigit(text[p])) ++p;
    parsed.fraction = text.substr(fraction_begin, p - fraction_begin);
  }
  if (parsed.digits() == 0) return false;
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
  parsed.exponent = exponent;
  number = parsed;
  return true;
}

// The most bytes PutNumberText puts for the number: the sign, the digits in units of the last
// decimal (one more for a carry where they are rounded; at least decimals + 1 of them), and the
// point.
size_t NumberTextSize(const StoredNumber& number, size_t decimals) {
  const size_t digits = number.digits();
  const int64_t shift = number.shift(decimals);
  size_t scaled = 1;  // where every digit is dropped: a 0, or the 1 it rounds to
  if (shift >= 0) {
    scaled = digits + static_cast<size_t>(shift);
  } else if (static_cast<size_t>(-shift) < digits) {
    scaled = digits - static_cast<size_t>(-shift) + 1;
  }
  return (number.negative ? 1 : 0) + std::max(scaled, decimals + 1) + (decimals > 0 ? 1 : 0);
}

// The text of the number at `out`, which has space for NumberTextSize bytes.
char* PutNumberText(char* out, const StoredNumber& number, size_t decimals) {
  if (number.negative) *out++ = '-';  // also for a zero
  char* const first = out;
  const size_t digits = number.digits();
  const int64_t shift = number.shift(decimals);
  bool up = false;
  if (shift >= 0) {
    std::memcpy(out, number.whole.data(), number.whole.size());
    out += number.whole.size();
    if (!number.fraction.empty()) std::memcpy(out, number.fraction.data(), number.fraction.size());
    out += number.fraction.size();
    std::memset(out, '0', static_cast<size_t>(shift));
    out += shift;
  } else {
    // Rounded on the first digit that falls away.
    const auto dropped = static_cast<size_t>(-shift);
    const size_t kept = dropped < digits ? digits - dropped : 0;
    up = dropped <= digits && number.digit(digits - dropped) >= '5';
    for (size_t i = 0; i < kept; ++i) *out++ = number.digit(i);
    if (kept == 0) *out++ = '0';
  }
  if (up) {
    char* p = out;
    while (p > first && p[-1] == '9') *--p = '0';
    if (p > first) {
      ++p[-1];
    } else {
      std::memmove(first + 1, first, static_cast<size_t>(out - first));
      *first = '1';
      ++out;
    }
  }
  // Without leading zeros, but with at least one digit in front of the point.
  auto count = static_cast<size_t>(out - first);
  size_t zeros = 0;
  while (count - zeros > decimals + 1 && first[zeros] == '0') ++zeros;
  if (zeros > 0) {
    count -= zeros;
    std::memmove(first, first + zeros, count);
  } else if (count < decimals + 1) {
    const size_t pad = decimals + 1 - count;
    std::memmove(first + pad, first, count);
    std::memset(first, '0', pad);
    count = decimals + 1;
  }
  if (decimals > 0) {
    char* const point = first + count - decimals;
    std::memmove(point + 1, point, decimals);
    *point = '.';
    ++count;
  }
  return first + count;
}

// The stored text of a number of at most 16 bytes where it is already the written text but for
// its leading blanks: blanks, an optional "-", digits not led by a 0 unless it is the only one,
// and with decimals a point and exactly that many digits. The text is then copied; returns its
// end at `at`, or nullptr for any other text. `stored` must have 16 readable bytes behind it.
char* CopyWrittenNumber(char* at, std::string_view stored, size_t decimals) {
  const size_t len = stored.size();
  if (len == 0 || len > kByteBlockSize || (decimals > 0 && decimals + 2 > len)) return nullptr;
  const char* const p = stored.data();
  const ByteBlock block = LoadBlock(p);
  const uint32_t places = FirstPlaces(len);
  const uint32_t blanks = MaskOf(Equal(block, ' ')) & places;
  const uint32_t digits =
      MaskOf(reinterpret_cast<ByteBlock>(static_cast<ByteBlock>(block - '0') < 10)) & places;
  const auto lead = static_cast<size_t>(FirstPlace((~blanks & places) | (uint32_t{1} << len)));
  if (lead == len || blanks != FirstPlaces(lead)) return nullptr;
  const size_t sign = p[lead] == '-' ? 1 : 0;
  const size_t int_begin = lead + sign;
  const size_t point = decimals > 0 ? len - 1 - decimals : len;
  if (point <= int_begin || (decimals > 0 && p[point] != '.')) return nullptr;
  const uint32_t point_place = decimals > 0 ? uint32_t{1} << point : 0;
  if (digits != (places & ~FirstPlaces(int_begin) & ~point_place)) return nullptr;
  if (p[int_begin] == '0' && point != int_begin + 1) return nullptr;
  StoreBlock(at, LoadBlock(p + lead));
  return at + (len - lead);
}

}  // namespace

std::string_view TrimControl(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  if (n >= kByteBlockSize) {
    // Blocks from the back; the first block is read whole even where its end is known trimmed.
    size_t end = n;
    for (;;) {
      const size_t from = end >= kByteBlockSize ? end - kByteBlockSize : 0;
      const uint32_t kept = KeptPlaces(LoadBlock(p + from));
      if (kept != 0) {
        n = from + 32 - static_cast<size_t>(__builtin_clz(kept));
        break;
      }
      if (from == 0) return text.substr(0, 0);
      end = from;
    }
    // Then from the front; the last byte is kept, so a block with a kept byte is met.
    while (n >= kByteBlockSize) {
      const uint32_t kept = KeptPlaces(LoadBlock(p));
      if (kept != 0) {
        const auto first = static_cast<size_t>(FirstPlace(kept));
        return std::string_view(p + first, n - first);
      }
      p += kByteBlockSize;
      n -= kByteBlockSize;
    }
  } else {
    // Trailing blanks 8 at a time: no byte of a word is above 32 when adding 95 to each sets no
    // top bit (a byte of 161 or more has its own top bit set).
    while (n >= 8) {
      uint64_t word;
      std::memcpy(&word, p + n - 8, 8);
      if (((word | (word + 0x5F5F5F5F5F5F5F5FULL)) & 0x8080808080808080ULL) != 0) break;
      n -= 8;
    }
    while (n > 0 && static_cast<unsigned char>(p[n - 1]) <= 32) --n;
  }
  while (n > 0 && static_cast<unsigned char>(*p) <= 32) {
    ++p;
    --n;
  }
  return std::string_view(p, n);
}

std::string NumberValue(std::string_view stored, int decimals) {
  const auto dec = static_cast<size_t>(std::max(decimals, 0));
  StoredNumber number;
  ParseNumber(Unpadded(stored), number);
  std::string text(NumberTextSize(number, dec), '\0');
  text.resize(static_cast<size_t>(PutNumberText(text.data(), number, dec) - text.data()));
  return text;
}

char* PutNumber(char* at, size_t space, std::string_view stored, int decimals) {
  const auto dec = static_cast<size_t>(std::max(decimals, 0));
  if (stored.size() <= space) {
    if (char* end = CopyWrittenNumber(at, stored, dec)) return end;
  }
  StoredNumber number;
  ParseNumber(Unpadded(stored), number);
  if (NumberTextSize(number, dec) > space) return nullptr;
  return PutNumberText(at, number, dec);
}

std::optional<char> LogicalValue(std::string_view stored) {
  std::string_view text = TrimControl(stored);
  // Exactly one character must remain, so a word such as "TRUE" yields nothing.
  if (text.size() != 1) return std::nullopt;
  const char c = text[0];
  if (IsTrueLetter(c)) return 'T';
  if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return 'F';
  return std::nullopt;
}

}  // namespace velmora
