/*
 * Recodes text between code pages. A TCodePageConversion fixes its source and output page when it
 * is built, and Convert then picks one route: through UTF-8 decoding, through a byte map, or
 * through the platform's own translation. The byte maps and reverse tables are made from the
 * platform's code page tables on first use and kept for the rest of the run. A TConversionInForce
 * puts a conversion behind a global pointer, through which the free functions at the end reach it.
 * Without one they build a default conversion for the call.
 */
#include "converter/code_page_conversion.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "converter/table_code_page.h"
#include "platform/codepage.h"
#include "platform/codepage_tables.h"
#include "platform/current_code_page.h"
#include "platform/profile.h"
#include "platform/runtime.h"
#include "platform/utf8.h"

namespace velmora {

namespace {

// Not owned, so the conversion must outlive the TConversionInForce that points here. Null makes
// InForce build a default conversion.
const TCodePageConversion* g_in_force = nullptr;

constexpr char kSubstitute = '?';
constexpr char32_t kReplacement = 0xFFFD;

// The bytes the OS/2 translation leaves alone: those that the escaping replaces.
bool EscapedByte(uint8_t b) {
  return b == 0 || b == 10 || b == 13 || b == 26 || b == '"' || b == '\'' || b == '\\';
}

// Reads one character of UTF-8 at text[i], moving i behind it. Returns the code point, or
// kReplacement for a byte that starts no valid sequence (i moves by one), or 0xFFFFFFFF for a
// valid start cut short by the end of the text (i moves to the end).
constexpr char32_t kCutShort = 0xFFFFFFFF;
char32_t NextUtf8(std::string_view text, size_t& i) {
  const Utf8Char c = DecodeUtf8(text, i);
  switch (c.kind) {
    case Utf8Char::kValid:
      i += c.length;
      return c.point;
    case Utf8Char::kCutShort:
      i = text.size();
      return kCutShort;
    case Utf8Char::kInvalid:
      break;
  }
  // Moves by a single byte, so the bytes behind a bad one are each tried as a new start and the
  // callers' loops still advance.
  ++i;
  return kReplacement;
}

// The byte of code page to for each byte of code page from, by code point; "?" where the page to
// lacks it.
using ByteMap = std::array<uint8_t, 256>;
// The map's nodes do not move, so a returned reference stays valid when later pairs are added.
// With tables for 1252 and 850, byte 0xE9 (U+00E9) maps to 0x82.
const ByteMap& Recoding(int32_t from, int32_t to) {
  static std::map<std::pair<int32_t, int32_t>, ByteMap> made;
  auto [it, fresh] = made.try_emplace({from, to});
  if (fresh) {
    const uint16_t* f = CodePageTable(from);
    const uint16_t* t = CodePageTable(to);
    for (int b = 0; b < 256; ++b) {
      uint8_t r = static_cast<uint8_t>(b);
      // For equal pages or a missing table the map leaves every byte as it is.
      if (from != to && f && t) {
        r = b < 0x80 ? r : static_cast<uint8_t>(kSubstitute);
        // An undefined byte skips the search, as it would otherwise match the first undefined slot
        // of the other table.
        for (int x = 0; x < 256 && f[b] != kNoCodePoint; ++x) {
          if (t[x] == f[b]) {
            r = static_cast<uint8_t>(x);
            break;
          }
        }
      }
      it->second[b] = r;
    }
  }
  return it->second;
}

// Code point -> byte of the code page to.
const std::map<char32_t, uint8_t>& ReverseTable(int32_t to) {
  static std::map<int32_t, std::map<char32_t, uint8_t>> made;
  auto [it, fresh] = made.try_emplace(to);
  if (fresh) {
    // Without a table the map stays empty, and Utf8ToPage then writes "?" for each character from
    // 0x80 up.
    if (const uint16_t* t = CodePageTable(to)) {
      // Counts down so that the lowest byte is stored last and wins when a page holds a code point
      // twice, the same choice Recoding makes.
      for (int x = 255; x >= 0; --x) {
        if (t[x] != kNoCodePoint) it->second[t[x]] = static_cast<uint8_t>(x);
      }
    }
  }
  return it->second;
}

// Walks the text even though both sides are UTF-8, so that bad bytes are replaced: "a", 0xFF, "b"
// comes out as five bytes, with U+FFFD in the middle.
std::string Utf8ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t u = NextUtf8(text, i);
    if (u == kCutShort) break;
    // A genuine U+FFFD in the text also returns kReplacement but moves i by three bytes; the step
    // of one tells a bad byte from it.
    if (u == kReplacement && i == start + 1 && static_cast<uint8_t>(text[start]) >= 0x80) {
      AppendUtf8(out, kReplacement);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

std::string Utf8ToPage(std::string_view text, int32_t to) {
  const auto& reverse = ReverseTable(to);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t u = NextUtf8(text, i);
    // Leaving here drops the cut tail; looked up like a character it would add a "?".
    if (u == kCutShort) break;
    if (u < 0x80) {
      out += static_cast<char>(u);
      continue;
    }
    // A bad byte arrives as kReplacement and takes the same lookup, so it becomes "?" where the
    // page has no U+FFFD.
    const auto found = reverse.find(u);
    out += found != reverse.end() ? static_cast<char>(found->second) : kSubstitute;
  }
  return out;
}

std::string PageToUtf8(std::string_view text, int32_t from) {
  const uint16_t* table = CodePageTable(from);
  std::string out;
  // Two bytes for each one is a first size, not a limit: U+FFFD or a box-drawing character takes
  // three.
  out.reserve(text.size() * 2);
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, table && table[b] != kNoCodePoint ? table[b] : kReplacement);
    }
  }
  return out;
}

