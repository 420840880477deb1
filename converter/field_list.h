// The field descriptors of the current table, read once per table from the engine, with the
// column name each field gets in the statements: its name (or the long name of its database
// container) in the output's code page (as the table's text is converted), made unique by
// ColumnNames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converter/field_types.h"

namespace velmora {

struct TFieldInfo {
  int32_t number = 0;       // the field's number in the table
  std::string name;         // as the table header holds it
  std::string long_name;    // as the table's database container holds it; empty when none
  std::string column;       // as written in the create statement
  std::string column_name;  // the column's unique name, unquoted (see ColumnNames)
  char type = 0;
  uint16_t length = 0;  // also above 255: a long character field
  uint8_t decimals = 0;
  uint8_t flags = 0;  // FoxPro field flags (FieldFlags)
  TableFamily family = TableFamily::kDBase3;
};

// Fields 1 to FieldCount of the table in the current work area, less the NULL flags field
// (type 0).
std::vector<TFieldInfo> ReadFieldList();

// Gives the fields the long names of their database container, in field order (a field without
// one, or with an empty one, keeps its name), and the column names made of them.
void ApplyLongNames(const std::vector<std::string>& long_names, std::vector<TFieldInfo>* fields);

}  // namespace velmora
