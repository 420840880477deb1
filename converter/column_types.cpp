#include "converter/column_types.h"

namespace velmora {

namespace {
// The largest Decimal every server takes: 65 digits, 30 of them behind the point (MySQL; MariaDB
// takes 38 decimals).
constexpr int kMaxDecimalDigits = 65;
constexpr int kMaxDecimalScale = 30;
}  // namespace

std::string ColumnTypeText(char type, uint16_t length, uint8_t decimals) {
  const std::string len = std::to_string(length);
  switch (type) {
    case 'F':  // a number in text, as N
    case 'N': {
      if (decimals == 0 && length < 10) return "Int(" + len + ") default 0";
      if (decimals == 0 && length < 19) return "BigInt(" + len + ") default 0";
      // Every number the field's width holds: writers store large values with fewer decimals
      // than declared, so up to Length digits stand in front of the point.
      const int precision = length + decimals;
      if (precision <= kMaxDecimalDigits && decimals <= kMaxDecimalScale) {
        return "Decimal(" + std::to_string(precision) + "," + std::to_string(decimals) +
               ") default 0";
      }
      return "Double default 0";
    }
    case 'M':
      return "MediumText default ''";
    case 'L':
      return "Enum('T','F')";
    case 'D':
      return "Date default '0000-00-00'";
    case 'C':
    default:
      if (length > 255) return "VarChar(" + len + ") default ''";
      return "Char(" + len + ") default ''";
  }
}

}  // namespace velmora