std::string ByMap(std::string_view text, const ByteMap& map) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(map[static_cast<uint8_t>(c)]);
  return out;
}

}  // namespace

// Members are set in the order the class declares them, so windows_ must stay declared before
// output_ and oem_, which read it.
TCodePageConversion::TCodePageConversion(const TConfig& settings, int32_t declared_code_page)
    : windows_(!ActiveProfile().translate_per_char),
      source_(declared_code_page),
      output_(settings.Utf8 ? kUtf8CodePage
              : windows_    ? AnsiCodePage()
                            : settings.CodePage),
      oem_(windows_ ? OemCodePage() : 0),
      current_(windows_ ? 0 : CurrentCodePage()) {
  // Waits for the body because source_ is declared before oem_ and current_, which have no value
  // yet when source_ is initialized.
  if (source_ == 0) source_ = windows_ ? oem_ : current_;
}

TCodePageConversion::TCodePageConversion(const TConfig& settings, const TTableCodePage& table)
    : TCodePageConversion(settings, table.code_page) {
  found_utf8_ = table.found_utf8;
  // The delegated constructor has settled output_ by now. The source page plays no part in this
  // check.
  if (IsMultiByteCodePage(output_)) {
    Raise(reInvalidParameter,
          "code page " + std::to_string(output_) +
              " is not written: a character of two bytes there can take the backslash of an "
              "escape; use /utf8 or a code page of one byte");
  }
}

bool IsMultiByteCodePage(int32_t code_page) {
  switch (code_page) {
    case 932:  // Shift JIS
    case 942:
    case 943:
    case 936:  // GBK
    case 946:
    case 1381:
    case 1386:
    case 54936:
    case 950:  // Big5
    case 948:
    case 1370:
    case 949:  // Korean
    case 944:
    case 1363:
      return true;
    default:
      return false;
  }
}

