// The column type text of a field in the create statement, from its dBase type letter, length
// and decimals. Every text is one that the server accepts and that holds what the converter
// writes for the field.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// C: Char(len) default '', VarChar(len) for a field longer than the 255 of a Char; N and F (alike)
// without decimals: Int(len) below 10 digits, BigInt(len) for 10 to 18; other N: Decimal(len + dec,
// dec), which holds every number of len characters written with dec decimals, or Double where that
// passes the 65 digits or 30 decimals every server takes; M: MediumText; L: Enum('T','F'); D: Date
// default '0000-00-00'; any other letter: Char(len) default '', as its values are written like
// character values.
std::string ColumnTypeText(char type, uint16_t length, uint8_t decimals);

}  // namespace velmora
