#include "converter/field_list.h"

#include "converter/sql_names.h"
#include "engine/work_areas.h"

namespace velmora {

std::vector<TFieldInfo> ReadFieldList() {
  const uint8_t count = FieldCount();
  std::vector<TFieldInfo> fields;
  fields.reserve(count);
  for (int i = 1; i <= count; ++i) {
    const auto n = static_cast<uint8_t>(i);
    TFieldInfo field;
    field.name = FieldName(n);
    field.column = ColumnName(field.name);
    field.type = FieldType(n);
    field.length = FieldLen(n);
    field.decimals = FieldDec(n);
    fields.push_back(std::move(field));
  }
  return fields;
}

}  // namespace velmora
