#include "converter/table_code_page.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/foxpro_format.h"
#include "engine/memo_file.h"
#include "engine/work_areas.h"
#include "platform/ascii.h"
#include "platform/codepage_tables.h"
#include "platform/env.h"
#include "platform/utf8.h"

namespace velmora {

namespace {

// A code page only counts when its characters are known.
int32_t Known(int32_t code_page) {
  return code_page == kUtf8CodePage || CodePageTable(code_page) ? code_page : 0;
}

// Takes digits alone: a sign, a blank or trailing text gives 0. The limit of five digits keeps the
// value at 99999 or less, so the sum cannot overflow.
int32_t Number(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return 0;
  int32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// ISO 8859 part N as its code page number.
int32_t IsoPart(int32_t part) {
  switch (part) {
    case 1:
      return 819;
    case 2:
      return 912;
    case 5:
      return 915;
    case 7:
      return 813;
    case 15:
      return 923;
    default:
      return 0;
  }
}

}  // namespace

int32_t CodePageOfCpgText(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte-order mark
  std::string name;
  for (char c : text) {
    // The cast keeps bytes from 128 up out of this test where char is signed. A run of blanks or
    // control bytes becomes one blank, and none is put in front of the name.
    if (static_cast<unsigned char>(c) <= 32) {
      if (!name.empty() && name.back() != ' ') name += ' ';
      continue;
    }
    name += UpperAscii(c);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::string_view n = name;
  if (n == "UTF-8" || n == "UTF8" || n == "65001") return kUtf8CodePage;
  if (n == "LATIN1" || n == "LATIN-1") return Known(819);
  // The hyphen belongs to the prefix, as Number refuses one: "ISO-8859-15" leaves "15", which
  // IsoPart turns into 923.
  for (std::string_view iso : {"ISO-8859-", "ISO8859-", "ISO_8859-", "ISO 8859-", "8859-"}) {
    if (n.starts_with(iso)) return Known(IsoPart(Number(n.substr(iso.size()))));
  }
  if (n.starts_with("8859")) return Known(IsoPart(Number(n.substr(4))));  // "88591"
  // The first match ends the search, so "WINDOWS-" must stand before "WINDOWS"; otherwise
  // "WINDOWS-1252" would leave "-1252", which Number turns into 0.
  for (std::string_view prefix : {"WINDOWS-", "WINDOWS", "ANSI ", "OEM ", "CP", "IBM", "DOS"}) {
    if (n.starts_with(prefix)) {
      n.remove_prefix(prefix.size());
      break;
    }
  }
  return Known(Number(n));
}

// The result is not checked against the character tables here; DeclaredCodePage does that through
// Known.
int32_t CodePageOfLanguageDriver(uint8_t driver) {
  switch (driver) {
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
      return 437;
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
      return 850;
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
      return 1252;
    case 0x04:
      return 10000;
    case 0x08:
    case 0x17:
    case 0x66:
      return 865;
    case 0x1C:
    case 0x6C:
      return 863;
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
    case 0x87:
      return 852;
    case 0x24:
      return 860;
    case 0x26:
    case 0x65:
      return 866;
    case 0x67:
      return 861;
    case 0x6A:
    case 0x86:
      return 737;
    case 0x6B:
    case 0x88:
      return 857;
    case 0x50:
    case 0x7C:
      return 874;
    case 0xC8:
      return 1250;
    case 0xC9:
      return 1251;
    case 0xCA:
      return 1254;
    case 0xCB:
      return 1253;
    case 0xCC:
      return 1257;
    default:
      return 0;
  }
}

int32_t DeclaredCodePage(const std::string& base_path, uint8_t language_driver) {
  Env* env = CurrentEnv();
  FileHandle handle = 0;
  if (env->OpenFile(base_path + ".cpg", omRead | omDenyNone, &handle) == 0) {
    char text[64];
    uint32_t got = 0;
    const int rc = env->ReadAt(handle, 0, text, sizeof text, &got);
    env->CloseFile(handle);
    if (rc == 0) {
      if (const int32_t code_page = CodePageOfCpgText(std::string_view(text, got))) {
        return code_page;
      }
    }
  }
  return Known(CodePageOfLanguageDriver(language_driver));
}

bool TUtf8Evidence::Take(std::string_view value) {
  if (!valid_) return false;
  const size_t n = value.size();
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {  // eight bytes at a time while they are all below 128
      uint64_t word = 0;
      std::memcpy(&word, value.data() + i, 8);
      if ((word & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    const auto b = static_cast<uint8_t>(value[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = DecodeUtf8(value, i);
    if (c.kind == Utf8Char::kCutShort) return true;  // cut short by the end of the value
    if (c.kind == Utf8Char::kInvalid) return valid_ = false;
    multi_byte_ = true;
    i += c.length;
  }
  return true;
}

namespace {

// Takes the memo text of one record in pieces, then as one value: a sequence may span pieces.
class TMemoEvidence final : public TMemoTextSink {
 public:
  void Text(std::string_view bytes) override { text_.append(bytes); }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// Whether no byte of text is above 127, eight bytes at a time.
bool AllBelow128(std::string_view text) {
  size_t i = 0;
  uint64_t high = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<uint8_t>(text[i]);
  return (high & 0x8080808080808080u) == 0;
}

// Character fields are text unless marked binary; memo fields when their memo file is there.
bool IsTextField(int32_t i) {
  return FieldType(i) == 'C' && (FieldFlags(i) & ffBinary) == 0;
}
bool IsTextMemo(int32_t i) {
  return FieldType(i) == 'M' && (FieldFlags(i) & ffBinary) == 0;
}

// Whether the text of the table in the current work area is UTF-8: its field names, then its
// character fields read from the file in large blocks of records, then, only when these hold
// UTF-8, its text memos, which must hold it too. Stops at the first byte that is no UTF-8.
bool TextIsUtf8(bool memo_found) {
  TDbfTable* table = CurrentTable();
  if (!table) return false;
  TUtf8Evidence evidence;
  const int32_t count = FieldCount();
  std::vector<std::pair<size_t, size_t>> ranges;  // offset and length in the record
  std::vector<int32_t> memos;
  const std::string_view record = RecordView();
  for (int32_t i = 1; i <= count; ++i) {
    if (!evidence.Take(FieldName(i))) return false;
    if (IsTextField(i)) {
      const std::string_view value = FieldView(i);
      if (!value.empty() && !record.empty()) {
        ranges.emplace_back(static_cast<size_t>(value.data() - record.data()), value.size());
      }
    } else if (IsTextMemo(i) && memo_found) {
      memos.push_back(i);
    }
  }
  const size_t length = static_cast<size_t>(table->RecLen);
  const int32_t records = RecCount();
  if (!ranges.empty() && length > 0 && records > 0) {
    // A small first block, as an 8-bit table shows itself in its first records; then blocks
    // twice as large up to 256 KB.
    constexpr size_t kFirstBlockBytes = 8u << 10;
    constexpr size_t kBlockBytes = 256u << 10;
    size_t per_block = std::max<size_t>(1, kFirstBlockBytes / length);
    std::vector<char> block;
    Env* env = CurrentEnv();
    for (int64_t first = 0; first < records;) {
      const size_t wanted =
          std::min<size_t>(per_block, static_cast<size_t>(records - first)) * length;
      block.resize(std::max(block.size(), wanted));
      uint32_t got = 0;
      const uint64_t offset = static_cast<uint64_t>(table->HeaderLen) +
                              static_cast<uint64_t>(first) * static_cast<uint64_t>(length);
      if (env->ReadAt(table->Handle, offset, block.data(), static_cast<uint32_t>(wanted), &got) !=
          0) {
        return false;
      }
      // A block without a byte above 127 is no evidence either way.
      if (!AllBelow128(std::string_view(block.data(), got))) {
        for (size_t at = 0; at + length <= got; at += length) {
          for (const auto& [start, size] : ranges) {
            if (start + size <= length &&
                !evidence.Take(std::string_view(block.data() + at + start, size))) {
              return false;
            }
          }
        }
      }
      if (got < wanted) break;
      first += static_cast<int64_t>(per_block);
      per_block = std::max(per_block, std::min(2 * per_block, kBlockBytes / length));
    }
  }
  if (!evidence.Found() || memos.empty() || !table->Memo) return evidence.Found();
  // The memo file counts the memos past its end for the console: this look is no reading.
  const int32_t past_end = table->Memo->PastEnd;
  for (GoTop(); !AtEof() && !evidence.Invalid(); Skip(1)) {
    for (const int32_t i : memos) {
      const int32_t block_type = MemoBlockType(i);
      if (block_type >= 0 && block_type != fbText) continue;  // a picture or an object
      TMemoEvidence memo;
      MemoReadText(i, memo);
      evidence.Take(memo.Take());
    }
  }
  table->Memo->PastEnd = past_end;
  GoTop();
  return evidence.Found();
}

}  // namespace

TTableCodePage TableCodePage(const TConfig& settings, const std::string& base_path,
                             uint8_t language_driver, bool memo_found) {
  if (settings.SourceCodePage != 0) return {settings.SourceCodePage, false};
  if (const int32_t declared = DeclaredCodePage(base_path, language_driver))
    return {declared, false};
  if (language_driver == 0 && TextIsUtf8(memo_found)) return {kUtf8CodePage, true};
  return {};
}

}  // namespace velmora
