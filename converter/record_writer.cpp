#include "converter/record_writer.h"

#include "converter/config.h"
#include "converter/escape.h"
#include "converter/sql_names.h"
#include "converter/value_format.h"
#include "engine/work_areas.h"

namespace velmora {

TRecordWriter::TRecordWriter(TTextOutput& out, std::string_view table,
                             const std::vector<TFieldInfo>& fields, bool memo_found)
    : out_(out),
      fields_(fields),
      memo_found_(memo_found),
      dump_(Config().Dump != 0),
      add_id_(Config().AddId != 0),
      insert_head_("insert into " + QuoteIdentifier(table) + " values (") {}

void TRecordWriter::WriteRecord() {
  const char separator = dump_ ? '\t' : ',';
  if (!dump_) out_.Write(insert_head_);
  if (add_id_) {
    out_.Write('0');
    if (!fields_.empty()) out_.Write(separator);
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) out_.Write(separator);
    WriteValue(static_cast<int>(i + 1), fields_[i]);
  }
  out_.WriteLine(dump_ ? "" : ");");
}

// Escaped text as it stands in a script; in a dump each TAB is written as backslash and "t".
void TRecordWriter::WriteText(std::string_view escaped) {
  if (!dump_) {
    out_.Write(escaped);
    return;
  }
  size_t start = 0;
  for (size_t tab = escaped.find('\t'); tab != std::string_view::npos;
       tab = escaped.find('\t', start)) {
    out_.Write(escaped.substr(start, tab - start));
    out_.Write(std::string_view("\\t"));
    start = tab + 1;
  }
  out_.Write(escaped.substr(start));
}

void TRecordWriter::WriteMemo(const TFieldInfo& field) {
  if (!dump_) out_.Write('\'');
  if (memo_found_) {
    MemoLoad(field.name);
    const int32_t lines = MemoLineCount();
    for (int32_t j = 1; j <= lines; ++j) {
      if (j > 1) out_.Write(std::string_view("\\n"));
      WriteText(EscapeValue(MemoText(j)));
    }
  }
  if (!dump_) out_.Write('\'');
}

void TRecordWriter::WriteValue(int field_no, const TFieldInfo& field) {
  switch (field.type) {
    case 'M':
      WriteMemo(field);
      return;
    case 'N':
      out_.Write(FormatNumber(FieldNumber(field_no), field.decimals, number_));
      return;
    case 'D': {
      const std::string date = DateText(FieldString(field_no));
      if (!dump_) out_.Write('\'');
      WriteText(EscapeOnly(date));  // a valid date holds nothing to escape
      if (!dump_) out_.Write('\'');
      return;
    }
    default:
      break;
  }
  const std::string stored = FieldString(field_no);
  if (!dump_) out_.Write('\'');
  if (field.type == 'L') {
    if (auto logical = LogicalValue(stored)) {
      out_.Write(*logical);
      if (!dump_) out_.Write('\'');
      return;
    }
  }
  WriteText(EscapeValue(TrimControl(stored)));
  if (!dump_) out_.Write('\'');
}

}  // namespace velmora
