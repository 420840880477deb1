#include "converter/column_types.h"

namespace velmora {

std::string ColumnTypeText(char type, uint8_t length, uint8_t decimals) {
  const std::string len = std::to_string(length);
  switch (type) {
    case 'N':
      if (decimals > 0) {
        return "Decimal(" + len + "," + std::to_string(decimals) + ") default 0";
      }
      if (length >= 19) return "Decimal(" + len + ",0) default 0";
      if (length >= 10) return "BigInt(" + len + ") default 0";
      return "Int(" + len + ") default 0";
    case 'M':
      return "MediumText default ''";
    case 'L':
      return "Enum('T','F')";
    case 'D':
      return "Date default '0000-00-00'";
    case 'C':
    default:
      return "Char(" + len + ") default ''";
  }
}

}  // namespace velmora
