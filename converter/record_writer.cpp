#include "converter/record_writer.h"

#include <clocale>
#include <cstring>

#include "converter/config.h"
#include "converter/escape.h"
#include "converter/sql_names.h"
#include "converter/value_format.h"
#include "engine/work_areas.h"

namespace velmora {

namespace {

// The codes of every byte under Escape, with each TAB of the result written as "\t" in a dump.
template <typename EscapeFn>
TRecordWriter::ByteCodes MakeCodes(EscapeFn escape, bool dump) {
  TRecordWriter::ByteCodes codes{};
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
    code.resize(std::min<size_t>(code.size(), 4));
    std::memcpy(codes.bytes[b].data(), code.data(), code.size());
    codes.length[b] = static_cast<uint8_t>(code.size());
  }
  for (auto& special : codes.special) special.fill(128);
  size_t specials = 0;
  codes.ascii_plain = true;
  for (int b = 0; b < 128; ++b) {
    if (codes.length[b] == 1 && codes.bytes[b][0] == static_cast<char>(b)) continue;
    if (specials < codes.special.size()) {
      codes.special[specials++].fill(static_cast<uint8_t>(b));
    } else {
      codes.ascii_plain = false;
    }
  }
  return codes;
}

using Block = uint8_t __attribute__((vector_size(16)));

// The bytes of the block that are 128 or above or one of the specials, as 0xFF in the two
// halves of the result.
inline void BlockHits(Block block, const TRecordWriter::ByteCodes& codes, uint64_t half[2]) {
  Block hit = block & 0x80;
  for (const auto& special : codes.special) {
    Block value;
    std::memcpy(&value, special.data(), sizeof value);
    hit |= reinterpret_cast<Block>(block == value);
  }
  std::memcpy(half, &hit, 2 * sizeof(uint64_t));
}

// Whether no byte of the two words is 128 or above or one of the specials.
inline bool WordsPlain(uint64_t low, uint64_t high, const TRecordWriter::ByteCodes& codes) {
  using Words = uint64_t __attribute__((vector_size(16)));
  const Words words = {low, high};
  uint64_t half[2];
  BlockHits(reinterpret_cast<Block>(words), codes, half);
  return (half[0] | half[1]) == 0;
}

inline char* PutCoded(char* at, const char* from, const char* end,
                      const TRecordWriter::ByteCodes& codes) {
  for (; from < end; ++from) {
    const auto b = static_cast<uint8_t>(*from);
    std::memcpy(at, codes.bytes[b].data(), 4);
    at += codes.length[b];
  }
  return at;
}

}  // namespace

TRecordWriter::TRecordWriter(TTextOutput& out, std::string_view table,
                             const std::vector<TFieldInfo>& fields, bool memo_found)
    : out_(out),
      fields_(fields),
      memo_found_(memo_found),
      dump_(Config().Dump != 0),
      add_id_(Config().AddId != 0),
      point_is_dot_(std::strcmp(std::localeconv()->decimal_point, ".") == 0),
      insert_head_("insert into " + QuoteIdentifier(table) + " values (") {
  free_text_ = MakeCodes(EscapeValue, dump_);
  date_text_ = MakeCodes(EscapeOnly, dump_);
  memo_fields_.reserve(fields.size());
  for (const TFieldInfo& field : fields)
    memo_fields_.push_back(field.type == 'M' && memo_found_ ? MemoFieldNumber(field.name) : 0);
  // A field's place in the record buffer depends on the table alone.
  const std::string_view record = RecordView();
  record_size_ = record.size();
  spans_.resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string_view view = FieldView(static_cast<int32_t>(i + 1));
    if (!view.empty()) spans_[i] = {static_cast<size_t>(view.data() - record.data()), view.size()};
  }
}

std::string_view TRecordWriter::Stored(int field_no) const {
  if (!record_) return FieldView(field_no);
  const Span& span = spans_[static_cast<size_t>(field_no - 1)];
  return std::string_view(record_ + span.start, span.len);
}

void TRecordWriter::WriteRecord() {
  const char separator = dump_ ? '\t' : ',';
  const std::string_view record = RecordView();
  record_ = record.size() == record_size_ && record_size_ > 0 ? record.data() : nullptr;
  if (!dump_) out_.Write(insert_head_);
  if (add_id_) {
    out_.Write('0');
    if (!fields_.empty()) out_.Write(separator);
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) out_.Write(separator);
    WriteValue(static_cast<int>(i + 1), fields_[i], memo_fields_[i]);
  }
  out_.WriteLine(dump_ ? "" : ");");
}

