// Writes the current record of the current table as one line: an INSERT statement of the
// script, or, with Config().Dump, a line of the dump file with the values separated by TAB.
// Values are formatted by field type; free text goes through EscapeValue, date texts through
// EscapeOnly (a damaged date cannot end its quoted value), and in a dump a TAB
// inside a value is written as backslash and "t". Nothing of the record is kept after the call.
//
// The values are read as views into the engine's buffers and escaped straight into the output
// buffer, through tables made once per table from EscapeValue and EscapeOnly of each byte (both
// act byte by byte), so that a record costs no allocation; the bytes are those of the functions.
#pragma once

#include <array>
#include <cstdint>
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

  // What one byte of a value becomes: at most 4 bytes (an escape, each TAB of a dump doubled).
  struct ByteCodes {
    std::array<std::array<char, 4>, 256> bytes;
    std::array<uint8_t, 256> length;
    // Whether every byte below 128 stands for itself but the few in Special (each repeated 16
    // times; unused places hold 128): then a run of such bytes is copied as it is, 16 at a time.
    bool ascii_plain = false;
    alignas(16) std::array<std::array<uint8_t, 16>, 8> special;
  };

 private:
  void WriteValue(int field_no, const TFieldInfo& field, int32_t memo_field);
  void WriteCoded(std::string_view text, const ByteCodes& codes);
  void WriteMemo(const TFieldInfo& field, int32_t memo_field);
  void WriteNumber(int field_no, const TFieldInfo& field);
  // FieldView(FieldNo) of the current record, from the places found once per table.
  std::string_view Stored(int field_no) const;

  TTextOutput& out_;
  const std::vector<TFieldInfo>& fields_;
  const bool memo_found_;
  const bool dump_;
  const bool add_id_;
  const bool point_is_dot_;  // the locale formats numbers with "."
  std::string insert_head_;
  std::vector<int32_t> memo_fields_;  // per field: what MemoLoad of its name reads, or 0
  struct Span {
    size_t start = 0;
    size_t len = 0;
  };
  std::vector<Span> spans_;       // per field: where FieldView finds it in the record buffer
  size_t record_size_ = 0;        // the size of that buffer when the places were found
  const char* record_ = nullptr;  // the buffer of the record being written, or nullptr
  ByteCodes free_text_;           // EscapeValue
  ByteCodes date_text_;           // EscapeOnly
  NumberText number_;
};

}  // namespace velmora