std::string_view ServerCharsetName(int32_t code_page) {
  switch (code_page) {
    case kUtf8CodePage:
      return "utf8mb4";
    case 1252:
    case 1004:  // the Windows Latin 1 of OS/2
    // The server's latin1 is Windows 1252, which differs from 819 in the bytes 0x80 to 0x9F.
    case 819:
      return "latin1";
    case 850:
      return "cp850";
    case 852:
      return "cp852";
    case 866:
      return "cp866";
    case 1250:
      return "cp1250";
    case 1251:
      return "cp1251";
    case 1256:
      return "cp1256";
    case 1257:
      return "cp1257";
    case 912:
      return "latin2";
    case 813:
      return "greek";
    case 10000:
      return "macroman";
    default:
      return {};
  }
}

// The routes out of a one-byte page look at no neighbouring byte. From UTF-8, one byte of a longer
// sequence taken alone is cut short or invalid, so such text must be converted whole.
bool TCodePageConversion::ConvertsByteWise() const {
  return source_ != kUtf8CodePage;
}

std::string TCodePageConversion::Convert(std::string_view text) const {
  const int32_t from = source_;
  const int32_t to = output_;
  if (from == kUtf8CodePage) return to == kUtf8CodePage ? Utf8ToUtf8(text) : Utf8ToPage(text, to);
  if (to == kUtf8CodePage) return PageToUtf8(text, from);
  if (windows_) {
    // A table that declares the OEM page itself takes this route as well, since source_ no longer
    // shows whether the page was declared.
    if (from == oem_) {
      std::string out(text);
      OemToAnsi(out);
      return out;
    }
    return ByMap(text, Recoding(from, to));
  }
  const int32_t current = current_;
  // Only text in the process page goes on to TranslateChar; a table in another page is mapped by
  // code points.
  if (from != current) return ByMap(text, Recoding(from, to));
  std::string out(text);
  if (current != to) {
    for (char& c : out) {
      const auto b = static_cast<uint8_t>(c);
      if (!EscapedByte(b)) c = static_cast<char>(TranslateChar(current, to, b));
    }
  }
  return out;
}

std::u32string TCodePageConversion::OutputCodePoints(std::string_view text) const {
  std::u32string points;
  const int32_t page = output_;
  if (page == kUtf8CodePage) {
    // A sequence cut short adds the value kCutShort instead of being dropped, so a cut name does
    // not compare equal to the same name without the tail.
    for (size_t i = 0; i < text.size();) points += NextUtf8(text, i);
    return points;
  }
  const uint16_t* table = CodePageTable(page);
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    // A byte without a code point stands for its own value, which keeps such bytes distinct from
    // each other when no table exists.
    points += table && table[b] != kNoCodePoint ? char32_t{table[b]} : char32_t{b};
  }
  return points;
}

// Remembers the conversion it replaces, so scopes can nest; they must end in the reverse order of
// their start.
TConversionInForce::TConversionInForce(const TCodePageConversion& conversion)
    : previous_(g_in_force) {
  g_in_force = &conversion;
}

TConversionInForce::~TConversionInForce() {
  g_in_force = previous_;
}

namespace {

// The conversion in force, or the one of the default settings made into *fallback.
const TCodePageConversion& InForce(std::optional<TCodePageConversion>& fallback) {
  // The fallback lives in the caller's optional, so the reference holds until that caller returns.
  // It is built from fresh defaults, not from the run's settings.
  if (g_in_force) return *g_in_force;
  TConfig defaults;
  // In the OS/2 profile this makes source and output page equal, so Convert returns the text
  // unchanged unless that page is UTF-8.
  defaults.CodePage = CurrentCodePage();
  return fallback.emplace(defaults, 0);
}

}  // namespace

std::string ConvertText(std::string_view text) {
  std::optional<TCodePageConversion> fallback;
  return InForce(fallback).Convert(text);
}

bool ConvertsByteWise() {
  std::optional<TCodePageConversion> fallback;
  return InForce(fallback).ConvertsByteWise();
}

int32_t OutputCodePage() {
  std::optional<TCodePageConversion> fallback;
  return InForce(fallback).OutputCodePage();
}

std::u32string OutputCodePoints(std::string_view text) {
  std::optional<TCodePageConversion> fallback;
  return InForce(fallback).OutputCodePoints(text);
}

}  // namespace velmora
