// One character from one code page to another by the code points of their tables (TranslateChar).
#include <array>
#include <map>
#include <utility>

#include "platform/codepage.h"
#include "platform/codepage_tables.h"

namespace velmora {

namespace {

using Translation = std::array<uint8_t, 256>;

Translation MakeTranslation(const uint16_t* from, const uint16_t* to) {
  Translation t;
  for (int b = 0; b < 256; ++b) {
    t[b] = static_cast<uint8_t>(b);
    if (!from || !to || from[b] == kNoCodePoint) continue;
    for (int x = 0; x < 256; ++x) {
      if (to[x] == from[b]) {
        t[b] = static_cast<uint8_t>(x);
        break;
      }
    }
  }
  return t;
}

}  // namespace

uint8_t TranslateChar(int32_t from, int32_t to, uint8_t c) {
  // Values are translated byte by byte, a million times a run: each pair is worked out once.
  static std::map<std::pair<int32_t, int32_t>, Translation> made;
  static std::pair<int32_t, int32_t> last_key{-1, -1};
  static const Translation* last = nullptr;
  std::pair<int32_t, int32_t> key{from, to};
  if (!last || key != last_key) {
    auto it = made.find(key);
    if (it == made.end()) {
      it = made.emplace(key, MakeTranslation(CodePageTable(from), CodePageTable(to))).first;
    }
    last_key = key;
    last = &it->second;
  }
  return (*last)[c];
}

}  // namespace velmora
