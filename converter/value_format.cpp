#include "converter/value_format.h"

#include <cstdio>

namespace velmora {

std::string_view TrimControl(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

std::string_view FormatNumber(long double value, int decimals, NumberText& buffer) {
  int n = std::snprintf(buffer.text, sizeof buffer.text, "%.*Lf", decimals, value);
  if (n < 0) return {};
  if (static_cast<size_t>(n) >= sizeof buffer.text) n = sizeof buffer.text - 1;
  return std::string_view(buffer.text, static_cast<size_t>(n));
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
