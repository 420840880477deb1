#include "converter/field_list.h"

#include "converter/code_page_conversion.h"
#include "converter/column_names.h"
#include "converter/sql_names.h"
#include "engine/work_areas.h"

namespace velmora {

std::vector<TFieldInfo> ReadFieldList() {
  const int32_t count = FieldCount();
  const TableFamily family = FamilyOfVersion(TableVersion());
  std::vector<TFieldInfo> fields;
  fields.reserve(static_cast<size_t>(count));
  for (int32_t n = 1; n <= count; ++n) {
    TFieldInfo field;
    field.name = FieldName(n);
    field.type = FieldType(n);
    field.length = FieldWidth(n);
    field.decimals = FieldDec(n);
    field.flags = FieldFlags(n);
    field.family = family;
    fields.push_back(std::move(field));
  }
  std::vector<std::string> stored;
  stored.reserve(fields.size());
  for (const TFieldInfo& field : fields) stored.push_back(ConvertText(field.name));
  std::vector<std::string> columns = ColumnNames(stored);
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i].column = QuoteIdentifier(columns[i]);
    fields[i].column_name = std::move(columns[i]);
  }
  return fields;
}

}  // namespace velmora
