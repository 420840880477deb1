#include "converter/config.h"

#include <cstdint>

#include "converter/current_code_page.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/profile.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr size_t kMaxArgument = 255;

std::string UpperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

TConfig& Config() {
  static TConfig config;
  return config;
}

void SetDefaults() {
  TConfig& c = Config();
  c = TConfig{};
  c.CodePage = CurrentCodePage();
}

std::optional<int32_t> ParseCodePageValue(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  uint64_t value = 0;
  if (!text.empty() && text.front() == '$') {
    text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text) {
      int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<uint64_t>(digit);
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    // A hexadecimal value fills the 32 bits as they stand: $FFFFFFFF is -1.
    auto bits = static_cast<uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
  }
  if (text.empty()) return std::nullopt;
  const uint64_t limit = negative ? 2147483648u : 2147483647u;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(value)
                                       : static_cast<int64_t>(value));
}

void ApplyArgument(std::string_view argument) {
  std::string_view raw = argument.substr(0, kMaxArgument);
  const std::string text = UpperAscii(raw);
  TConfig& c = Config();
  if (!StartsWith(text, "/") || ArgumentIsPath(raw)) {
    c.FileSpec = text;
    c.FileSpecs.push_back(text);
    c.TypedFileSpecs.emplace_back(raw);
    return;
  }
  if (StartsWith(text, "/NOID")) {
    c.AddId = 0;
  } else if (StartsWith(text, "/DUMP")) {
    c.Dump = 1;
  } else if (StartsWith(text, "/NODROP")) {
    c.AddDrop = 0;
  } else if (StartsWith(text, "/NONULL")) {
    c.NotNull = 0;
  } else if (StartsWith(text, "/KEEPDEL")) {
    c.KeepDeleted = 1;
  } else if (StartsWith(text, "/LOCK")) {
    if (text.size() > 5 && (text[5] == 'R' || text[5] == 'W')) c.LockMode = text[5];
  } else if (StartsWith(text, "/DB")) {
    c.DbName = DatabaseNameKeepsCase() ? std::string(raw.substr(3)) : text.substr(3);
  } else if (StartsWith(text, "/UTF8")) {
    c.Utf8 = 1;
  } else if (StartsWith(text, "/CP")) {
    if (auto value = ParseCodePageValue(std::string_view(text).substr(3))) c.CodePage = *value;
  } else if (StartsWith(text, "/NULL")) {
    c.Nulls = 1;
    c.NotNull = 0;
  } else if (StartsWith(text, "/EXT")) {
    c.Extended = 1;
  } else if (StartsWith(text, "/NOFLUSH")) {
    c.Flush = 0;
  } else if (StartsWith(text, "/?") || StartsWith(text, "/H")) {
    ShowUsage();
  }
}

void ParseCommandLine() {
  for (int i = 1; i <= ParamCount(); ++i) ApplyArgument(ParamStr(i));
}

std::vector<std::string> InformationLines() {
  if (!UnderstandsDashOptions()) return {};
  for (int i = 1; i <= ParamCount(); ++i) {
    const std::string arg = ParamStr(i);
    if (arg == "--help" || arg == "-h") return UsageLines();
    if (arg == "--version" || arg == "-V") return {"velmora 0.75"};
  }
  return {};
}

std::vector<std::string> UsageLines() {
  const bool names_cp = ActiveProfile().usage_names_code_page;
  std::vector<std::string> lines = {
      "usage:",
      std::string("velmora <dbffile> [/noid] [/nodrop] [/nonull] [/lockx] [/dump]") +
          (names_cp ? " [/cpXXXX]" : ""),
      "          [/db<dbname>] [/null] [/ext] [/noflush] [/utf8]",
      "",
      "parameters included in [] are optional, all parameters are not case sensitive",
      "",
      "/noid   : do not add an extra ID field for primary key",
      "/nodrop : a 'drop table if exists ... ' will NOT be added on top of the script",
      "/nonull : a 'not null' will NOT be added",
      "/lockx  : x = r -> add 'lock tables <tblname> read'",
      "        : x = w -> add 'lock tables <tblname> write'",
      "/dump   : creates a dump file instead of a SQL script",
      "/keepdel: also add deleted dBase records",
      "/db<dbname> : adds a 'use dbname;' on top of the script",
      "/null   : blank dates, numbers and logical values are written as NULL",
      "/ext    : rows in multi-row inserts, committed once (fast loading)",
      "/noflush: no 'flush tables' on top of the script (it needs RELOAD)",
      "/utf8   : write the text as UTF-8 (else 8-bit, in the output code page)",
  };
  if (names_cp) lines.push_back("/cpXXXX : convert the output to codepage XXXX (Wind*ws=1004)");
  lines.insert(lines.end(), {"", "examples:", "   velmora mydbf.dbf",
                             "or velmora x:\\any\\path\\*.dbf /cp1004 /nonull /dbmydb"});
  return lines;
}

void ShowUsage() {
  for (const std::string& line : UsageLines()) Con().Write(line + "\r\n");
  Con().Beep();
  Halt(1);
}

}  // namespace velmora
