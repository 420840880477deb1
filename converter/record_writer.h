// Writes the current record of the current table as one line: an INSERT statement of the
// script, or, with the /dump setting, a line of the dump file with the values separated by TAB,
// or, with /ext, the row alone: its values between parentheses, without a line end, and a date of
// eight digits from the year 1000 on as the number YYYYMMDD.
// Each value is written by the writer of its field's type (field_types.h). With /null a value
// its type calls blank is written NULL in a script and \N in a dump, and so is every NULL of a
// Visual FoxPro table. Converted text goes through EscapeValue, bytes that are written
// unconverted (dates, binary values) through EscapeOnly, so that no value can end its quotes;
// in a dump a TAB inside a value is written as backslash and "t", in a script an escape behind a
// byte above 127 closes the literal and opens a new one first (ReopenedLiteral). Nothing of the
// record is kept after the call.
//
// The record is copied once into a buffer of the writer's own, with 16 spare bytes behind it,
// and each value is escaped from there straight into the output buffer, 16 bytes at a time,
// through tables made once per table of what EscapeValue and EscapeOnly make of each byte (both
// act byte by byte), so that a record costs no allocation; the bytes are those of the
// functions. Whether an escape stands behind a byte above 127 is asked only where two bytes that
// are not copied as they are stand side by side. The output space for the values up to the next
// memo (whose writer sends its text itself) is asked of the output at once, from the bounds of
// the field types. An INSERT statement that a memo makes longer than a server takes fails the
// table (CheckStatementSize).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "converter/config.h"
#include "converter/field_list.h"
#include "converter/field_types.h"
#include "converter/text_output.h"
#include "platform/byte_block.h"

namespace velmora {

// One field of the table as its value writer sees it.
struct TColumn {
  WriteValueFn write = nullptr;
  BlankTestFn blank = nullptr;
  bool streams = false;        // IsStreamed(kind)
  bool nullable = false;       // may hold NULL (FieldIsNull)
  bool memo_readable = false;  // the table's memo file exists; without it every memo is empty
  int32_t number = 0;          // the field's number in the table
  uint8_t decimals = 0;
  size_t start = 0;  // where FieldView finds it in the record buffer
  size_t len = 0;
  size_t bound = 0;  // the most bytes the writer may put in place (TFieldType::bound)
  // The output space the values behind it need, up to the next streamed one and the line end.
  size_t space_after = 0;
};

class TRecordWriter {
 public:
  // settings: the run's options (/dump, /null, /ext and the key column); memo_found: the table's
  // memo file exists; without it every memo value is empty.
  TRecordWriter(const TConfig& settings, TTextOutput& out, std::string_view table,
                const std::vector<TFieldInfo>& fields, bool memo_found);
  void WriteRecord();

  // What each byte of a value becomes in the output (its escape): at most 4 bytes, an escape
  // with each TAB of a dump doubled.
  struct ByteEscapes {
    std::array<std::array<char, 4>, 256> bytes;
    std::array<uint8_t, 256> length;
    // Every byte below 128 stands for itself but the few in `special`, so that a run of such
    // bytes is copied as it is, 16 at a time. Each special byte 16 times; unused places hold 128.
    std::array<ByteBlock, 8> special;
    // The table's text is converted as a whole first (UTF-8, whose characters span bytes), and
    // the escapes are those of the escaping alone.
    bool convert_whole = false;
    // A script: an escape behind a byte above 127 gets kLiteralReopen in front (escape.h).
    bool reopen = false;
  };
  // The escapes of every byte under `escape`, with each TAB of the result written as "\t" in a
  // dump. An escape longer than 4 bytes, or a ninth byte below 128 with an escape of its own,
  // raises 201 (range check) before any record; so does, in a script, an escape that holds a
  // backslash behind a byte above 127, one of more than 2 bytes that begins with a backslash, or
  // one of more than 3 that ends in a byte above 127 (kLiteralReopen between the last two must
  // fit the 8 bytes of their two bytes).
  static ByteEscapes MakeEscapes(std::string (*escape)(std::string_view), bool dump);

  // For the value writers. Text handed to PutText and PutBytes must have 16 readable bytes behind
  // it, as every stored value has; each stored byte may take 4 bytes at `at`.
  std::string_view Stored(const TColumn& column) const {
    return std::string_view(record_.data() + column.start, column.len);
  }
  bool dump() const { return dump_; }
  bool number_dates() const { return number_dates_; }  // /ext: dates of eight digits as numbers
  // The quote around a value in a script; nothing in a dump.
  char* Quote(char* at) const {
    if (!dump_) *at++ = '\'';
    return at;
  }
  // NULL as the output writes it: NULL in a script, \N in a dump (4 bytes of space at `at`).
  char* PutNull(char* at) const {
    std::memcpy(at, dump_ ? "\\N  " : "NULL", 4);
    return at + (dump_ ? 2 : 4);
  }
  // Text of the table, converted to the output's code page and escaped; in a script, the text
  // of a value from its opening quote on.
  char* PutText(char* at, std::string_view text) const;
  // Bytes escaped but not converted (as PutText).
  char* PutBytes(char* at, std::string_view bytes) const;
  // A logical field of one byte: T or F, nothing for any other byte.
  char* PutLogicalByte(char* at, uint8_t byte) const;
  // A value longer than its bound: the line so far goes out, then `text`; returns the space for
  // the values behind the column.
  char* PutLong(char* at, std::string_view text, const TColumn& column);
  // The column's memo between quotes, sent to the output as its text, or as its bytes escaped
  // but not converted; returns the space for the values behind the column.
  char* PutMemo(char* at, const TColumn& column, bool as_bytes);

 private:
  void FindColumns();
  template <bool kNulls>
  void WriteValues();

  TTextOutput& out_;
  const std::vector<TFieldInfo>& fields_;
  const bool memo_found_;
  const bool dump_;
  const bool add_id_;
  const bool nulls_;
  const bool rows_only_;  // /ext: the row's values alone, in parentheses, without a line end
  const bool number_dates_;
  std::string insert_head_;
  std::array<char, 4> line_end_{};  // what ends the line: ");" and CR LF, CR LF or ")"
  size_t line_end_size_ = 0;
  // Each line is an INSERT statement that a memo can make longer than a server takes.
  bool statement_unbounded_ = false;
  std::vector<TColumn> columns_;
  size_t head_space_ = 0;  // the line's head and the values up to the first memo
  // A copy of the record with 16 spare bytes behind it, so that a value is read in whole
  // blocks; its size tells the size of the record buffer the places were found in.
  std::vector<char> record_;
  ByteEscapes text_escapes_;     // EscapeValue (EscapeOnly when the text is converted whole)
  ByteEscapes byte_escapes_;     // EscapeOnly
  ByteEscapes logical_escapes_;  // a logical field of one byte
};

}  // namespace velmora
