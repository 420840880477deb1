#include "converter/record_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "converter/code_page_conversion.h"
#include "converter/config.h"
#include "converter/escape.h"
#include "converter/sql_names.h"
#include "converter/table_script.h"
#include "converter/value_format.h"
#include "engine/foxpro_format.h"
#include "engine/memo_sinks.h"
#include "engine/work_areas.h"
#include "platform/byte_block.h"
#include "platform/runtime.h"

VELMORA_USES_BYTE_BLOCKS

namespace velmora {

namespace {

// The places of the block that are 128 or above or one of the specials.
inline uint32_t CodedPlaces(ByteBlock block, const TRecordWriter::ByteCodes& codes) {
  const auto& s = codes.special;
  const auto hit = [block](const ByteBlock& special) {
    return reinterpret_cast<ByteBlock>(block == special);
  };
  // The top bit of each byte of 128 or above is its own.
  return MaskOf(((block | hit(s[0])) | (hit(s[1]) | hit(s[2]))) |
                ((hit(s[3]) | hit(s[4])) | (hit(s[5]) | (hit(s[6]) | hit(s[7])))));
}

inline char* PutByte(char* at, uint8_t b, const TRecordWriter::ByteCodes& codes) {
  std::memcpy(at, codes.bytes[b].data(), 4);
  return at + codes.length[b];
}

// Text coded at At, which has room for 4 bytes a byte of Text and 16 more; Text must have 16
// readable bytes behind it. Each block of 16 is stored as it is; each byte of it that is coded
// is then put in its place, and the bytes behind it stored again behind its code.
char* PutBytesCoded(char* at, std::string_view text, const TRecordWriter::ByteCodes& codes) {
  const char* from = text.data();
  const char* const end = from + text.size();
  while (from < end) {
    const ByteBlock block = LoadBlock(from);
    uint32_t places = CodedPlaces(block, codes);
    const size_t step = std::min<size_t>(static_cast<size_t>(end - from), kByteBlockSize);
    places &= FirstPlaces(step);
    StoreBlock(at, block);
    size_t done = 0;  // bytes of the block that are in place
    while (places != 0) {
      const auto place = static_cast<size_t>(FirstPlace(places));
      places &= places - 1;
      at += place - done;
      at = PutByte(at, static_cast<uint8_t>(from[place]), codes);
      done = place + 1;
      StoreBlock(at, LoadBlock(from + done));
    }
    at += step - done;
    from += step;
  }
  return at;
}

// Text converted as a whole, then coded: the converted text is never longer than 3 bytes a
// byte of Text, which the room of 4 a byte holds.
char* PutCoded(char* at, std::string_view text, const TRecordWriter::ByteCodes& codes) {
  if (!codes.recode) return PutBytesCoded(at, text, codes);
  static std::string converted;
  converted = ConvertText(text);
  const size_t size = converted.size();
  converted.append(kByteBlockSize, '\0');
  return PutBytesCoded(at, std::string_view(converted.data(), size), codes);
}

// The places of the block that hold a CR, an LF or a 0x8D.
inline uint32_t MemoMarks(ByteBlock block) {
  return MaskOf(Equal(block, '\r') | Equal(block, '\n') | Equal(block, 0x8D));
}

// The first CR, LF or 0x8D at From or behind it, or End; 16 bytes behind End can be read.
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

// One byte, with room to be read behind it as PutCoded asks.
struct PaddedByte {
  char bytes[1 + kByteBlockSize];
  std::string_view View() const { return {bytes, 1}; }
};
constexpr PaddedByte kBlank = {{' '}};
constexpr PaddedByte kSoftReturnByte = {{'\x8D'}};

// A memo's stored text, taken in pieces, written coded: each line break (CR LF, CR alone, LF
// alone) becomes the code of one LF, held back until more text follows so that a line break at
// the very end is dropped; a soft return (0x8D followed by LF) becomes the code of one blank, or
// nothing where the line so far is empty or ends in a blank or "-"; a 0x8D not followed by LF,
// and every other byte, stays as it is; long lines are not broken. A CR or a 0x8D at the end of
// a piece is decided by the next piece.
class MemoTextOut final : public TMemoTextSink {
 public:
  MemoTextOut(TTextOutput& out, const TRecordWriter::ByteCodes& codes) : out_(out), codes_(codes) {}

