#include "converter/record_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "converter/code_page_conversion.h"
#include "converter/config.h"
#include "converter/escape.h"
#include "converter/insert_batches.h"
#include "converter/sql_names.h"
#include "converter/table_script.h"
#include "converter/value_format.h"
#include "engine/memo_sinks.h"
#include "engine/work_areas.h"
#include "platform/byte_block.h"
#include "platform/runtime.h"

VELMORA_USES_BYTE_BLOCKS

namespace velmora {

namespace {

using ByteEscapes = TRecordWriter::ByteEscapes;

// The places of the block that hold a byte of 128 or above or one of the special bytes: the
// bytes that do not stand for themselves.
inline uint32_t EscapedPlaces(ByteBlock block, const ByteEscapes& escapes) {
  const auto& s = escapes.special;
  const auto hit = [block](const ByteBlock& special) {
    return reinterpret_cast<ByteBlock>(block == special);
  };
  // The top bit of each byte of 128 or above is its own.
  return MaskOf(((block | hit(s[0])) | (hit(s[1]) | hit(s[2]))) |
                ((hit(s[3]) | hit(s[4])) | (hit(s[5]) | (hit(s[6]) | hit(s[7])))));
}

inline char* PutByte(char* at, uint8_t b, const ByteEscapes& escapes) {
  std::memcpy(at, escapes.bytes[b].data(), 4);
  return at + escapes.length[b];
}

// The escapes of the bytes of `text` at `at`, which has space for 4 bytes a byte of text and 16
// more; text must have 16 readable bytes behind it. Each block of 16 is stored as it is; each
// byte of it that does not stand for itself is then replaced by its escape, and the bytes
// behind it are stored again behind the escape.
//
// kReopen (a script): an escape that would stand behind a byte above 127 gets kLiteralReopen in
// front; after_high says that the output in front of `at` ends in such a byte. The bytes stored
// as they are are below 128, so only a place right behind another place (or the first byte of a
// block, whose byte in front is in the output already) is looked at.
template <bool kReopen>
char* PutEscapedBytes(char* at, std::string_view text, const ByteEscapes& escapes,
                      bool after_high) {
  const char* from = text.data();
  const char* const end = from + text.size();
  char* const start = at;
  while (from < end) {
    const ByteBlock block = LoadBlock(from);
    uint32_t places = EscapedPlaces(block, escapes);
    const size_t step = std::min<size_t>(static_cast<size_t>(end - from), kByteBlockSize);
    places &= FirstPlaces(step);
    StoreBlock(at, block);
    size_t done = 0;  // bytes of the block that are in place
    while (places != 0) {
      const auto place = static_cast<size_t>(FirstPlace(places));
      places &= places - 1;
      at += place - done;
      const auto b = static_cast<uint8_t>(from[place]);
      if constexpr (kReopen) {
        if (place == done && escapes.bytes[b][0] == '\\' &&
            (at == start ? after_high : static_cast<uint8_t>(at[-1]) >= 0x80)) {
          std::memcpy(at, kLiteralReopen.data(), kLiteralReopen.size());
          at += kLiteralReopen.size();
        }
      }
      at = PutByte(at, b, escapes);
      done = place + 1;
      StoreBlock(at, LoadBlock(from + done));
    }
    at += step - done;
    from += step;
  }
  return at;
}

// Text escaped, converted as a whole first where the escapes ask it: the converted text is
// never longer than 3 bytes a byte of text, which the 4 bytes of space a byte hold, also with
// kLiteralReopen in front of an escape (which stands behind a character of 2 or 3 bytes at
// most). after_high: the output in front of `at` ends in a byte above 127.
char* PutEscaped(char* at, std::string_view text, const ByteEscapes& escapes,
                 bool after_high = false) {
  std::string_view bytes = text;
  if (escapes.convert_whole) {
    static std::string converted;
    converted = ConvertText(text);
    const size_t size = converted.size();
    converted.append(kByteBlockSize, '\0');
    bytes = std::string_view(converted.data(), size);
  }
  if (escapes.reopen) return PutEscapedBytes<true>(at, bytes, escapes, after_high);
  return PutEscapedBytes<false>(at, bytes, escapes, after_high);
}

// An escape of its own (a line break of a memo), kLiteralReopen in front where after_high.
char* PutEscapeBehind(char* at, uint8_t b, const ByteEscapes& escapes, bool after_high) {
  if (escapes.reopen && after_high && escapes.bytes[b][0] == '\\') {
    std::memcpy(at, kLiteralReopen.data(), kLiteralReopen.size());
    at += kLiteralReopen.size();
  }
  return PutByte(at, b, escapes);
}

// Whether the output from `from` to `to` ends in a byte above 127; else what it was before.
bool EndsHigh(const char* from, const char* to, bool before) {
  return to == from ? before : static_cast<uint8_t>(to[-1]) >= 0x80;
}

// The places of the block that hold a CR, an LF or a 0x8D.
inline uint32_t MemoMarks(ByteBlock block) {
  return MaskOf(Equal(block, '\r') | Equal(block, '\n') | Equal(block, 0x8D));
}

// The first CR, LF or 0x8D at `from` or behind it, or `end`; 16 bytes behind end can be read.
const char* FindMemoMark(const char* from, const char* end) {
  for (; from < end; from += kByteBlockSize) {
    uint32_t marks = MemoMarks(LoadBlock(from));
    if (static_cast<size_t>(end - from) < kByteBlockSize) {
      marks &= FirstPlaces(static_cast<size_t>(end - from));
    }
    if (marks != 0) return from + FirstPlace(marks);
  }
  return end;
}

// One byte, with 16 readable bytes behind it as PutEscaped asks.
struct PaddedByte {
  char bytes[1 + kByteBlockSize];
  std::string_view View() const { return {bytes, 1}; }
};
constexpr PaddedByte kBlank = {{' '}};
constexpr PaddedByte kSoftReturnByte = {{'\x8D'}};

// A memo's stored text, taken in pieces, written escaped: each line break (CR LF, CR alone, LF
// alone) becomes one LF, kept back until more text follows so that a line break at the very end
// is dropped; a soft return (0x8D followed by LF) becomes one blank, or nothing where the line so
// far is empty or ends in a blank or "-"; a 0x8D not followed by LF, and every other byte, stays
// as it is; long lines are not broken. A CR or a 0x8D at the end of a piece is decided by the
// next piece.
class MemoTextOut final : public TMemoTextSink {
 public:
  MemoTextOut(TTextOutput& out, const ByteEscapes& escapes) : out_(out), escapes_(escapes) {}

