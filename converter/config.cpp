/*
 * Fills the run's one TConfig from the program arguments and produces the usage text. Each
 * argument passes through ApplyTo, which changes the settings it is handed and notes in an
 * ArgumentState whether the next argument is a directory. SetDefaults has to run before
 * ParseCommandLine, because it replaces the whole configuration. ApplyTo touches no global, so
 * ArgumentsSendScriptToStandardOutput can do the same reading on scratch copies. When ApplyTo
 * refuses an argument, ApplyArgument ends the program through ShowUsage.
 */
#include "converter/config.h"

#include <cstdint>

#include "converter/direct_load.h"
#include "converter/table_code_page.h"
#include "converter/value_format.h"
#include "converter/version.h"
#include "engine/short_text.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/current_code_page.h"
#include "platform/profile.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

TConfig& Settings() {
  static TConfig config;
  return config;
}

// The reading of arguments: a "/OUT" alone makes the next argument the directory.
struct ArgumentState {
  bool out_dir_next = false;
};

// Outlives a single ApplyArgument call, as "/OUT" and its directory arrive in two calls.
ArgumentState& ReadingState() {
  static ArgumentState state;
  return state;
}

// Applies one argument to C; returns false for "/?" and "/H" and for a "/FROM" page without a
// table, which end the reading with the usage text (behind *message for the page).
bool ApplyTo(TConfig& c, ArgumentState& state, std::string_view argument, std::string* message) {
  // Anything beyond kShortText characters is cut off. raw keeps the typed letter case for paths
  // and names, while the options are matched in the upper-cased text.
  std::string_view raw = argument.substr(0, kShortText);
  // Comes before every other test, so in "/out /dump" the second argument is the directory and no
  // dump is asked for.
  if (state.out_dir_next) {
    state.out_dir_next = false;
    c.OutDir = std::string(raw);
    return true;
  }
  const std::string text = UpperStr(raw);
  // ArgumentIsPath lets an argument that begins with a slash still count as a file spec.
  if (!text.starts_with("/") || ArgumentIsPath(raw)) {
    c.FileSpec = text;
    // Both lists grow together, so an index names the same spec in each.
    c.FileSpecs.push_back(text);
    c.TypedFileSpecs.emplace_back(raw);
    return true;
  }
  // Options match by their beginning, so "/DUMPX" counts as "/DUMP". No option name here begins
  // with another one; a new name that does must be tested before the shorter one.
  if (text.starts_with("/NOID")) {
    c.AddId = 0;
  } else if (text.starts_with("/DUMP")) {
    c.Dump = 1;
  } else if (text.starts_with("/NODROP")) {
    c.AddDrop = 0;
  } else if (text.starts_with("/NONULL")) {
    c.NotNull = 0;
  } else if (text.starts_with("/KEEPDEL")) {
    c.KeepDeleted = 1;
  } else if (text.starts_with("/LOCK")) {
    // The length is checked before text[5] is read; a bare "/LOCK" changes nothing.
    if (text.size() > 5 && (text[5] == 'R' || text[5] == 'W')) c.LockMode = text[5];
  } else if (text.starts_with("/DB")) {
    c.DbName = DatabaseNameKeepsCase() ? std::string(raw.substr(3)) : text.substr(3);
  } else if (text.starts_with("/UTF8")) {
    c.Utf8 = 1;
  } else if (text.starts_with("/FROM")) {
    c.SourceCodePage = CodePageOfCpgText(std::string_view(text).substr(5));
    // 0 also means "each table's own page", so going on with it would silently ignore the option.
    if (c.SourceCodePage == 0) {
      *message = "no known code page: " + std::string(raw);
      return false;
    }
  } else if (text.starts_with("/CP")) {
    if (auto value = ParseCodePageValue(std::string_view(text).substr(3))) c.CodePage = *value;
  } else if (text.starts_with("/NULL")) {
    c.Nulls = 1;
    // The columns must accept the NULLs that are written. No option sets NotNull again, so the
    // order of the arguments does not matter here.
    c.NotNull = 0;
  } else if (text.starts_with("/EXT")) {
    c.Extended = 1;
  } else if (text.starts_with("/TXN")) {
    const auto value = ParseCodePageValue(std::string_view(text).substr(4));
    // Zero is accepted, as it means no bound; "/TXN-5" leaves the earlier value.
    if (value && *value >= 0) c.TransactionMB = static_cast<uint32_t>(*value);
  } else if (text.starts_with("/DIRECT")) {
    // Sets only the flag; Dump and Extended follow in SetDirectRows once the server is known.
    c.Direct = 1;
  } else if (text.starts_with("/CONN")) {
    const auto value = ParseCodePageValue(std::string_view(text).substr(5));
    // Zero is refused here, unlike for "/TXN": at least one connection is needed.
    if (value && *value > 0) c.Connections = static_cast<uint32_t>(*value);
  } else if (text.starts_with("/NOFLUSH")) {
    c.Flush = 0;
  } else if (text.starts_with("/OUT")) {
    c.OutDir = std::string(raw.substr(4));
    // A bare "/OUT" clears an earlier directory and waits for the next argument. As the last
    // argument it leaves OutDir empty, and the outputs go beside their table.
    state.out_dir_next = c.OutDir.empty();
  } else if (text.starts_with("/NOINDEX")) {
    c.Indexes = 0;
  } else if (text.starts_with("/INDEX")) {
    if (raw.size() > 6) c.IndexFiles.emplace_back(raw.substr(6));
  } else if (text.starts_with("/?") || text.starts_with("/H")) {
    return false;
  }
  // Unknown options end up here too and are passed over.
  return true;
}

}  // namespace

