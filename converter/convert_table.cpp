#include "converter/convert_table.h"

#include <algorithm>
#include <optional>

#include "converter/code_page_conversion.h"
#include "converter/config.h"
#include "converter/exit_codes.h"
#include "converter/field_list.h"
#include "converter/file_names.h"
#include "converter/insert_batches.h"
#include "converter/progress_count.h"
#include "converter/record_writer.h"
#include "converter/table_code_page.h"
#include "converter/table_outputs.h"
#include "converter/table_script.h"
#include "converter/text_output.h"
#include "engine/foxpro_format.h"
#include "engine/short_text.h"
#include "engine/work_areas.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/profile.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr int kEsc = 27;
constexpr int kCountColumn = 20;

// The column of the count and of "done!": 20, or one blank behind a longer output name.
int CountColumn(const std::string& name) {
  return std::max(kCountColumn, static_cast<int>(name.size()) + 2);
}

}  // namespace

std::string TableName() {
  const std::string full = CurrentEnv()->FullPath(Config().FileSpec);
  return full.substr(NameStart(full), kShortText);
}

bool MemoFileFound() {
  const int32_t count = FieldCount();
  const bool foxpro = IsFoxProVersion(TableVersion());
  for (int32_t i = 1; i <= count; ++i) {
    const char type = FieldType(i);
    if (type != 'M' && !(foxpro && IsMemoFileType(type))) continue;
    DirEntry entry;
    const uint8_t files_only = faReadOnly | faHidden | faSysFile | faArchive;
    const std::string memo = Config().FileSpec + (foxpro ? ".fpt" : ".dbt");
    return CurrentEnv()->FindEntry(memo, files_only, &entry) == 0;
  }
  return true;
}

void WaitForKey() {
  while (!Con().KeyPressed() && !Con().InputEnded()) Con().Delay(32);
  while (Con().KeyPressed()) Con().ReadKey();
}

std::string FoldMessage(std::string_view message) {
  std::string folded;
  bool in_run = false;
  for (char c : message) {
    if (c == ' ' || c == '\r' || c == '\n') {
      in_run = true;
      continue;
    }
    if (in_run) folded += ' ';
    in_run = false;
    folded += c;
  }
  return folded;
}

bool ConvertTable() {
  const TConfig& config = Config();
  Console& con = Con();
  Env* env = CurrentEnv();
  const bool memo_found = MemoFileFound();
  const std::string table = TableName();
  std::string name = table + ".Sql";

  con.GotoXY(1, 2);
  con.Write("press <Esc> to abort");
  con.GotoXY(1, 3);
  con.ClearToEndOfRow();
  con.Write(name);

  SetTableCodePage(DeclaredCodePage());
  const std::vector<TFieldInfo> fields = ReadFieldList();
  const size_t columns = fields.size() + (KeyColumnWritten(fields.size()) ? 1 : 0);
  if (columns > kMaxColumns) {
    con.Write(" - " + std::to_string(columns) + " columns, more than the " +
              std::to_string(kMaxColumns) + " a server table takes\r\n");
    Raise(reRangeCheck, "too many columns in " + table);
  }

  // Both outputs are written under temporary names and put in place when the table is
  // finished; until then the earlier outputs stay as they were.
  TTextOutput out;
  TTableOutputs outputs(out);
  if (const int rc = outputs.Create(name); rc != 0) {
    con.Write(std::to_string(rc) + " - " + FoldMessage(env->ErrorMessage(rc)));
    con.Flush();  // on the screen or in the log before the wait
    con.Beep();
    WaitForKey();
    return false;
  }

  WriteScriptHead(out, table, fields);
  if (config.Dump) {
    WriteLoadStatement(out, table);
    WriteSqlModeRestore(out);
    out.Close();
    name = table + ".Dmp";
    if (const int rc = outputs.Create(name); rc != 0) {
      Raise(rc, "cannot create " + name + ": " + ErrorReason(rc));
    }
  }

  SetDeleted(!config.KeepDeleted);
  GoTop();
  // With /ext each row is held until its place in a statement is known.
  const bool extended = config.Extended && !config.Dump;
  std::optional<TTextOutput> rows;
  if (extended) rows.emplace().OpenInMemory();
  TInsertBatches batches(out, ExtendedInsertHead(table, fields));
  TRecordWriter writer(extended ? *rows : out, table, fields, memo_found);
  const bool pause = ActiveProfile().pause_every_hundred;
  bool aborted = false;
  const int count_column = CountColumn(table + ".Sql");
  {
    ProgressCount progress(con, count_column, RecCount);
    while (!AtEof() && !aborted) {
      progress.Show(RecNo());
      writer.WriteRecord();
      if (extended) {
        batches.Add(rows->Held());
        rows->ClearHeld();
      }
      Skip(1);
      // A key test draws only when WantsRedraw asked for a frame, and Show brought the line
      // then; a key read and a wait draw after Refresh.
      if (con.KeyPressed()) {
        progress.Refresh();
        if (con.ReadKey() == kEsc) aborted = true;
      }
      if (pause && RecNo() % 100 == 0) {
        progress.Refresh();
        con.Delay(32);
      }
    }
  }
  if (aborted) {
    outputs.Abandon();
    con.GotoXY(count_column, con.WhereY());
    con.Write("Aborted by user!       ");
    Halt(kExitAborted);
  }
  if (!config.Dump) {
    batches.Finish();
    WriteScriptTail(out, table);
  }
  out.Close();
  outputs.PutInPlace();

  con.GotoXY(count_column, con.WhereY());
  con.Write("done!                  ");
  return true;
}

}  // namespace velmora