  void Text(std::string_view bytes) override {
    if (escapes_.convert_whole) {
      // A character of a UTF-8 text may lie across two pieces: the text is taken whole.
      whole_.append(bytes);
      return;
    }
    Piece(bytes);
  }

  // The end of the text: a 0x8D kept back at the end is an ordinary character, a line break
  // kept back is dropped.
  void Finish() {
    if (escapes_.convert_whole && !whole_.empty()) {
      const size_t size = whole_.size();
      whole_.append(kByteBlockSize, '\0');  // 16 readable bytes behind it
      Piece(std::string_view(whole_.data(), size));
      whole_.clear();
    }
    if (soft_return_pending_) Put(kSoftReturnByte.View());
    soft_return_pending_ = false;
  }

 private:
  void Piece(std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (after_cr_ && p < end && *p == '\n') ++p;
    after_cr_ = false;
    if (soft_return_pending_) {
      soft_return_pending_ = false;
      if (p < end && *p == '\n') {
        SoftReturn();
        ++p;
      } else {
        Put(kSoftReturnByte.View());
      }
    }
    const char* run = p;
    while (p < end) {
      p = FindMemoMark(p, end);
      if (p == end) break;
      if (static_cast<uint8_t>(*p) == 0x8D) {
        if (escapes_.convert_whole) {  // in UTF-8 text a byte of a character, no soft return
          ++p;
          continue;
        }
        if (p + 1 == end) {
          Put(std::string_view(run, static_cast<size_t>(p - run)));
          soft_return_pending_ = true;
          return;
        }
        if (p[1] != '\n') {  // an ordinary character: it stays in the run
          ++p;
          continue;
        }
        Put(std::string_view(run, static_cast<size_t>(p - run)));
        SoftReturn();
        p += 2;
        run = p;
        continue;
      }
      Put(std::string_view(run, static_cast<size_t>(p - run)));
      LineBreak();
      if (*p == '\r') {
        if (p + 1 == end) {
          after_cr_ = true;
        } else if (p[1] == '\n') {
          ++p;
        }
      }
      run = ++p;
    }
    Put(std::string_view(run, static_cast<size_t>(end - run)));
  }