const TConfig& Config() {
  return Settings();
}

void SetDefaults() {
  TConfig& c = Settings();
  // Assigning a fresh TConfig also empties the lists, which ApplyTo only ever appends to.
  c = TConfig{};
  c.CodePage = CurrentCodePage();
  // Drops a "/OUT" still waiting for its directory, so that it cannot swallow the first argument
  // of a new reading.
  ReadingState() = ArgumentState{};
}

// Also reads the numbers of "/TXN" and "/CONN". An empty result means unreadable, which keeps it
// apart from a real 0; "$4E2" gives 1250.
std::optional<int32_t> ParseCodePageValue(std::string_view text) {
  int32_t value = 0;
  if (!ParseInt(TrimControl(text), &value)) return std::nullopt;
  return value;
}

void ApplyArgument(std::string_view argument) {
  std::string message;
  if (ApplyTo(Settings(), ReadingState(), argument, &message)) return;
  // The message is empty for "/?" and "/H", which show the usage text alone.
  if (!message.empty()) Con().Write(message + "\r\n");
  ShowUsage();
}

bool ArgumentsSendScriptToStandardOutput() {
  TConfig c;
  ArgumentState state;
  std::string message;
  // The condition does all the work. A refused argument ends the loop, and the answer rests on
  // what was read before it.
  for (int i = 1; i <= ParamCount() && ApplyTo(c, state, ParamStr(i), &message); ++i) {
  }
  return ScriptToStandardOutput(c);
}

void SetDirectRows(bool dump) {
  TConfig& c = Settings();
  // Overrides whatever "/DUMP" left, in both directions.
  c.Dump = dump ? 1 : 0;
  c.Extended = 1;
}

void ParseCommandLine() {
  for (int i = 1; i <= ParamCount(); ++i) ApplyArgument(ParamStr(i));
}

std::vector<std::string> InformationLines() {
  if (!UnderstandsDashOptions()) return {};
  for (int i = 1; i <= ParamCount(); ++i) {
    const std::string arg = ParamStr(i);
    // Compared exactly, letter case included, and straight from the arguments, so this does not
    // depend on ParseCommandLine having run.
    if (arg == "--help" || arg == "-h") return UsageLines();
    if (arg == "--version" || arg == "-V") return {"velmora " + std::string(kVersion)};
  }
  return {};
}

std::vector<std::string> UsageLines() {
  const bool names_cp = ActiveProfile().usage_names_code_page;
  std::vector<std::string> lines = {
      "usage:",
      std::string("velmora <dbffile> [/noid] [/nodrop] [/nonull] [/lockx] [/dump]") +
          (names_cp ? " [/cpXXXX]" : ""),
      "          [/db<dbname>] [/null] [/ext] [/noflush] [/utf8] [/txn<MB>]",
      "          [/from<cp>] [/out <dir>] [/noindex] [/index<file>]",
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
      "/ext    : rows in multi-row inserts, committed in large batches (fast loading)",
      "/noflush: no 'flush tables' on top of the script (it needs RELOAD)",
      "/utf8   : write the text as UTF-8 (else 8-bit, in the output code page)",
      "/txn<MB>: at most MB megabytes of rows a transaction with /ext, a dump file with",
      "          /dump (default 100, 0: no limit)",
      "/from<cp>: read every table in code page cp, whatever it declares",
      "           (1252, 850, 866, UTF-8, ISO-8859-1, CP1251 ...)",
      "/out <dir> : write the outputs into dir instead of beside the table",
      "/out -  : write the script to standard output (the screen to standard error)",
      "/noindex: do not create the indexes of the table's index files",
      "/index<file> : read this .ndx, .ntx or .idx file for the table (repeatable)",
  };
  if (DirectLoadBuilt()) {
    // Position 4 is the blank line behind the four lines of the synopsis; adding or removing a
    // synopsis line means changing this number.
    lines.insert(lines.begin() + 4, "          [/direct] [/conn<N>]");
    // Appended before the "/cpXXXX" line and the examples, so that it still stands among the
    // option descriptions.
    lines.insert(lines.end(),
                 {"/direct : load each table into the server of the client option files",
                  "          (~/.my.cnf, [client]) instead of writing files",
                  "/conn<N>: with /direct, load up to N tables at once, each over its own",
                  "          connection"});
  }
  if (names_cp) lines.push_back("/cpXXXX : convert the output to codepage XXXX (Wind*ws=1004)");
  lines.insert(lines.end(), {"", "examples:", "   velmora mydbf.dbf",
                             "or velmora x:\\any\\path\\*.dbf /cp1004 /nonull /dbmydb",
                             "or velmora mydbf.dbf /out - | mariadb mydb"});
  return lines;
}

void ShowUsage() {
  // The entries carry no line ends; they are added here.
  for (const std::string& line : UsageLines()) Con().Write(line + "\r\n");
  Con().Beep();
  // Halt must not return, since the function is declared noreturn and its callers have no code for
  // that case.
  Halt(1);
}

}  // namespace velmora