  void Text(std::string_view bytes) override {
    if (codes_.recode) {
      // A character of a UTF-8 text may lie across two pieces: the text is taken whole.
      whole_.append(bytes);
      return;
    }
    Piece(bytes);
  }

  // The end of the text: a 0x8D held at the end is an ordinary character, a held line break is
  // dropped.
  void Finish() {
    if (codes_.recode && !whole_.empty()) {
      const size_t size = whole_.size();
      whole_.append(kByteBlockSize, '\0');  // room to be read behind it
      Piece(std::string_view(whole_.data(), size));
      whole_.clear();
    }
    if (soft_held_) Put(kSoftReturnByte.View());
    soft_held_ = false;
  }

 private:
  void Piece(std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (after_cr_ && p < end && *p == '\n') ++p;
    after_cr_ = false;
    if (soft_held_) {
      soft_held_ = false;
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
        if (codes_.recode) {  // in UTF-8 text a byte of a character, no soft return
          ++p;
          continue;
        }
        if (p + 1 == end) {
          Put(std::string_view(run, static_cast<size_t>(p - run)));
          soft_held_ = true;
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

  // Text of the line; a held line break goes first.
  void Put(std::string_view run) {
    if (run.empty()) return;
    char* at = out_.Reserve(4 + 4 * run.size() + kByteBlockSize);
    if (break_held_) at = PutByte(at, '\n', codes_);
    break_held_ = false;
    out_.Commit(PutCoded(at, run, codes_));
    last_ = static_cast<uint8_t>(run.back());
  }
  void LineBreak() {
    if (break_held_) out_.Commit(PutByte(out_.Reserve(4), '\n', codes_));
    break_held_ = true;
    last_ = kEmptyLine;
  }
  void SoftReturn() {
    if (last_ != kEmptyLine && last_ != ' ' && last_ != '-') Put(kBlank.View());
  }

  static constexpr int kEmptyLine = -1;
  TTextOutput& out_;
  const TRecordWriter::ByteCodes& codes_;
  bool break_held_ = false;  // a line break not written yet
  bool after_cr_ = false;    // the last piece ended in a CR
  bool soft_held_ = false;   // the last piece ended in a 0x8D
  int last_ = kEmptyLine;    // the last byte of the line so far
  std::string whole_;        // the text so far, when it is converted whole
};

// The bytes of a memo, coded, one piece after another. A piece has 16 readable bytes behind it.
class MemoBytesOut final : public TMemoByteSink {
 public:
  MemoBytesOut(TTextOutput& out, const TRecordWriter::ByteCodes& codes)
      : out_(out), codes_(codes) {}
  void Bytes(std::string_view piece) override {
    out_.Commit(PutCoded(out_.Reserve(4 * piece.size() + kByteBlockSize), piece, codes_));
  }

 private:
  TTextOutput& out_;
  const TRecordWriter::ByteCodes& codes_;
};

// Room the coded text of Len bytes may take, with its quotes and the separator in front.
constexpr size_t CodedRoom(size_t len) {
  return 4 * len + 3;
}

// The longest date text: the stored text and the two dashes.
constexpr size_t kMaxDateText = 262;

// Whether Stored is eight digits.
bool EightDigits(std::string_view stored) {
  if (stored.size() != 8) return false;
  uint64_t word;
  std::memcpy(&word, stored.data(), 8);
  // Every byte a digit: its high half is 3, and adding 6 to its low half keeps it below 16.
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
  constexpr uint64_t kThrees = 0x3030303030303030ULL;
  return (word & kHigh) == kThrees && ((word + 0x0606060606060606ULL) & kHigh) == kThrees;
}

// Whether a logical value is not known: blank, or "?" (the stored text trimmed).
bool IsUnknownLogical(std::string_view stored) {
  const std::string_view text = TrimControl(stored);
  return text.empty() || text == "?";
}

}  // namespace

TRecordWriter::ByteCodes TRecordWriter::MakeCodes(std::string (*escape)(std::string_view),
                                                  bool dump) {
  ByteCodes codes{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    std::string code;
    for (char e : escape(std::string_view(&c, 1))) {
      if (dump && e == '\t') {
        code += "\\t";
      } else {
        code += e;
      }
    }
    if (code.size() > codes.bytes[b].size()) {
      Raise(reRangeCheck, "the code of byte " + std::to_string(b) + " takes " +
                              std::to_string(code.size()) + " bytes, more than its room");
    }
    std::memcpy(codes.bytes[b].data(), code.data(), code.size());
    codes.length[b] = static_cast<uint8_t>(code.size());
  }
  codes.special.fill(Splat(128));
  size_t specials = 0;
  for (int b = 0; b < 128; ++b) {
    if (codes.length[b] == 1 && codes.bytes[b][0] == static_cast<char>(b)) continue;
    if (specials == codes.special.size()) {
      Raise(reRangeCheck, "more than 8 bytes below 128 have a code of their own");
    }
    codes.special[specials++] = Splat(static_cast<uint8_t>(b));
  }
  return codes;
}

TRecordWriter::TRecordWriter(TTextOutput& out, std::string_view table,
                             const std::vector<TFieldInfo>& fields, bool memo_found)
    : out_(out),
      fields_(fields),
      memo_found_(memo_found),
      dump_(Config().Dump != 0),
      add_id_(KeyValueWritten(fields.size())),
      nulls_(Config().Nulls != 0),
      number_dates_(!dump_ && Config().Extended),
      insert_head_(!dump_ && Config().Extended
                       ? std::string("(")
                       : "insert into " + QuoteIdentifier(table) + " values (") {
  const std::string_view line_end = dump_ ? "\r\n" : Config().Extended ? ")" : ");\r\n";
  std::memcpy(line_end_.data(), line_end.data(), line_end.size());
  line_end_size_ = line_end.size();
  if (ConvertsByteWise()) {
    free_text_ = MakeCodes(EscapeValue, dump_);
  } else {
    free_text_ = MakeCodes(EscapeOnly, dump_);
    free_text_.recode = true;
  }
  date_text_ = MakeCodes(EscapeOnly, dump_);
  // A logical field of one byte: T or F, nothing for a byte of 32 and below, else the byte.
  logical_ = free_text_;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (const auto logical = LogicalValue(std::string_view(&c, 1))) {
      logical_.bytes[b] = {*logical};
      logical_.length[b] = 1;
    } else if (b <= 32) {
      logical_.length[b] = 0;
    }
  }
  FindColumns();
}

void TRecordWriter::FindColumns() {
  // A field's place in the record buffer depends on the table alone.
  const std::string_view record = RecordView();
  record_.assign(record.size() + kByteBlockSize, '\0');
  columns_.assign(fields_.size(), Column{});
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TFieldInfo& field = fields_[i];
    Column& column = columns_[i];
    const std::string_view view = FieldView(static_cast<int32_t>(i + 1));
    if (!view.empty()) {
      column.start = static_cast<size_t>(view.data() - record.data());
      column.len = view.size();
    }
    column.nullable = ColumnIsNullable(field);
    column.fox = FoxValueOf(field);
    switch (column.fox == FoxValue::kNone ? field.type : '\0') {
      case '\0':
        column.kind = Kind::kFoxPro;
        column.memo_field = memo_found_ ? static_cast<int32_t>(i + 1) : 0;
        column.room =
            column.fox == FoxValue::kBinaryMemo ? 2 : kFoxNumberRoom + CodedRoom(column.len);
        break;
      case 'M':
        column.kind = Kind::kMemo;
        column.typed_blocks = field.foxpro;
        column.memo_field = memo_found_ ? static_cast<int32_t>(i + 1) : 0;
        column.room = 2;  // the separator and the opening quote
        break;
      case 'F':
      case 'N':
        column.kind = Kind::kNumber;
        column.room = column.len + field.decimals + 3 + 1;
        break;
      case 'D':
        column.kind = Kind::kDate;
        column.room = CodedRoom(std::min(column.len, kMaxDateText - 2) + 2);
        break;
      case 'L':
        column.kind = Kind::kLogical;
        column.room = CodedRoom(column.len);
        break;
      default:
        column.kind = Kind::kText;
        column.room = CodedRoom(column.len);
    }
    if (column.nullable) column.room = std::max<size_t>(column.room, 5);
  }
  // What is asked for at once: up to a memo (which writes its text itself) or the line's end,
  // then from behind it; a block stored whole may reach 16 bytes past the last value.
  size_t room = 4 + kByteBlockSize;  // ");" and CR LF
  for (size_t i = columns_.size(); i-- > 0;) {
    columns_[i].room_after = room;
    room =
        WritesItself(columns_[i]) ? columns_[i].room + 4 + kByteBlockSize : room + columns_[i].room;
  }
  head_room_ = insert_head_.size() + 2 + room;
}

void TRecordWriter::WriteRecord() {
  if (nulls_) return WriteValues<true>();
  WriteValues<false>();
}

// Blanks written as NULL when kNulls: the test costs nothing where it is not asked for.
template <bool kNulls>
void TRecordWriter::WriteValues() {
  const std::string_view record = RecordView();
  if (record.size() + kByteBlockSize != record_.size()) FindColumns();
  if (!record.empty()) std::memcpy(record_.data(), record.data(), record.size());
  const char separator = dump_ ? '\t' : ',';
  char* at = out_.Reserve(head_room_);
  if (!dump_) {
    std::memcpy(at, insert_head_.data(), insert_head_.size());
    at += insert_head_.size();
  }
  if (add_id_) {
    *at++ = '0';
    if (!fields_.empty()) *at++ = separator;
  }
  for (size_t i = 0; i < columns_.size(); ++i) {
    const Column& column = columns_[i];
    if (i > 0) *at++ = separator;
    if (column.nullable && FieldIsNull(static_cast<int32_t>(i + 1))) {
      at = PutNull(at);
      if (WritesItself(column)) {
        out_.Commit(at);
        at = out_.Reserve(column.room_after);
      }
      continue;
    }
    switch (column.kind) {
      case Kind::kFoxPro:
        at = PutFoxValue(at, column, i);
        break;
      case Kind::kMemo:
        if (!dump_) *at++ = '\'';
        out_.Commit(at);
        WriteMemo(column);
        at = out_.Reserve(column.room_after);
        break;
      case Kind::kNumber: {
        if (kNulls && TrimControl(Stored(column)).empty()) {
          at = PutNull(at);
          break;
        }
        const int decimals = fields_[i].decimals;
        if (char* end = PutNumber(at, column.room - 1, Stored(column), decimals)) {
          at = end;
          break;
        }
        // A number with a large exponent.
        out_.Commit(at);
        out_.Write(NumberValue(Stored(column), decimals));
        at = out_.Reserve(column.room_after);
        break;
      }
      case Kind::kDate:
        if (kNulls && TrimControl(Stored(column)).empty()) {
          at = PutNull(at);
          break;
        }
        if (number_dates_ && EightDigits(Stored(column)) && Stored(column)[0] != '0') {
          // The number YYYYMMDD, which the server takes as that date (or, as it does the
          // text, as no date) and reads faster; a year below 1000 would be read otherwise.
          std::memcpy(at, Stored(column).data(), 8);
          at += 8;
          break;
        }
        if (!dump_) *at++ = '\'';
        at = PutDate(at, Stored(column));  // a valid date holds nothing to escape
        if (!dump_) *at++ = '\'';
        break;
      case Kind::kLogical:
        if (kNulls && IsUnknownLogical(Stored(column))) {
          at = PutNull(at);
          break;
        }
        if (!dump_) *at++ = '\'';
        if (column.len == 1) {
          at = PutByte(at, static_cast<uint8_t>(record_[column.start]), logical_);
        } else if (const auto logical = LogicalValue(Stored(column))) {
          *at++ = *logical;
        } else {
          at = PutCoded(at, TrimControl(Stored(column)), free_text_);
        }
        if (!dump_) *at++ = '\'';
        break;
      case Kind::kText:
        if (!dump_) *at++ = '\'';
        at = PutCoded(at, TrimControl(Stored(column)), free_text_);
        if (!dump_) *at++ = '\'';
        break;
    }
  }
  std::memcpy(at, line_end_.data(), line_end_.size());
  at += line_end_size_;
  out_.Commit(at);
}

char* TRecordWriter::PutDate(char* at, std::string_view stored) const {
  // The trimmed text with "-" made the 5th and the 8th character, or appended where the text is
  // too short for the place; empty stays empty.
  // Eight digits, and a text of blanks and control bytes only, are the usual ones.
  if (EightDigits(stored)) {
    std::memcpy(at, stored.data(), 4);
    at[4] = '-';
    std::memcpy(at + 5, stored.data() + 4, 2);
    at[7] = '-';
    std::memcpy(at + 8, stored.data() + 6, 2);
    return at + 10;
  }
  stored = TrimControl(stored);
  char date[kMaxDateText + kByteBlockSize];
  size_t n = std::min(stored.size(), kMaxDateText - 2);
  if (n > 0) std::memcpy(date, stored.data(), n);  // an empty view may hold no pointer
  for (size_t position : {size_t{4}, size_t{7}}) {
    if (n == 0) break;
    if (n >= position) {
      std::memmove(date + position + 1, date + position, n - position);
      date[position] = '-';
    } else {
      date[n] = '-';
    }
    ++n;
  }
  std::memset(date + n, 0, kByteBlockSize);
  return PutCoded(at, std::string_view(date, n), date_text_);
}

char* TRecordWriter::PutFoxValue(char* at, const Column& column, size_t i) {
  const std::string_view stored = Stored(column);
  switch (column.fox) {
    case FoxValue::kDateTime:
      if (nulls_ && FoxDateTimeIsEmpty(stored)) return PutNull(at);
      return PutFoxDateTime(at, stored, dump_);
    case FoxValue::kVarText:
    case FoxValue::kVarBinary:
    case FoxValue::kBinary: {
      size_t n = stored.size();
      if (column.fox != FoxValue::kBinary) {
        n = std::min(n, static_cast<size_t>(FieldValueLength(static_cast<int32_t>(i + 1))));
      }
      if (!dump_) *at++ = '\'';
      // Text is converted; bytes are only escaped.
      at = PutCoded(at, stored.substr(0, n),
                    column.fox == FoxValue::kVarText ? free_text_ : date_text_);
      if (!dump_) *at++ = '\'';
      return at;
    }
    case FoxValue::kBinaryMemo:
      if (!dump_) *at++ = '\'';
      out_.Commit(at);
      if (column.memo_field > 0) {
        MemoBytesOut bytes(out_, date_text_);
        MemoReadBytes(column.memo_field, bytes);
      }
      if (!dump_) out_.Write('\'');
      return out_.Reserve(column.room_after);
    default:
      return PutFoxNumber(at, column.fox, stored);
  }
}

void TRecordWriter::WriteMemo(const Column& column) {
  const int32_t block_type =
      column.memo_field > 0 && column.typed_blocks ? MemoBlockType(column.memo_field) : -1;
  if (block_type >= 0 && block_type != fbText) {
    // A picture or object in a memo field: its bytes, not converted.
    MemoBytesOut bytes(out_, date_text_);
    MemoReadBytes(column.memo_field, bytes);
  } else if (column.memo_field > 0) {
    MemoTextOut text(out_, free_text_);
    MemoReadText(column.memo_field, text);
    text.Finish();
  }
  if (!dump_) out_.Write('\'');
}

}  // namespace velmora
