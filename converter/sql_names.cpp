#include "converter/sql_names.h"

#include <algorithm>

#include "converter/code_page_conversion.h"
#include "converter/column_names.h"
#include "converter/reserved_words.h"
#include "converter/table_code_page.h"
#include "platform/ascii.h"

namespace velmora {

namespace {

// Orders texts as their ASCII upper-case forms, byte by byte.
constexpr int CompareUpper(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(UpperAscii(a[i]));
    auto cb = static_cast<unsigned char>(UpperAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr bool ReservedWordsSorted() {
  for (size_t i = 1; i < kReservedWords.size(); ++i) {
    if (CompareUpper(kReservedWords[i - 1], kReservedWords[i]) >= 0) return false;
  }
  return true;
}
static_assert(ReservedWordsSorted(), "reserved_words.h must be sorted and upper-case");

}  // namespace

std::string_view CharPrefix(std::string_view name, size_t chars) {
  if (name.size() <= chars) return name;
  const bool utf8 = OutputCodePage() == kUtf8CodePage;
  size_t end = 0;
  for (size_t n = 0; end < name.size(); ++end) {
    const bool follows = utf8 && (static_cast<uint8_t>(name[end]) & 0xC0) == 0x80;
    if (!follows && n++ == chars) break;
  }
  return name.substr(0, end);
}

namespace {

// The characters of a name, counted as CharPrefix counts them.
size_t CharCount(std::string_view name) {
  if (OutputCodePage() != kUtf8CodePage) return name.size();
  size_t n = 0;
  for (char c : name) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// A name cut to `chars` characters, without blanks at the end of what is left.
std::string_view FittingName(std::string_view name, size_t chars = kMaxIdentifier) {
  if (name.size() <= chars) return name;
  name = CharPrefix(name, chars);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

bool High(char c) {
  return static_cast<uint8_t>(c) >= 0x80;
}

// Whether a name stands without backticks in UTF-8 output, where the server takes every
// character outside ASCII for a letter of a name (not so in the other pages): one of such
// characters and plain ones, not beginning with a digit.
bool StandsBare(std::string_view name) {
  if (OutputCodePage() != kUtf8CodePage || name.empty() || IsDigit(name[0])) return false;
  for (char c : name) {
    if (!(IsLetter(c) || IsDigit(c) || c == '_' || c == '$' || High(c))) return false;
  }
  return true;
}

// The name with "_" behind each byte above 127 that a backtick would follow.
std::string Guard(std::string_view name) {
  std::string guarded;
  guarded.reserve(name.size() + 1);
  for (char c : name) {
    if (c == '`' && !guarded.empty() && High(guarded.back())) guarded += '_';
    guarded += c;
  }
  if (!guarded.empty() && High(guarded.back())) guarded += '_';
  return guarded;
}

}  // namespace

std::string GuardedName(std::string_view name) {
  const std::string_view fitting = FittingName(name);
  std::string guarded = Guard(fitting);
  if (guarded.size() == fitting.size() || StandsBare(fitting)) return std::string(fitting);
  // A "_" put in may take the name past the limit: it then gives up characters at its end.
  for (size_t chars = kMaxIdentifier; CharCount(guarded) > kMaxIdentifier && chars > 0;) {
    guarded = Guard(FittingName(name, --chars));
  }
  return guarded;
}

bool IsReservedWord(std::string_view word) {
  return std::binary_search(
      kReservedWords.begin(), kReservedWords.end(), word,
      [](std::string_view a, std::string_view b) { return CompareUpper(a, b) < 0; });
}

bool IsPlainIdentifier(std::string_view name) {
  if (name.empty() || !(IsLetter(name[0]) || name[0] == '_')) return false;
  for (char c : name) {
    if (!(IsLetter(c) || IsDigit(c) || c == '_' || c == '$')) return false;
  }
  return !IsReservedWord(name);
}

std::string QuoteIdentifier(std::string_view name) {
  const std::string guarded = GuardedName(name);
  // Bare where the quoted name would end in a byte above 127 and UTF-8 lets it stand so.
  if (IsPlainIdentifier(guarded) || (StandsBare(guarded) && High(guarded.back()))) {
    return guarded;
  }
  std::string quoted = "`";
  for (char c : guarded) {
    if (c == '`') quoted += '`';
    quoted += c;
  }
  quoted += '`';
  return quoted;
}

std::string KeyColumnName(std::string_view table, const std::vector<std::string>& column_names) {
  for (size_t extra = 0;; ++extra) {
    // A long table name gives up its end, so that "ID" and the "_"s stay within the limit.
    const std::string key = NameWithSuffix(table, "ID" + std::string(extra, '_'));
    bool taken = false;
    for (const std::string& name : column_names) taken = taken || SameColumnName(name, key);
    if (!taken) return key;
  }
}

std::string NameWithSuffix(std::string_view name, std::string_view suffix) {
  for (size_t room = kMaxIdentifier - std::min(suffix.size(), kMaxIdentifier);; --room) {
    std::string named(CharPrefix(name, room));
    named += suffix;
    if (!StandsBare(named)) named = Guard(named);
    if (CharCount(named) <= kMaxIdentifier || room == 0) return named;
  }
}

std::string StringLiteral(std::string_view text) {
  std::string literal;
  literal.reserve(text.size());
  size_t run = 0;  // where the bytes above 127 at the end of the literal so far begin
  for (char c : text) {
    if (c == '\\' || c == '\'') {
      // Each byte above 127 right in front gets a backslash, which the server drops, so that
      // the escape stands behind a backslash pair.
      for (size_t i = run; i < literal.size(); i += 2) literal.insert(i, 1, '\\');
      literal += '\\';
    }
    literal += c;
    if (!High(c)) run = literal.size();
  }
  return literal;
}

}  // namespace velmora
