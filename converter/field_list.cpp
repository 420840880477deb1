#include "converter/field_list.h"

#include "converter/sql_names.h"
#include "engine/work_areas.h"

namespace velmora {

std::vector<TFieldInfo> ReadFieldList() {
  const int32_t count = FieldCount();
  std::vector<TFieldInfo> fields;
  fields.reserve(static_cast<size_t>(count));
  for (int32_t n = 1; n <= count; ++n) {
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