void TRecordWriter::WriteCoded(std::string_view text, const ByteCodes& codes) {
  constexpr size_t kBlock = sizeof(Block);
  while (!text.empty()) {
    // Each byte takes at most 4 bytes, 4 are always copied and a block may be stored whole at
    // the end: room for 16 more.
    const size_t n = std::min<size_t>(text.size(), (TTextOutput::kMaxReserve - kBlock) / 4);
    char* at = out_.Reserve(4 * n + kBlock);
    const char* from = text.data();
    const char* const end = from + n;
    if (codes.ascii_plain) {
      // Whole blocks: a plain one is stored as it is; otherwise its plain bytes before the
      // first other one are, and that byte is coded alone.
      while (end - from >= static_cast<ptrdiff_t>(kBlock)) {
        Block block;
        std::memcpy(&block, from, kBlock);
        uint64_t half[2];
        BlockHits(block, codes, half);
        std::memcpy(at, &block, kBlock);
        if ((half[0] | half[1]) == 0) {
          at += kBlock;
          from += kBlock;
          continue;
        }
        const int first =
            half[0] != 0 ? __builtin_ctzll(half[0]) / 8 : 8 + __builtin_ctzll(half[1]) / 8;
        at = PutCoded(at + first, from + first, from + first + 1, codes);
        from += first + 1;
      }
      // The rest (fewer than 16 bytes) read and stored as two words that may overlap, so that
      // no byte outside the text is read.
      const auto rest = static_cast<size_t>(end - from);
      if (rest >= 8) {
        uint64_t low, high;
        std::memcpy(&low, from, 8);
        std::memcpy(&high, end - 8, 8);
        if (WordsPlain(low, high, codes)) {
          std::memcpy(at, &low, 8);
          std::memcpy(at + rest - 8, &high, 8);
          at += rest;
          from = end;
        }
      } else if (rest >= 4) {
        uint32_t low, high;
        std::memcpy(&low, from, 4);
        std::memcpy(&high, end - 4, 4);
        const uint64_t both = low | static_cast<uint64_t>(high) << 32;
        if (WordsPlain(both, both, codes)) {
          std::memcpy(at, &low, 4);
          std::memcpy(at + rest - 4, &high, 4);
          at += rest;
          from = end;
        }
      }
    }
    at = PutCoded(at, from, end, codes);
    out_.Commit(at);
    text.remove_prefix(n);
  }
}

void TRecordWriter::WriteMemo(const TFieldInfo& field, int32_t memo_field) {
  if (!dump_) out_.Write('\'');
  if (memo_found_) {
    // A name that does not lead to a memo field takes the long way, which reports it.
    if (memo_field > 0) {
      MemoLoadField(memo_field);
    } else {
      MemoLoad(field.name);
    }
    const int32_t lines = MemoLineCount();
    for (int32_t j = 1; j <= lines; ++j) {
      if (j > 1) out_.Write(std::string_view("\\n"));
      WriteCoded(MemoTextView(j), free_text_);
    }
  }
  if (!dump_) out_.Write('\'');
}

void TRecordWriter::WriteNumber(int field_no, const TFieldInfo& field) {
  if (point_is_dot_) {
    const std::string_view stored = Stored(field_no);
    char* const at = out_.Reserve(stored.size() + 24);
    if (char* const end = PutStoredNumber(stored, field.decimals, at)) return out_.Commit(end);
    out_.Commit(at);
  }
  out_.Write(FormatNumber(FieldNumber(field_no), field.decimals, number_));
}

void TRecordWriter::WriteValue(int field_no, const TFieldInfo& field, int32_t memo_field) {
  switch (field.type) {
    case 'M':
      WriteMemo(field, memo_field);
      return;
    case 'N':
      WriteNumber(field_no, field);
      return;
    case 'D': {
      // DateText without a string: the trimmed text with "-" made the 5th and the 8th character.
      const std::string_view stored = TrimControl(Stored(field_no));
      char date[264];
      size_t n = std::min(stored.size(), sizeof date - 2);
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
      if (!dump_) out_.Write('\'');
      WriteCoded(std::string_view(date, n), date_text_);  // a valid date holds nothing to escape
      if (!dump_) out_.Write('\'');
      return;
    }
    default:
      break;
  }
  const std::string_view stored = Stored(field_no);
  if (!dump_) out_.Write('\'');
  if (field.type == 'L') {
    if (auto logical = LogicalValue(stored)) {
      out_.Write(*logical);
      if (!dump_) out_.Write('\'');
      return;
    }
  }
  WriteCoded(TrimControl(stored), free_text_);
  if (!dump_) out_.Write('\'');
}

}  // namespace velmora
