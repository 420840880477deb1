// Writes the current record of the current table as one line: an INSERT statement of the
// script, or, with Config().Dump, a line of the dump file with the values separated by TAB, or,
// with Config().Extended, the row alone: its values between parentheses, without a line end,
// and a date of eight digits from the year 1000 on as the number YYYYMMDD.
// With Config().Nulls a blank date, number, logical value (or a logical "?") or FoxPro date-time
// is written NULL in a script and \N in a dump, and so is every NULL of a Visual FoxPro table.
// Values are formatted by field type; free text goes through EscapeValue, date texts through
// EscapeOnly (a damaged date cannot end its quoted value), and in a dump a TAB inside a value is
// written as backslash and "t". Nothing of the record is kept after the call.
//
// The record is copied once into a buffer of the writer's own, with room behind it, and each
// value is escaped from there straight into the output buffer, 16 bytes at a time, through
// tables made once per table from EscapeValue and EscapeOnly of each byte (both act byte by
// byte), so that a record costs no allocation; the bytes are those of the functions. Room for
// the longest text the fields up to the next memo can give is asked of the output at once.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "converter/field_list.h"
#include "converter/foxpro_values.h"
#include "converter/text_output.h"
#include "converter/value_format.h"
#include "platform/byte_block.h"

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
    // Every byte below 128 stands for itself but the few in Special, so that a run of such bytes
    // is copied as it is, 16 at a time. Each special byte 16 times; unused places hold 128.
    std::array<ByteBlock, 8> special;
    // The table's text is converted as a whole first (UTF-8, whose characters span bytes), and
    // the codes are those of the escaping alone.
    bool recode = false;
  };
  // The codes of every byte under Escape, with each TAB of the result written as "\t" in a
  // dump. A code that would not fit its 4 places, or a ninth byte below 128 with a code of its
  // own, raises 201 (range check) before any record.
  static ByteCodes MakeCodes(std::string (*escape)(std::string_view), bool dump);

 private:
  // How a field is written, and the room its text may take at most.
  enum class Kind : uint8_t { kText, kNumber, kDate, kLogical, kMemo, kFoxPro };
  struct Column {
    Kind kind = Kind::kText;
    FoxValue fox = FoxValue::kNone;  // with kFoxPro
    bool nullable = false;           // may hold NULL (FieldIsNull)
    bool typed_blocks = false;       // a memo whose blocks say text, picture or object (FoxPro)
    int32_t memo_field = 0;          // the field whose memo is read, 0 without a memo file
    size_t start = 0;                // where FieldView finds it in the record buffer
    size_t len = 0;
    size_t room = 0;
    size_t room_after = 0;  // of the fields behind it up to the next memo, and of the record end
  };

  // Columns that commit what stands and write their text themselves.
  static bool WritesItself(const Column& c) {
    return c.kind == Kind::kMemo || c.fox == FoxValue::kBinaryMemo;
  }
  void FindColumns();
  template <bool kNulls>
  void WriteValues();
  void WriteMemo(const Column& column);
  // NULL as the output writes it: NULL in a script, \N in a dump (room for 4 bytes at At).
  char* PutNull(char* at) const {
    std::memcpy(at, dump_ ? "\\N  " : "NULL", 4);
    return at + (dump_ ? 2 : 4);
  }
  // A FoxPro value (foxpro_values.h) at At, committing and writing itself where it may be long;
  // returns where the line goes on, with the room of the fields behind it.
  char* PutFoxValue(char* at, const Column& column, size_t i);
  char* PutDate(char* at, std::string_view stored) const;
  std::string_view Stored(const Column& column) const {
    return std::string_view(record_.data() + column.start, column.len);
  }

  TTextOutput& out_;
  const std::vector<TFieldInfo>& fields_;
  const bool memo_found_;
  const bool dump_;
  const bool add_id_;
  const bool nulls_;
  const bool number_dates_;  // dates of eight digits as numbers (/ext)
  std::string insert_head_;
  std::array<char, 4> line_end_{};  // what ends the line: ");" and CR LF, CR LF or ")"
  size_t line_end_size_ = 0;
  std::vector<Column> columns_;
  size_t head_room_ = 0;  // the line's head and the fields up to the first memo
  // A copy of the record with room behind it, so that a value is read in whole blocks; its
  // size tells the size of the record buffer the places were found in.
  std::vector<char> record_;
  ByteCodes free_text_;  // EscapeValue
  ByteCodes date_text_;  // EscapeOnly
  ByteCodes logical_;    // what a logical field of one byte is written as
};

}  // namespace velmora
