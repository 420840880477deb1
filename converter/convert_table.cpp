#include "converter/convert_table.h"

#include <algorithm>
#include <optional>

#include "converter/code_page_conversion.h"
#include "converter/column_names.h"
#include "converter/config.h"
#include "converter/exit_codes.h"
#include "converter/field_list.h"
#include "converter/file_names.h"
#include "converter/index_plan.h"
#include "converter/insert_batches.h"
#include "converter/progress_count.h"
#include "converter/record_writer.h"
#include "converter/table_code_page.h"
#include "converter/table_outputs.h"
#include "converter/table_script.h"
#include "converter/text_output.h"
#include "engine/dbf_table.h"
#include "engine/foxpro_format.h"
#include "engine/short_text.h"
#include "engine/work_areas.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/profile.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr int kCountColumn = 20;

// The column of the count and of "done!": 20, or one blank behind a longer output name.
int CountColumn(const std::string& name) {
  return std::max(kCountColumn, static_cast<int>(name.size()) + 2);
}

// A message as the console shows it: a control byte from a file's name or contents as "?".
std::string ConsoleText(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = '?';
  }
  return text;
}

}  // namespace

TableIndexPlan PlanIndexes(TTableContext& context, std::vector<TFieldInfo>* fields) {
  const TConfig& config = context.settings;
  IndexSources sources;
  sources.indexes = config.Indexes != 0;
  sources.files = config.IndexFiles;
  sources.beside = true;
  const bool utf8 = context.text.OutputCodePage() == kUtf8CodePage;
  TableIndexPlan plan = PlanTableIndexes(CurrentEnv(), CurrentTable()->FileName, context.base,
                                         *fields, utf8 ? 4 : 1, sources);
  if (plan.database_found) {
    ApplyLongNames(plan.database.field_names, fields);
    const std::string& long_name = plan.database.long_name;
    if (long_name.find_first_not_of(' ') != std::string::npos) {
      context.table = TableName(ConvertText(long_name), utf8);
    }
  }
  return plan;
}

IndexStatementOptions TableIndexOptions(const TConfig& config, size_t field_count) {
  IndexStatementOptions options;
  options.if_not_exists = !config.AddDrop;
  options.primary_key_free = !KeyColumnWritten(config, field_count) && config.NotNull;
  return options;
}

void AddRecordKeys(CandidateKeys& keys) {
  if (!keys.Wanted()) return;
  keys.AddRecord([](size_t field) {
    const auto i = static_cast<int32_t>(field + 1);
    return FieldView(i).substr(0, static_cast<size_t>(FieldValueLength(i)));
  });
}

void ShowTableNotes(const TTableContext& context, const std::vector<std::string>& messages) {
  Console& con = Con();
  if (const int32_t lost = MemosPastEnd(); lost > 0) {
    con.Write("\r\n" + MemoFileName() + ": " + std::to_string(lost) +
              (lost == 1 ? " memo lies" : " memos lie") + " past its end, written empty\r\n");
  }
  if (context.text.FoundUtf8()) {
    con.Write(std::string(con.WhereX() != 1 ? "\r\n" : "") + context.table +
              ": no code page named, the text is UTF-8 and read as such\r\n");
  }
  for (const std::string& message : messages) {
    if (con.WhereX() != 1) con.Write("\r\n");
    con.Write(ConsoleText(message) + "\r\n");
  }
}

bool MemoFileFound() {
  const int32_t count = FieldCount();
  const bool foxpro = IsFoxProVersion(TableVersion());
  for (int32_t i = 1; i <= count; ++i) {
    const char type = FieldType(i);
    if (type != 'M' && !(foxpro && IsMemoFileType(type))) continue;
    return !MemoFileName().empty();
  }
  return true;
}

void WaitForKey() {
  while (!Con().KeyPressed() && !Con().InputEnded()) Con().Delay(32);
  while (Con().KeyPressed()) Con().ReadKey();
}

