// The run configuration: one TConfig for the whole run, filled from the command line before the
// first table is converted and then only read. The run loop hands it to each table's conversion
// (table_context.h).
//
// ParseCommandLine reports one error only: a "/FROM" that names no code page it knows shows
// that and the usage text (exit code 1), as the table's text would be read wrongly. Unknown
// options are ignored, and "/LOCK" without R or W, and "/CP", "/TXN" or "/CONN" without a
// readable number, leave the earlier value. "/?" and "/H" end the program through ShowUsage (exit
// code 1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct TConfig {
  std::string FileSpec;     // the last file spec of the command line (upper-cased), or empty
  std::string DbName;       // database of the "use" line; empty: no such line
  uint8_t AddId = 1;        // auto-increment key column and a leading 0 in every row
  uint8_t AddDrop = 1;      // "drop table if exists"
  uint8_t NotNull = 1;      // " not null" behind every column
  uint8_t KeepDeleted = 0;  // records marked as deleted are converted too
  int32_t CodePage = 0;     // target code page of the text (used by the OS/2 profile only)
  char LockMode = ' ';      // ' ': no lock statements; 'R' read; 'W' write
  uint8_t Dump = 0;         // dump file plus a loading script instead of INSERT statements
  uint8_t Flush = 1;        // "flush tables;" at the top of the script
  uint8_t Nulls = 0;        // blank dates, numbers and logical values written as NULL
  uint8_t Extended = 0;     // multi-row INSERT statements, the rows committed once
  uint8_t Utf8 = 0;         // "/UTF8": every converted text is written as UTF-8
  // "/TXN<MB>": the most megabytes (of 1,048,576 bytes) of rows in one transaction of a /ext
  // script and in one part of a dump; 0: no bound.
  uint32_t TransactionMB = 100;
  // "/FROM": the code page every table is read in (kUtf8CodePage for UTF-8), whatever the
  // table declares; 0: each table's own (table_code_page.h).
  int32_t SourceCodePage = 0;
  // "/OUT": the directory that receives the outputs, as typed (relative to the directory current
  // at the start); kOutputToStandardOutput: the script goes to standard output; empty: the
  // outputs go beside their table.
  std::string OutDir;
  uint8_t Indexes = 1;  // the tables' index tags become indexes of the new tables
  // "/INDEX<file>" as typed: stand-alone index files read for every table; when none is named,
  // those beside the table whose keys name only its fields are read.
  std::vector<std::string> IndexFiles;
  // "/DIRECT": each table is loaded into the server named by the client option files instead
  // of being written to files (direct_load.h). Its rows are a dump's lines when the server takes
  // local infile, else /ext rows (SetDirectRows); either way Extended is set.
  uint8_t Direct = 0;
  // "/CONN<N>": with /DIRECT, up to N tables are loaded at once, each over its own connection.
  uint32_t Connections = 1;
  // Every file spec of the command line in order (upper-cased). Where the shell has expanded
  // the wildcards (EveryArgumentIsASpec), the run loop converts each of them in turn.
  std::vector<std::string> FileSpecs;
  // The same file specs as typed (letter case kept), which the run loop searches, so that on a
  // file system that tells letter cases apart the name as typed is found first.
  std::vector<std::string> TypedFileSpecs;
};

// The OutDir that sends the scripts to standard output.
inline constexpr std::string_view kOutputToStandardOutput = "-";

// Whether the scripts go to standard output (and the console to standard error).
inline bool ScriptToStandardOutput(const TConfig& config) {
  return config.OutDir == kOutputToStandardOutput;
}

// The one configuration of the run; only SetDefaults and the reading of arguments change it.
const TConfig& Config();

// Puts the defaults into the configuration; FileSpec, DbName and FileSpecs become empty.
void SetDefaults();

// With /DIRECT, once the server is known: the rows go in as a dump's lines (Dump set) or as the
// rows of /EXT statements (Dump clear).
void SetDirectRows(bool dump);

// Reads every program argument into the configuration.
void ParseCommandLine();

// Applies one program argument to the configuration, as ParseCommandLine does for each. "/OUT"
// with nothing behind it takes the next argument as the directory, whatever it is.
void ApplyArgument(std::string_view argument);

// Whether the program's arguments send the scripts to standard output, read as ParseCommandLine
// reads them but without ending the program: for the console, which must know it before the
// first line.
bool ArgumentsSendScriptToStandardOutput();

// Reads the value of a "/CP" option: bytes of code 32 and below trimmed, then an integer as
// ParseInt reads one (a sign, then decimal digits or "$" and hexadecimal digits).
std::optional<int32_t> ParseCodePageValue(std::string_view text);

// What "--help"/"-h" or "--version"/"-V" among the program arguments asks to be printed, where
// the platform follows those conventions: the usage text or the version line. Empty when none
// is given; the first one given decides.
std::vector<std::string> InformationLines();

// The usage text, one line per entry, for the profile in force.
std::vector<std::string> UsageLines();

// Writes the usage text, beeps and ends the program with exit code 1.
[[noreturn]] void ShowUsage();

}  // namespace velmora
