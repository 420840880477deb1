#include "converter/column_names.h"

#include <set>

#include "converter/code_page_conversion.h"
#include "converter/sql_names.h"
#include "converter/table_code_page.h"

namespace velmora {

namespace {

// The capital of a letter, for the alphabets of the code pages there are tables for.
char32_t Capital(char32_t u) {
  if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7) ||
      (u >= 0x3B1 && u <= 0x3CB && u != 0x3C2) || (u >= 0x430 && u <= 0x44F)) {
    return u - 32;
  }
  if (u >= 0x450 && u <= 0x45F) return u - 80;
  if (u == 0xFF) return 0x178;
  if (u == 0xB5) return 0x39C;
  if (u == 0x3C2) return 0x3A3;  // final sigma
  if ((u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177) || (u >= 0x460 && u <= 0x4FF)) {
    return u & ~char32_t{1};
  }
  if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return (u & 1) ? u : u - 1;
  if (u >= 0x3AC && u <= 0x3AF) return u == 0x3AC ? 0x386 : u - 37;  // accented vowels
  if (u == 0x3CC) return 0x38C;
  if (u == 0x3CD || u == 0x3CE) return u - 63;
  return u;
}

// The name as the server compares it: every letter in its capital form.
std::u32string NameKey(std::string_view name) {
  std::u32string key = OutputCodePoints(name);
  for (char32_t& u : key) u = Capital(u);
  return key;
}

// Control characters become "_"; in UTF-8 output a character beyond U+FFFF becomes "?".
std::string Loadable(std::string_view name, bool utf8) {
  std::string kept;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<uint8_t>(name[i]);
    if (b < 0x20 || b == 0x7F) {
      kept += '_';
    } else if (utf8 && b >= 0xF0) {
      kept += '?';
      while (i + 1 < name.size() && (static_cast<uint8_t>(name[i + 1]) & 0xC0) == 0x80) ++i;
    } else {
      kept += name[i];
    }
  }
  return kept;
}

}  // namespace

bool SameColumnName(std::string_view a, std::string_view b) {
  return NameKey(a) == NameKey(b);
}

std::vector<std::string> ColumnNames(const std::vector<std::string>& stored_names) {
  const bool utf8 = OutputCodePage() == kUtf8CodePage;
  std::vector<std::string> names;
  std::vector<std::string> bases;  // the names before GuardedName, which a suffix follows
  names.reserve(stored_names.size());
  bases.reserve(stored_names.size());
  std::set<std::u32string> given;
  for (size_t i = 0; i < stored_names.size(); ++i) {
    std::string_view name = stored_names[i];
    // A long name is compared as the statements write it: cut to the server's limit.
    if (name.size() > kMaxIdentifier) name = CharPrefix(name, kMaxIdentifier);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    bases.push_back(name.empty() ? "FIELD" + std::to_string(i + 1)
                                 : (name == "AS" ? "AS_" : Loadable(name, utf8)));
    names.push_back(GuardedName(bases.back()));
    given.insert(NameKey(names.back()));
  }
  // Each name is taken by the first field that has it; a later one looks for a free suffix.
  std::set<std::u32string> taken;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string& name = names[i];
    if (taken.insert(NameKey(name)).second) continue;
    for (int n = 2;; ++n) {
      std::string suffix = "_";
      suffix += std::to_string(n);
      std::string candidate = NameWithSuffix(bases[i], suffix);
      const std::u32string key = NameKey(candidate);
      if (given.count(key) == 0 && taken.insert(key).second) {
        name = std::move(candidate);
        break;
      }
    }
  }
  return names;
}

std::string TableName(std::string_view file_name_part, bool utf8_output) {
  std::string name = Loadable(file_name_part, utf8_output);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name.empty() ? "TABLE" : name;
}

}  // namespace velmora