void ConvertTable(TTableContext& context) {
  const TConfig& config = context.settings;
  Console& con = Con();
  const std::string& table = context.table;
  const std::string& output_name = context.output_name;
  const std::string name = output_name + ".Sql";

  con.GotoXY(1, 2);
  con.Write("press <Esc> to abort");
  con.GotoXY(1, 3);
  con.ClearToEndOfRow();
  con.Write(name);

  std::vector<TFieldInfo> fields = context.reader.Fields();
  const size_t columns = fields.size() + (KeyColumnWritten(config, fields.size()) ? 1 : 0);
  if (columns > kMaxColumns) {
    Raise(reRangeCheck, std::to_string(columns) + " columns, more than the " +
                            std::to_string(kMaxColumns) + " a server table takes");
  }
  const TableIndexPlan plan = PlanIndexes(context, &fields);

  // Both outputs are written under temporary names and put in place when the table is
  // finished; until then the earlier outputs stay as they were.
  TTextOutput& out = context.out;
  TTableOutputs& outputs = context.outputs;
  if (const int rc = outputs.Create(name); rc != 0) {
    throw ScriptNotCreated(rc, "cannot create " + name + ": " + ErrorReason(rc));
  }

  WriteScriptHead(out, context, fields);
  // The script names the dump's parts and makes the indexes, and so is finished behind them.
  const TTransactionBound bound = TableTransactionBound(context, fields);
  std::optional<TDumpParts> parts;
  if (config.Dump) parts.emplace(outputs, context.dump, output_name, bound);

  TTableReader& reader = context.reader;
  reader.Start(config.KeepDeleted != 0);
  // With /ext and /dump each row is kept in memory until it is known which statement or part
  // it goes into; on standard output each record is, until it is whole, so that a failure
  // inside a record leaves no part of it in the stream.
  const bool extended = config.Extended && !config.Dump;
  const bool staged = extended || parts.has_value() || ScriptToStandardOutput(config);
  std::optional<TTextOutput> rows;
  if (staged) rows.emplace().OpenInMemory();
  TInsertBatches batches(out, ExtendedInsertHead(context, fields), bound);
  TRecordWriter writer(context.settings, rows ? *rows : out, table, fields, context.memo_found);
  CandidateKeys keys(plan, fields);
  const bool pause = ActiveProfile().pause_every_hundred;
  bool aborted = false;
  const int count_column = CountColumn(output_name + ".Sql");
  {
    ProgressCount progress(con, count_column, [&reader] { return reader.RecordCount(); });
    while (!reader.AtEnd() && !aborted) {
      progress.Show(reader.RecordNumber());
      writer.WriteRecord();
      AddRecordKeys(keys);
      if (rows) {
        if (parts) {
          parts->Add(rows->Held());
        } else if (extended) {
          batches.Add(rows->Held());
        } else {
          out.Write(rows->Held());
        }
        rows->ClearHeld();
      }
      reader.Next();
      if (progress.EscAfterRecord(reader.RecordNumber(), pause)) aborted = true;
    }
  }
  if (aborted) {
    outputs.Abandon();
    con.GotoXY(count_column, con.WhereY());
    con.Write("Aborted by user!       ");
    Halt(kExitAborted);
  }
  // The indexes are made once the rows are in, which is faster than filling an indexed table.
  IndexStatementOptions index_options = TableIndexOptions(config, fields.size());
  index_options.text_columns = TableColumnTypes(context, fields).text;
  std::vector<std::string> messages = plan.messages;
  if (parts) {
    parts->Finish();
    WriteLoadStatements(out, context, parts->Count());
    WriteIndexStatements(out, table, fields, plan, keys, index_options, &messages);
    WriteSqlModeRestore(out);
  } else {
    batches.Finish();
    WriteIndexStatements(out, FilledTableName(context), fields, plan, keys, index_options,
                         &messages);
    WriteScriptTail(out, context);
  }
  out.Close();
  outputs.PutInPlace();

  con.GotoXY(count_column, con.WhereY());
  con.Write("done!                  ");
  ShowTableNotes(context, messages);
}

}  // namespace velmora