  // Text of the line; a line break kept back goes first. Space: the line break with
  // kLiteralReopen in front, or that in front of the first byte of the run.
  void Put(std::string_view run) {
    if (run.empty()) return;
    char* const start = out_.Reserve(kBreakSpace + 4 * run.size() + kByteBlockSize);
    char* at = start;
    if (break_pending_) {
      at = PutEscapeBehind(at, '\n', escapes_, after_high_);
      after_high_ = false;
    }
    break_pending_ = false;
    char* const end = PutEscaped(at, run, escapes_, after_high_);
    if (escapes_.reopen) after_high_ = EndsHigh(start, end, after_high_);
    out_.Commit(end);
    last_ = static_cast<uint8_t>(run.back());
  }
  void LineBreak() {
    if (break_pending_) {
      out_.Commit(PutEscapeBehind(out_.Reserve(kBreakSpace), '\n', escapes_, after_high_));
      after_high_ = false;
    }
    break_pending_ = true;
    last_ = kEmptyLine;
  }
  void SoftReturn() {
    if (last_ != kEmptyLine && last_ != ' ' && last_ != '-') Put(kBlank.View());
  }

  static constexpr int kEmptyLine = -1;
  static constexpr size_t kBreakSpace = 8;
  TTextOutput& out_;
  const ByteEscapes& escapes_;
  bool break_pending_ = false;        // a line break kept back, not written yet
  bool after_cr_ = false;             // the last piece ended in a CR
  bool soft_return_pending_ = false;  // the last piece ended in a 0x8D, kept back
  int last_ = kEmptyLine;             // the last byte of the line so far
  bool after_high_ = false;           // the output so far ends in a byte above 127
  std::string whole_;                 // the text so far, when it is converted whole
};

// The bytes of a memo, escaped, one piece after another. A piece has 16 readable bytes behind it.
class MemoBytesOut final : public TMemoByteSink {
 public:
  MemoBytesOut(TTextOutput& out, const ByteEscapes& escapes) : out_(out), escapes_(escapes) {}
  void Bytes(std::string_view piece) override {
    char* const start = out_.Reserve(kLiteralReopen.size() + 4 * piece.size() + kByteBlockSize);
    char* const end = PutEscaped(start, piece, escapes_, after_high_);
    if (escapes_.reopen) after_high_ = EndsHigh(start, end, after_high_);
    out_.Commit(end);
  }

