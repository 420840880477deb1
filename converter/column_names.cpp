#include "converter/column_names.h"

#include <set>

#include "converter/sql_names.h"

namespace velmora {

namespace {

// The name as the server compares it: every letter in its capital form.
std::u32string NameKey(std::string_view name) {
  std::u32string key;
  key.reserve(name.size());
  for (char c : name) {
    char32_t u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') u -= 32;
    key += u;
  }
  return key;
}

}  // namespace

bool SameColumnName(std::string_view a, std::string_view b) {
  return NameKey(a) == NameKey(b);
}

std::vector<std::string> ColumnNames(const std::vector<std::string>& stored_names) {
  std::vector<std::string> names;
  names.reserve(stored_names.size());
  std::set<std::u32string> given;
  for (size_t i = 0; i < stored_names.size(); ++i) {
    std::string_view name = stored_names[i];
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string base =
        name.empty() ? "FIELD" + std::to_string(i + 1) : (name == "AS" ? "AS_" : std::string(name));
    names.push_back(std::move(base));
    given.insert(NameKey(names.back()));
  }
  // Each name is taken by the first field that has it; a later one looks for a free suffix.
  std::set<std::u32string> taken;
  for (std::string& name : names) {
    if (taken.insert(NameKey(name)).second) continue;
    for (int n = 2;; ++n) {
      std::string candidate = name + "_" + std::to_string(n);
      const std::u32string key = NameKey(candidate);
      if (given.count(key) == 0 && taken.insert(key).second) {
        name = std::move(candidate);
        break;
      }
    }
  }
  return names;
}

}  // namespace velmora
