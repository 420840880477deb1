#include "converter/table_code_page.h"

#include <string>

#include "platform/ascii.h"
#include "platform/codepage_tables.h"
#include "platform/env.h"

namespace velmora {

namespace {

// A code page only counts when its characters are known.
int32_t Known(int32_t code_page) {
  return code_page == kUtf8CodePage || CodePageTable(code_page) ? code_page : 0;
}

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
  for (std::string_view iso : {"ISO-8859-", "ISO8859-", "ISO_8859-", "ISO 8859-", "8859-"}) {
    if (n.starts_with(iso)) return Known(IsoPart(Number(n.substr(iso.size()))));
  }
  if (n.starts_with("8859")) return Known(IsoPart(Number(n.substr(4))));  // "88591"
  for (std::string_view prefix : {"WINDOWS-", "WINDOWS", "ANSI ", "OEM ", "CP", "IBM", "DOS"}) {
    if (n.starts_with(prefix)) {
      n.remove_prefix(prefix.size());
      break;
    }
  }
  return Known(Number(n));
}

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

}  // namespace velmora
