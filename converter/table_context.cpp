#include "converter/table_context.h"

#include <utility>

#include "converter/convert_table.h"
#include "converter/file_names.h"
#include "converter/table_code_page.h"
#include "engine/short_text.h"
#include "engine/work_areas.h"

namespace velmora {

TTableReader::TTableReader(const std::string& base) {
  SelectArea(1);
  UseTable(base);
  GoTop();
}

std::vector<TFieldInfo> TTableReader::Fields() const {
  return ReadFieldList();
}

uint8_t TTableReader::LanguageDriver() const {
  return velmora::LanguageDriver();
}

int32_t TTableReader::RecordCount() const {
  return RecCount();
}

void TTableReader::Start(bool keep_deleted) {
  SetDeleted(!keep_deleted);
  GoTop();
}

bool TTableReader::AtEnd() const {
  return AtEof();
}

int32_t TTableReader::RecordNumber() const {
  return RecNo();
}

void TTableReader::Next() {
  Skip(1);
}

TTableContext::TTableContext(const TConfig& settings, std::string dir, std::string base,
                             std::string table)
    : settings(settings),
      dir(std::move(dir)),
      base(std::move(base)),
      table(std::move(table)),
      reader(this->base),
      memo_found(MemoFileFound()),
      text(settings,
           TableCodePage(settings, this->dir + this->base, reader.LanguageDriver(), memo_found)),
      text_in_force(text),
      outputs(out, this->dir) {}

std::string TableNameOf(std::string_view base_path) {
  return std::string(base_path.substr(NameStart(base_path), kShortText));
}

}  // namespace velmora