 private:
  TTextOutput& out_;
  const ByteEscapes& escapes_;
  bool after_high_ = false;  // the output so far ends in a byte above 127
};

}  // namespace

namespace {

// Whether an escape of a script leaves the literal opened again where the writer puts it: no
// backslash inside behind a byte above 127, at most 2 bytes when it begins with a backslash, at
// most 3 when it ends in a byte above 127.
bool FitsReopen(std::string_view escape) {
  for (size_t i = 1; i < escape.size(); ++i) {
    if (escape[i] == '\\' && static_cast<uint8_t>(escape[i - 1]) >= 0x80) return false;
  }
  if (escape.empty()) return true;
  if (escape.front() == '\\' && escape.size() > 2) return false;
  return static_cast<uint8_t>(escape.back()) < 0x80 || escape.size() <= 3;
}

}  // namespace

ByteEscapes TRecordWriter::MakeEscapes(std::string (*escape)(std::string_view), bool dump) {
  ByteEscapes escapes{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    std::string bytes;
    for (char e : escape(std::string_view(&c, 1))) {
      if (dump && e == '\t') {
        bytes += "\\t";
      } else {
        bytes += e;
      }
    }
    if (bytes.size() > escapes.bytes[b].size()) {
      Raise(reRangeCheck, "the escape of byte " + std::to_string(b) + " takes " +
                              std::to_string(bytes.size()) + " bytes, more than 4");
    }
    if (!dump && !FitsReopen(bytes)) {
      Raise(reRangeCheck, "the escape of byte " + std::to_string(b) +
                              " leaves no room for a literal opened again");
    }
    std::memcpy(escapes.bytes[b].data(), bytes.data(), bytes.size());
    escapes.length[b] = static_cast<uint8_t>(bytes.size());
  }
  escapes.reopen = !dump;
  escapes.special.fill(Splat(128));
  size_t specials = 0;
  for (int b = 0; b < 128; ++b) {
    if (escapes.length[b] == 1 && escapes.bytes[b][0] == static_cast<char>(b)) continue;
    if (specials == escapes.special.size()) {
      Raise(reRangeCheck, "more than 8 bytes below 128 have an escape of their own");
    }
    escapes.special[specials++] = Splat(static_cast<uint8_t>(b));
  }
  return escapes;
}

TRecordWriter::TRecordWriter(const TConfig& settings, TTextOutput& out, std::string_view table,
                             const std::vector<TFieldInfo>& fields, bool memo_found)
    : out_(out),
      fields_(fields),
      memo_found_(memo_found),
      dump_(settings.Dump != 0),
      add_id_(KeyValueWritten(settings, fields.size())),
      nulls_(settings.Nulls != 0),
      rows_only_(!dump_ && settings.Extended),
      number_dates_(rows_only_),
      insert_head_(rows_only_ ? std::string("(")
                              : "insert into " + QuoteIdentifier(table) + " values (") {
  const std::string_view line_end = dump_ ? "\r\n" : rows_only_ ? ")" : ");\r\n";
  std::memcpy(line_end_.data(), line_end.data(), line_end.size());
  line_end_size_ = line_end.size();
  if (ConvertsByteWise()) {
    text_escapes_ = MakeEscapes(EscapeValue, dump_);
  } else {
    text_escapes_ = MakeEscapes(EscapeOnly, dump_);
    text_escapes_.convert_whole = true;
  }
  byte_escapes_ = MakeEscapes(EscapeOnly, dump_);
  logical_escapes_ = text_escapes_;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const auto logical = LogicalValue(std::string_view(&c, 1));
    logical_escapes_.bytes[b] = {logical.value_or('\0')};
    logical_escapes_.length[b] = logical ? 1 : 0;
  }
  FindColumns();
}

