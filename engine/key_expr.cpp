/*
 * Splits a key expression at its plus signs into field numbers, then joins those fields' stored
 * bytes into a key value. The descriptor is the only link between the two steps: parsing fills it
 * through the lookup callback, evaluation walks its field list through the byte callback. STR,
 * DTOC and DTOS convert nothing here; they only keep the key's type at C.
 */
#include "engine/key_expr.h"

#include "engine/engine_state.h"
#include "engine/short_text.h"

namespace velmora {

namespace {

void ParseTerm(std::string_view raw, int index, const KeyFieldLookup& lookup,
               const KeyErrorSink& error, TKeyDesc& key) {
  std::string term = UpperStr(TrimRight(TrimLeft(raw)));
  if (term.empty()) return;
  bool converted = false;
  for (std::string_view fn : {"STR(", "DTOC(", "DTOS("}) {
    if (term.starts_with(fn)) {
      term.erase(0, fn.size());
      converted = true;
      break;
    }
  }
  if (converted) {
    size_t close = term.find(')');
    if (close != std::string::npos) term.resize(close);
  }
  std::optional<KeyFieldInfo> field = lookup(TrimRight(term));
  if (!field) {
    if (error) error(ecUnknownKeyField, kParseKeyOp);
    return;
  }
  // Only a bare first term can change the type, and a type other than C ends the caller's loop:
  // with a numeric AMOUNT, "AMOUNT+NAME" lists one field, "STR(AMOUNT)+NAME" two.
  if (!converted && field->type != 'C' && index == 0) {
    key.KeyType = field->type;
    key.Decimals = field->decimals;
  }
  key.KeyLength = static_cast<int16_t>(key.KeyLength + field->length);
  key.Fields[static_cast<size_t>(index)] = field->number;
}

}  // namespace

bool DefaultKeyParseHook(std::string_view, TKeyDesc&) {
  return false;
}
bool DefaultKeyValueHook(const TKeyDesc&, std::string&) {
  return false;
}

void ParseKeyExpr(std::string_view expression, const KeyFieldLookup& lookup,
                  const KeyErrorSink& error, TKeyDesc& key) {
  key = TKeyDesc{};
  std::string_view rest = expression.substr(0, kShortText);
  int count = 0;
  while (!rest.empty() && count < kMaxKeyTerms && key.KeyType == 'C') {
    size_t plus = rest.find('+');
    ParseTerm(rest.substr(0, plus), count, lookup, error, key);
    rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    ++count;
  }
}

std::string EvaluateKeyExpr(const TKeyDesc& key, const KeyFieldBytes& field_bytes) {
  std::string value;
  for (int16_t number : key.Fields) {
    if (number == 0 || value.size() >= kShortText) break;
    value.append(field_bytes(number));
  }
  // The last append can overshoot: fields of 200 and 100 bytes make 300, cut here.
  if (value.size() > kShortText) value.resize(kShortText);
  return value;
}

}  // namespace velmora
