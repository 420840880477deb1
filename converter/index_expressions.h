// An index tag's key expression in the server's terms: the columns of an index, each whole or
// as a prefix of its first characters. Taken are a field; fields joined with "+"; UPPER() of a
// text field (the server's default collation ignores letter case); DTOS() of a date; STR() of
// a number; SUBSTR(f, 1, n) and LEFT(f, n) of a text field (a prefix of n characters); an alias
// in front of a field ("orders->cust_id"); a field by its stored name or its long one; function
// names in any case and cut to four letters as dBase takes them ("SUBS", "UPPE"). Anything else has
// no server equivalent. The reader never fails: a text it cannot take gives a mapping without parts
// and the reason.
//
// The index is made to fit the server's key limits (InnoDB DYNAMIC rows: 3072 bytes, 16 columns):
// a text column counts its characters times the bytes of a character (4 in utf8mb4, else 1),
// any other column a fixed bound; the text columns are cut to prefixes from the first on until
// the key fits, and the columns that would get no character at all are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/field_list.h"

namespace velmora {

constexpr size_t kMaxIndexKeyBytes = 3072;
constexpr size_t kMaxIndexColumns = 16;

struct IndexKeyPart {
  size_t field = 0;     // the position of the field in the field list
  uint32_t prefix = 0;  // the column's first characters; 0: the whole column
};

struct IndexKeyMapping {
  std::vector<IndexKeyPart> parts;  // empty: the expression has no server equivalent
  std::string reason;               // why, when there are no parts
};

// `bytes_per_char`: the bytes one character of a text column takes in the server's key.
IndexKeyMapping MapKeyExpression(std::string_view expression, const std::vector<TFieldInfo>& fields,
                                 size_t bytes_per_char);

// Whether every name in the expression that is no function and no alias is a field's (its stored
// name or its long one), and at least one is: the test of a stand-alone index file found beside a
// table. Quoted text and dotted words (.T., .AND.) name nothing.
bool KeyNamesOnlyFields(std::string_view expression, const std::vector<TFieldInfo>& fields);

}  // namespace velmora
