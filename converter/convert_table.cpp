#include "converter/convert_table.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "converter/config.h"
#include "converter/exit_codes.h"
#include "converter/field_list.h"
#include "converter/file_names.h"
#include "converter/insert_batches.h"
#include "converter/record_writer.h"
#include "converter/table_code_page.h"
#include "converter/table_outputs.h"
#include "converter/table_script.h"
#include "converter/text_conversion.h"
#include "converter/text_output.h"
#include "engine/foxpro_format.h"
#include "engine/text_conv.h"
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

// The count of the progress line, "record number/record count", written only when it may be
// seen: when the console may draw soon (WantsRedraw), before a key read or a wait (Refresh), and
// before any other use of the console (Bring: it is the held text from construction to
// destruction, when it brings the last count). The record count, which asks the system for the
// file's size, is taken anew only then or when the record number passes it. What the console
// shows is what writing the count for every record would show.
class ProgressCount final : public HeldText {
 public:
  ProgressCount(Console& con, int column) : con_(con), column_(column) {
    previous_ = SetHeldText(this);
  }
  ~ProgressCount() {
    Bring();
    SetHeldText(previous_);
  }
  ProgressCount(const ProgressCount&) = delete;
  ProgressCount& operator=(const ProgressCount&) = delete;

  // Called for each record, before it is written, with its record number.
  void Show(int32_t rec) {
    const bool reread = count_ < 0 || rec > count_;
    const bool redraw = !reread && con_.WantsRedraw();
    const int32_t count = reread || redraw ? RecCount() : count_;
    Take(rec, count);
    if (reread || redraw) Bring();
  }
  // The line brought up to date before the console draws it unasked.
  void Refresh() {
    Take(rec_, RecCount());
    Bring();
  }
  // Writes the text of the last record shown, if it is not on the console yet.
  void Bring() override {
    if (!pending_) return;
    pending_ = false;
    Write();
  }

 private:
  void Take(int32_t rec, int32_t count) {
    if (pending_ && (count != count_ || rec < rec_)) Bring();
    rec_ = rec;
    count_ = count;
    pending_ = true;
  }

  void Write() {
    char text[32];
    char* end = std::to_chars(text, text + 15, rec_).ptr;
    *end++ = '/';
    end = std::to_chars(end, text + sizeof text, count_).ptr;
    con_.GotoXY(column_, con_.WhereY());
    con_.Write(std::string_view(text, static_cast<size_t>(end - text)));
  }

  Console& con_;
  int column_;
  HeldText* previous_ = nullptr;
  bool pending_ = false;  // the text of Rec and Count is not on the console yet
  int32_t rec_ = 0;
  int32_t count_ = -1;
};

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
    ProgressCount progress(con, count_column);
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
