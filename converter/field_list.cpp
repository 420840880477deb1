#include "converter/field_list.h"

#include "converter/code_page_conversion.h"
#include "converter/column_names.h"
#include "converter/sql_names.h"
#include "engine/foxpro_format.h"
#include "engine/work_areas.h"

namespace velmora {

namespace {

void NameColumns(std::vector<TFieldInfo>* fields) {
  std::vector<std::string> stored;
  stored.reserve(fields->size());
  for (const TFieldInfo& field : *fields) {
    stored.push_back(ConvertText(field.long_name.empty() ? field.name : field.long_name));
  }
  std::vector<std::string> columns = ColumnNames(stored);
  for (size_t i = 0; i < fields->size(); ++i) {
    (*fields)[i].column = QuoteIdentifier(columns[i]);
    (*fields)[i].column_name = std::move(columns[i]);
  }
}

}  // namespace

std::vector<TFieldInfo> ReadFieldList() {
  const int32_t count = FieldCount();
  const TableFamily family = FamilyOfVersion(TableVersion());
  std::vector<TFieldInfo> fields;
  fields.reserve(static_cast<size_t>(count));
  for (int32_t n = 1; n <= count; ++n) {
    // The NULL flags field is no column, whatever the version: the engine hides it in a Visual
    // FoxPro table, and writers put it into tables of other versions too.
    if (FieldType(n) == kNullFlagsType) continue;
    TFieldInfo field;
    field.number = n;
    field.name = FieldName(n);
    field.type = FieldType(n);
    field.length = FieldWidth(n);
    field.decimals = FieldDec(n);
    field.flags = FieldFlags(n);
    field.family = family;
    fields.push_back(std::move(field));
  }
  NameColumns(&fields);
  return fields;
}

void ApplyLongNames(const std::vector<std::string>& long_names, std::vector<TFieldInfo>* fields) {
  for (size_t i = 0; i < fields->size() && i < long_names.size(); ++i) {
    (*fields)[i].long_name = long_names[i];
  }
  NameColumns(fields);
}

}  // namespace velmora
