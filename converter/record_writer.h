// Writes the current record of the current table as one line: an INSERT statement of the
// script, or, with Config().Dump, a line of the dump file with the values separated by TAB.
// Values are formatted by field type; free text goes through EscapeValue, date texts through
// EscapeOnly (a damaged date cannot end its quoted value), and in a dump a TAB
// inside a value is written as backslash and "t". Nothing of the record is kept after the call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converter/field_list.h"
#include "converter/text_output.h"
#include "converter/value_format.h"

namespace velmora {

class TRecordWriter {
 public:
  // MemoFound: the table's memo file exists; without it every memo value is empty.
  TRecordWriter(TTextOutput& out, std::string_view table, const std::vector<TFieldInfo>& fields,
                bool memo_found);
  void WriteRecord();

 private:
  void WriteValue(int field_no, const TFieldInfo& field);
  void WriteText(std::string_view escaped);
  void WriteMemo(const TFieldInfo& field);

  TTextOutput& out_;
  const std::vector<TFieldInfo>& fields_;
  const bool memo_found_;
  const bool dump_;
  const bool add_id_;
  std::string insert_head_;
  NumberText number_;
};

}  // namespace velmora
