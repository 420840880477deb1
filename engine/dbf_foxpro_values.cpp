// The Visual FoxPro side of field values: flags, NULL and value lengths from _NullFlags; and the
// binary numbers of every dialect (stored_values.h).
#include <algorithm>

#include "engine/dbase7_format.h"
#include "engine/dbf_fields.h"
#include "engine/foxpro_format.h"
#include "engine/stored_values.h"

namespace velmora {

namespace {

// Whether bit `n` of the _NullFlags field of the record is set; a bit the field does not hold
// (too short a field, or one reaching past the record) is clear.
bool NullFlagBit(const TDbfFile& t, int32_t n) {
  if (t.NullFlagsPos < 1 || n < 0) return false;
  const int32_t byte = n / 8;
  if (byte >= t.NullFlagsLen) return false;
  const int64_t at = static_cast<int64_t>(t.NullFlagsPos) + byte;
  if (at >= t.RecLen || static_cast<size_t>(at) >= t.RecBuf.size()) return false;
  return (t.RecBuf[static_cast<size_t>(at)] >> (n % 8)) & 1;
}

const TFieldBits* BitsOf(const TDbfFile& t, int32_t i) {
  if (i < 1 || static_cast<size_t>(i) > t.FieldBits.size()) return nullptr;
  return &t.FieldBits[static_cast<size_t>(i) - 1];
}

}  // namespace

uint8_t TDbfFields::FieldFlagsOf(int32_t i) const {
  const TFieldBits* b = BitsOf(*this, i);
  return b ? b->flags : 0;
}

bool TDbfFields::IsNull(int32_t i) const {
  const TFieldBits* b = BitsOf(*this, i);
  return b && NullFlagBit(*this, b->null_bit);
}

int32_t TDbfFields::ValueLength(int32_t i) const {
  if (i < 1 || i > NumFields || static_cast<size_t>(i) > Fields.size()) return 0;
  const TFieldDesc& d = Fields[static_cast<size_t>(i) - 1];
  const TFieldBits* b = BitsOf(*this, i);
  if (!b || !NullFlagBit(*this, b->length_bit) || d.Len == 0) return d.Len;
  const int64_t last = static_cast<int64_t>(d.Pos) + d.Len - 1;
  if (last >= RecLen || static_cast<size_t>(last) >= RecBuf.size()) return d.Len;
  return std::min<int32_t>(RecBuf[static_cast<size_t>(last)], d.Len - 1);
}

bool TDbfFields::BinaryNumber(const TFieldDesc& d, long double* value) const {
  const std::string s = StoredText(d);
  if (s.size() != d.Len) return false;  // cut short by the record's end
  if (IsDbase7Version(Version)) {
    switch (d.Type) {
      case 'I':
      case '+':
        if (s.size() != 4) return false;
        *value = StoredIsZero(s) ? 0 : StoredOrderedInt32(s);
        return true;
      case 'O':
        if (s.size() != 8) return false;
        *value = StoredIsZero(s) ? 0 : StoredOrderedDouble(s);
        return true;
      default:
        return false;
    }
  }
  // The other dialects by the letter, whatever the version byte says.
  switch (d.Type) {
    case 'I':  // Harbour's of 1, 2, 3, 4 or 8 bytes
      if (s.empty() || (s.size() > 4 && s.size() != 8)) return false;
      *value = StoredLeInt(s);
      return true;
    case '+':
      if (s.size() != 4) return false;
      *value = StoredInt32(s);
      return true;
    case 'B':  // a double of 8 bytes; dBase's binary memo has a pointer of 10
    case 'O':
      if (s.size() != 8) return false;
      *value = StoredDouble(s);
      return true;
    case 'Y':
      if (s.size() != 8) return false;
      *value = static_cast<long double>(StoredInt64(s)) / 10000;
      return true;
    case '^':
      if (s.size() != 8) return false;
      *value = static_cast<long double>(StoredLeCounter(s));
      return true;
    default:
      return false;
  }
}

}  // namespace velmora
