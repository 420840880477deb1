// Key expressions: a dBase key expression ("NAME+CITY", "DTOS(BIRTH)", "STR(AMOUNT)") turned
// into a key descriptor, and the key value such a descriptor defines for one record. The table
// supplies its fields through callbacks, so these functions hold no state and own nothing.
//
// Parsing never fails on its own: a term that names no field is told to the error callback
// (code ecUnknownKeyField, op kParseKeyOp) and, if the callback returns, leaves a 0 at its
// place in the field list. An empty term (as in "A++B") is counted too and leaves the same gap:
// later terms still add their length but, since the value stops at the first 0, not their bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Engine error number of the key parser, passed to the error callback as `op`.
constexpr int32_t kParseKeyOp = 2101;
constexpr int kMaxKeyTerms = 32;

struct TKeyDesc {
  char KeyType = 'C';    // "C" unless the key is one plain field of another type
  uint8_t Decimals = 0;  // that one field's decimals, else 0
  int16_t KeyLength = 0;
  // Field numbers (1-based), one per term; the list ends at the first 0. The last entry is
  // always 0 after parsing.
  std::array<int16_t, kMaxKeyTerms + 1> Fields{};
};

// What the parser needs of a field found by name.
struct KeyFieldInfo {
  int16_t number = 0;
  char type = 'C';
  uint8_t length = 0;
  uint8_t decimals = 0;
};

// Finds a field by its name (upper case, no leading or trailing blanks), comparing exactly and
// taking the first match in field order; nullopt when there is none.
using KeyFieldLookup = std::function<std::optional<KeyFieldInfo>(std::string_view name)>;
// Receives a failure (code, op); a table routes it to its Error.
using KeyErrorSink = std::function<void(int32_t code, int32_t op)>;
// The stored bytes of field `number` in the current record; empty for a number outside the table.
// The view needs to stay valid only until the next call.
using KeyFieldBytes = std::function<std::string_view(int16_t number)>;

// The table's replaceable key procedures; true means the call was handled.
using KeyParseHookType = std::function<bool(std::string_view expression, TKeyDesc& key)>;
using KeyValueHookType = std::function<bool(const TKeyDesc& key, std::string& value)>;
bool DefaultKeyParseHook(std::string_view expression, TKeyDesc& key);
bool DefaultKeyValueHook(const TKeyDesc& key, std::string& value);

// Fills `key` from `expression` (a short text). `key` is cleared first.
void ParseKeyExpr(std::string_view expression, const KeyFieldLookup& lookup,
                  const KeyErrorSink& error, TKeyDesc& key);

// The stored bytes of the listed fields, up to the first 0 entry, cut to 255 characters.
std::string EvaluateKeyExpr(const TKeyDesc& key, const KeyFieldBytes& field_bytes);

}  // namespace velmora
