// ParseKeyExpr over a fixed set of fields, and EvaluateKeyExpr of the descriptor it makes: the
// field list ends in 0, the key length is the sum of the listed fields, and the value is the
// stored bytes of the fields up to the first gap, cut to 255 characters.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/key_expr.h"
#include "fuzz/support/fuzz_check.h"

using namespace velmora;

namespace {

struct Field {
  std::string_view name;
  KeyFieldInfo info;
  std::string_view bytes;
};

constexpr std::array<Field, 7> kFields = {{
    {"NAME", {1, 'C', 10, 0}, "Miller    "},
    {"CITY", {2, 'C', 8, 0}, "Bonn    "},
    {"AMOUNT", {3, 'N', 10, 2}, "    123.45"},
    {"BIRTH", {4, 'D', 8, 0}, "19991231"},
    {"FLAG", {5, 'L', 1, 0}, "T"},
    {"NOTES", {6, 'M', 10, 0}, "        17"},
    {"LONG", {7, 'C', 255, 0}, ""},  // bytes filled in below
}};

std::string_view BytesOf(int16_t number) {
  static const std::string kLong(255, 'x');
  if (number == 7) return kLong;
  if (number < 1 || number > static_cast<int16_t>(kFields.size())) return {};
  return kFields[static_cast<size_t>(number - 1)].bytes;
}

int LengthOf(int16_t number) {
  return kFields[static_cast<size_t>(number - 1)].info.length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view expression(reinterpret_cast<const char*>(data), size);
  int errors = 0;
  TKeyDesc key;
  ParseKeyExpr(
      expression,
      [](std::string_view name) -> std::optional<KeyFieldInfo> {
        for (const Field& f : kFields) {
          if (f.name == name) return f.info;
        }
        return std::nullopt;
      },
      [&errors](int32_t, int32_t) { ++errors; }, key);

  FUZZ_CHECK(key.Fields[kMaxKeyTerms] == 0);
  int length = 0;
  size_t expected_value = 0;
  bool gap = false;
  for (int16_t number : key.Fields) {
    if (number == 0) {
      gap = true;
      continue;
    }
    FUZZ_CHECK(number >= 1 && number <= static_cast<int16_t>(kFields.size()));
    length += LengthOf(number);
    if (!gap) expected_value += BytesOf(number).size();
  }
  FUZZ_CHECK(key.KeyLength == length);
  if (key.KeyType != 'C') FUZZ_CHECK(key.Fields[1] == 0 && errors == 0);
  std::string value = EvaluateKeyExpr(key, BytesOf);
  FUZZ_CHECK(value.size() == std::min<size_t>(expected_value, 255));
  return 0;
}
