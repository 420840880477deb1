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

// A name cut to the server's limit, without blanks at the end of what is left.
std::string_view FittingName(std::string_view name) {
  if (name.size() <= kMaxIdentifier) return name;
  name = CharPrefix(name, kMaxIdentifier);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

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
  name = FittingName(name);
  if (IsPlainIdentifier(name)) return std::string(name);
  std::string quoted = "`";
  for (char c : name) {
    if (c == '`') quoted += '`';
    quoted += c;
  }
  quoted += '`';
  return quoted;
}

std::string KeyColumnName(std::string_view table, const std::vector<std::string>& column_names) {
  for (size_t extra = 0;; ++extra) {
    // A long table name gives up its end, so that "ID" and the "_"s stay within the limit.
    const std::string tail = "ID" + std::string(extra, '_');
    std::string key(CharPrefix(table, kMaxIdentifier - std::min(tail.size(), kMaxIdentifier)));
    key += tail;
    bool taken = false;
    for (const std::string& name : column_names) taken = taken || SameColumnName(name, key);
    if (!taken) return key;
  }
}

std::string NameWithSuffix(std::string_view name, std::string_view suffix) {
  return std::string(CharPrefix(name, kMaxIdentifier - std::min(suffix.size(), kMaxIdentifier))) +
         std::string(suffix);
}

std::string StringLiteral(std::string_view text) {
  std::string literal;
  literal.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '\'') literal += '\\';
    literal += c;
  }
  return literal;
}

}  // namespace velmora
