/*
 * Escapes text for quoted SQL values byte by byte through a lookup table built on first use.
 * ReopenedLiteral is a second pass that looks for the backslashes the escaping put in, so it must
 * run on escaped text.
 */
#include "converter/escape.h"

#include <array>
#include <bitset>
#include <cstdint>

#include "converter/code_page_conversion.h"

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
  return EscapeOnly(ConvertText(text));
}

std::string EscapeOnly(std::string_view text) {
  const EscapeTable& table = Table();
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    // Where char is signed, a byte above 127 would be negative and index outside the table.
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

std::string ReopenedLiteral(std::string_view escaped) {
  std::string result;
  result.reserve(escaped.size());
  for (char c : escaped) {
    // Only the byte just before counts: 0x83 and two backslashes become 0x83, the reopening and
    // both backslashes, which stay together as one escape.
    if (c == '\\' && !result.empty() && static_cast<uint8_t>(result.back()) >= 0x80) {
      result += kLiteralReopen;
    }
    result += c;
  }
  return result;
}

}  // namespace velmora