void TRecordWriter::FindColumns() {
  // A field's place in the record buffer depends on the table alone.
  const std::string_view record = RecordView();
  record_.assign(record.size() + kByteBlockSize, '\0');
  columns_.assign(fields_.size(), TColumn{});
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TFieldInfo& field = fields_[i];
    const TFieldType& type = FieldTypeOf(field);
    TColumn& column = columns_[i];
    column.number = field.number;
    const std::string_view view = FieldView(column.number);
    if (!view.empty()) {
      column.start = static_cast<size_t>(view.data() - record.data());
      column.len = view.size();
    }
    column.write = type.write;
    column.blank = type.blank;
    column.streams = IsStreamed(type.kind);
    column.nullable = ColumnIsNullable(field);
    column.memo_readable = memo_found_;
    column.decimals = field.decimals;
    column.bound = type.bound.For(column.len, field.decimals);
  }
  // What is asked of the output at once: the values up to a streamed one (which sends its text
  // itself) or the line's end, then from behind it. Each value has its separator in front and
  // may be NULL; a block stored whole may reach 16 bytes past the last value.
  size_t space = 4 + kByteBlockSize;  // ");" and CR LF
  for (size_t i = columns_.size(); i-- > 0;) {
    TColumn& column = columns_[i];
    column.space_after = space;
    const size_t value = 1 + std::max<size_t>(column.bound, 4);
    space = column.streams ? value + kByteBlockSize : value + space;
  }
  head_space_ = insert_head_.size() + 2 + space;  // the key column's "0" and separator
  statement_unbounded_ =
      !dump_ && !rows_only_ &&
      std::any_of(columns_.begin(), columns_.end(), [](const TColumn& c) { return c.streams; });
}

void TRecordWriter::WriteRecord() {
  const uint64_t start = statement_unbounded_ ? out_.Position() : 0;
  if (nulls_) {
    WriteValues<true>();
  } else {
    WriteValues<false>();
  }
  // The statement up to its ";", without the line end.
  if (statement_unbounded_) CheckStatementSize(out_.Position() - start - 2);
}

// Blanks written as NULL when kNulls: the test costs nothing where it is not asked for.
template <bool kNulls>
void TRecordWriter::WriteValues() {
  const std::string_view record = RecordView();
  if (record.size() + kByteBlockSize != record_.size()) FindColumns();
  if (!record.empty()) std::memcpy(record_.data(), record.data(), record.size());
  const char separator = dump_ ? '\t' : ',';
  char* at = out_.Reserve(head_space_);
  if (!dump_) {
    std::memcpy(at, insert_head_.data(), insert_head_.size());
    at += insert_head_.size();
  }
  if (add_id_) {
    *at++ = '0';
    if (!fields_.empty()) *at++ = separator;
  }
  for (size_t i = 0; i < columns_.size(); ++i) {
    const TColumn& column = columns_[i];
    if (i > 0) *at++ = separator;
    if ((column.nullable && FieldIsNull(column.number)) ||
        (kNulls && column.blank && column.blank(Stored(column)))) {
      at = PutNull(at);
      if (column.streams) {
        out_.Commit(at);
        at = out_.Reserve(column.space_after);
      }
      continue;
    }
    at = column.write(*this, at, column);
  }
  std::memcpy(at, line_end_.data(), line_end_size_);
  at += line_end_size_;
  out_.Commit(at);
}

char* TRecordWriter::PutText(char* at, std::string_view text) const {
  return PutEscaped(at, text, text_escapes_);
}

char* TRecordWriter::PutBytes(char* at, std::string_view bytes) const {
  return PutEscaped(at, bytes, byte_escapes_);
}

char* TRecordWriter::PutLogicalByte(char* at, uint8_t byte) const {
  return PutByte(at, byte, logical_escapes_);
}

char* TRecordWriter::PutLong(char* at, std::string_view text, const TColumn& column) {
  out_.Commit(at);
  out_.Write(text);
  return out_.Reserve(column.space_after);
}

char* TRecordWriter::PutMemo(char* at, const TColumn& column, bool as_bytes) {
  out_.Commit(Quote(at));
  if (column.memo_readable && as_bytes) {
    MemoBytesOut bytes(out_, byte_escapes_);
    MemoReadBytes(column.number, bytes);
  } else if (column.memo_readable) {
    MemoTextOut text(out_, text_escapes_);
    MemoReadText(column.number, text);
    text.Finish();
  }
  if (!dump_) out_.Write('\'');
  return out_.Reserve(column.space_after);
}

}  // namespace velmora
