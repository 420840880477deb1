#include "converter/escape.h"

#include <array>
#include <bitset>
#include <cstdint>

#include "converter/config.h"
#include "converter/current_code_page.h"
#include "platform/codepage.h"
#include "platform/profile.h"

namespace velmora {

namespace {

struct EscapeTable {
  std::bitset<256> escaped;
  std::array<char, 256> letter{};
};

EscapeTable MakeEscapeTable() {
  EscapeTable table;
  const std::pair<uint8_t, char> kPairs[] = {{0, '0'},  {10, 'n'},  {13, 'r'}, {26, 'Z'},
                                             {34, '"'}, {39, '\''}, {92, '\\'}};
  for (auto [byte, letter] : kPairs) {
    table.escaped.set(byte);
    table.letter[byte] = letter;
  }
  return table;
}

const EscapeTable& Table() {
  static const EscapeTable table = MakeEscapeTable();
  return table;
}

}  // namespace

std::string EscapeValue(std::string_view text) {
  const int32_t current = CurrentCodePage();
  const EscapeTable& table = Table();

  size_t count = 0;
  for (char c : text) count += table.escaped[static_cast<uint8_t>(c)];

  std::string result(text.size() + count, '\0');
  const bool translate = ActiveProfile().translate_per_char && current != Config().CodePage;
  const int32_t target = Config().CodePage;
  size_t out = 0;
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    if (table.escaped[byte]) {
      result[out++] = '\\';
      result[out++] = table.letter[byte];
    } else if (translate) {
      result[out++] = static_cast<char>(TranslateChar(current, target, byte));
    } else {
      result[out++] = c;
    }
  }
  if (!ActiveProfile().translate_per_char) OemToAnsi(result);
  return result;
}

std::string EscapeOnly(std::string_view text) {
  const EscapeTable& table = Table();
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (table.escaped[byte]) {
      result += '\\';
      result += table.letter[byte];
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace velmora
