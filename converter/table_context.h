// What converting one table takes, made by the run loop for each table it converts and handed
// to ConvertTable: the run's settings, the table's names and directory, the reader of its
// records, the conversion of its text, and its outputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converter/code_page_conversion.h"
#include "converter/config.h"
#include "converter/field_list.h"
#include "converter/table_outputs.h"
#include "converter/text_output.h"

namespace velmora {

// The table in work area 1, read through the work-area calls. Work area 1 stays the current one
// while the table is converted.
class TTableReader {
 public:
  // Opens the table file of the name base in work area 1, at its first record; the engine looks
  // for it, and for its memo file, in the current directory.
  explicit TTableReader(const std::string& base);

  std::vector<TFieldInfo> Fields() const;
  uint8_t LanguageDriver() const;
  int32_t RecordCount() const;
  // From the first record on; records marked as deleted are skipped unless keep_deleted.
  void Start(bool keep_deleted);
  bool AtEnd() const;
  int32_t RecordNumber() const;
  void Next();
};

struct TTableContext {
  // The table file base (its name less the last extension) in the directory dir, which is the
  // current one while the context is made; output_name names the output files (see
  // OutputNameOf), which go into outputs_dir (a full path that ends in its separator, or
  // kOutputToStandardOutput), or into dir when that is empty.
  TTableContext(const TConfig& settings, std::string dir, std::string base, std::string output_name,
                std::string outputs_dir = "");

  const TConfig& settings;
  const std::string dir;          // the table's directory: a full path that ends in its separator
  const std::string base;         // MY.DATA for MY.DATA.DBF
  const std::string output_name;  // of the output files, as the file system has the table's name
  // The table's name in the statements (see TableNameOfFile), or the long name that its
  // database container gives it (ConvertTable).
  std::string table;
  const std::string out_dir;  // where the outputs go
  TTableReader reader;
  const bool memo_found;  // the table has no memo field or its memo file is there
  const TCodePageConversion text;
  const TConversionInForce text_in_force;  // for the code that does not take the context
  TTextOutput out;                         // the output being written
  TTextOutput dump;                        // the dump's part being written, beside the script
  TTableOutputs outputs;
};

// The name of a table's outputs for the full path of its table file less the last extension:
// the file-name part, cut to the engine's short text.
std::string OutputNameOf(std::string_view base_path);

// The table's name in the statements for the name of its outputs: the file name's text in the
// output's code page, made loadable (TableName). The bytes of a file name are read as UTF-8 where
// the file system's names are UTF-8 (FileNamesAreUtf8) and they are valid UTF-8; otherwise, and
// on the other systems, as text in the ANSI code page.
std::string TableNameOfFile(std::string_view output_name, const TConfig& settings);

}  // namespace velmora
