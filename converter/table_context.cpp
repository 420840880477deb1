/*
 * Opens one table and settles its statement name, code page and outputs before rows are converted.
 * Constructing a TTableContext does this in one pass. The reader keeps no state itself: its calls
 * act on the current work area, so selecting another area would redirect them.
 */
#include "converter/table_context.h"

#include <utility>

#include "converter/column_names.h"
#include "converter/convert_table.h"
#include "converter/file_names.h"
#include "converter/table_code_page.h"
#include "engine/short_text.h"
#include "engine/work_areas.h"
#include "platform/cmdline.h"
#include "platform/codepage.h"
#include "platform/utf8.h"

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
  // Qualified, since the bare name would find this method and recurse without end.
  return velmora::LanguageDriver();
}

int32_t TTableReader::RecordCount() const {
  return RecCount();
}

void TTableReader::Start(bool keep_deleted) {
  // Set before GoTop, so that a deleted first record is passed over too.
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

// Members initialize in declaration order: reader must open the table before the memo check and
// LanguageDriver use it. "this->" reaches the members, as the parameters were moved from.
TTableContext::TTableContext(const TConfig& settings, std::string dir, std::string base,
                             std::string output_name, std::string outputs_dir)
    : settings(settings),
      dir(std::move(dir)),
      base(std::move(base)),
      output_name(std::move(output_name)),
      table(TableNameOfFile(this->output_name, settings)),
      out_dir(outputs_dir.empty() ? this->dir : std::move(outputs_dir)),
      reader(this->base),
      memo_found(MemoFileFound()),
      text(settings,
           TableCodePage(settings, this->dir + this->base, reader.LanguageDriver(), memo_found)),
      text_in_force(text),
      outputs(out, this->out_dir, table) {}

std::string OutputNameOf(std::string_view base_path) {
  // "C:\DATA\MY.DATA" gives "MY.DATA"; the directory takes nothing from the limit.
  return std::string(base_path.substr(NameStart(base_path), kShortText));
}

std::string TableNameOfFile(std::string_view output_name, const TConfig& settings) {
  const int32_t page = FileNamesAreUtf8() && IsUtf8(output_name) ? kUtf8CodePage : AnsiCodePage();
  const TCodePageConversion conversion(settings, page);
  return TableName(conversion.Convert(output_name), conversion.OutputCodePage() == kUtf8CodePage);
}

}  // namespace velmora
