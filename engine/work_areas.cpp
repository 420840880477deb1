/*
 * Routes each request to the table of the current work area. SelectArea and UseTable keep two
 * things in step: the array of areas, which records the open tables, and g_table, a shortcut to
 * the current one that all requests read. Checked requests go through Checked, which ends the run
 * when there is no table, while the others test g_table themselves and give an empty result.
 * StartEngine must come first, since it resets the engine state and registers the closing of all
 * areas for the end of the run.
 */
#include "engine/work_areas.h"

#include <array>
#include <limits>

#include "engine/block_file.h"
#include "engine/dbf_table.h"
#include "engine/engine_state.h"
#include "engine/foxpro_format.h"
#include "engine/memo_file.h"
#include "engine/memo_lines.h"
#include "engine/short_text.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr uint8_t kAreaCount = 40;

// Slot n belongs to area n, so area numbers index the array directly.
std::array<TDbfTable*, kAreaCount + 1> g_areas{};  // index 0 unused
uint8_t g_current = 1;
// Equals g_areas[g_current] between calls. Inside UseTable it is set before the slot is, while the
// table is being activated.
TDbfTable* g_table = nullptr;

// The table check: no current table ends the run with 1008, not through EngineErrorProc.
TDbfTable& Checked(const char* op) {
  if (!g_table) RunError(ecNoTable, op);
  return *g_table;
}

}  // namespace

void StartEngine() {
  CloseAllAreas();
  ResetEngineState();
  StartBlockFiles();
  g_current = 1;
  g_table = nullptr;
  // The address of this static serves as the key of the exit step, so it must be the same at every
  // call for a repeated start to add nothing.
  static const char kKey = 0;
  AddExitProcOnce(&kKey, CloseAllAreas);  // after the block files' step, so it runs before it
}

void CloseAllAreas() {
  for (uint8_t n = 1; n <= kAreaCount; ++n) {
    TDbfTable* table = g_areas[n];
    if (!table) continue;
    // The slot and g_table are cleared before Done runs, so code reached from Done no longer finds
    // the closing table here.
    g_areas[n] = nullptr;
    if (g_table == table) g_table = nullptr;
    table->Done();
  }
  g_table = nullptr;
}

TDbfTable* CurrentTable() {
  return g_table;
}

void SelectArea(uint8_t n) {
  // A number outside 1 to 40 leaves the current area and its table as they were.
  if (n < 1 || n > kAreaCount) return;
  g_current = n;
  g_table = g_areas[n];
}

void UseTable(std::string_view name) {
  // The old table is closed before the new one is tried, so a failed open leaves the area empty.
  if (TDbfTable* old = g_table) {
    g_areas[g_current] = nullptr;
    g_table = nullptr;
    old->Done();
  }
  g_areas[g_current] = nullptr;
  if (name.empty()) return;
  TDbfTable* table = TDbfTable::Create(name);
  // Set before Activate, so that code reached from there already finds the table through
  // CurrentTable.
  g_table = table;
  try {
    table->Activate();
  } catch (...) {
    // The run ends, or a test goes on: the table never reached its work area, so it goes here.
    if (g_table == table) g_table = nullptr;
    table->Done();
    throw;
  }
  // Takes g_table, not the local pointer: if g_table was cleared while Activate ran, the area
  // stays empty.
  g_areas[g_current] = g_table;
}

bool AtEof() {
  return Checked("AtEof").Eof;
}
int32_t RecCount() {
  return Checked("RecCount").CountRecords();
}
int32_t RecNo() {
  return Checked("RecNo").CurRec;
}

int32_t FieldCount() {
  return Checked("FieldCount").NumFields;
}

std::string FieldName(int32_t i) {
  return Checked("FieldName").GetFieldName(i);
}
char FieldType(int32_t i) {
  return Checked("FieldType").GetFieldType(i);
}
uint8_t FieldLen(int32_t i) {
  return Checked("FieldLen").FieldLength(i);
}
uint16_t FieldWidth(int32_t i) {
  return Checked("FieldWidth").FieldWidth(i);
}
uint8_t FieldDec(int32_t i) {
  return Checked("FieldDec").FieldDecimals(i);
}
void GoTop() {
  Checked("GoTop").Go(goFirst);
}
void Skip(int32_t n) {
  Checked("Skip").Skip(n);
}
void SetDeleted(bool hide) {
  // The engine's switch has the opposite sense: hiding deleted records means not showing them.
  ShowDeleted = !hide;
}

// The value and memo requests make no table check: without a table they give empty results.
std::string FieldString(int32_t i) {
  return g_table ? g_table->GetRaw(i) : std::string();
}
long double FieldNumber(int32_t i) {
  return g_table ? g_table->GetNumber(i) : 0;
}

void MemoLoad(std::string_view name) {
  if (g_table) g_table->LoadMemoField(name);
}

int32_t MemoLineCount() {
  return g_table ? g_table->CountMemoLines() : 0;
}
std::string MemoText(int32_t j) {
  return g_table ? g_table->GetMemoLine(j) : std::string();
}

std::string_view FieldView(int32_t i) {
  if (!g_table) return {};
  const TFieldDesc* d = g_table->FieldAt(i);
  if (!d) return {};
  // The start and count come from the table for the current record, not straight from the
  // descriptor; the start is an offset into RecBuf.
  const TDbfFields::TFieldBytes bytes = g_table->FieldBytes(*d);
  if (bytes.count == 0) return {};
  return std::string_view(reinterpret_cast<const char*>(g_table->RecBuf.data() + bytes.start),
                          bytes.count);
}

std::string_view RecordView() {
  if (!g_table) return {};
  return std::string_view(reinterpret_cast<const char*>(g_table->RecBuf.data()),
                          g_table->RecBuf.size());
}

uint8_t LanguageDriver() {
  return g_table ? g_table->Header[29] : 0;
}

namespace {
// The first memo block field `i` names, 0 for none.
int32_t MemoBlockOf(int32_t i) {
  // No table and no such field both give 0, which the memo requests below pass on as the block
  // number.
  const TFieldDesc* d = g_table ? g_table->FieldAt(i) : nullptr;
  return d ? g_table->MemoPointer(*d) : 0;
}
}  // namespace

uint8_t TableVersion() {
  return g_table ? g_table->Version : 0;
}
uint8_t FieldFlags(int32_t i) {
  return g_table ? g_table->FieldFlagsOf(i) : 0;
}
bool FieldIsNull(int32_t i) {
  return g_table && g_table->IsNull(i);
}
int32_t FieldValueLength(int32_t i) {
  return g_table ? g_table->ValueLength(i) : 0;
}

int32_t MemoBlockType(int32_t i) {
  if (!g_table || !g_table->Memo) return -1;
  // With a null sink no bytes are handed on; only the block type of the result is used.
  return g_table->Memo->ReadMemo(MemoBlockOf(i), nullptr, false).block_type;
}

void MemoReadBytes(int32_t i, TMemoByteSink& sink) {
  // The last argument asks for the bytes unchanged, whereas ReadMemoText passes false. Without a
  // memo file the sink is never called.
  if (g_table && g_table->Memo) g_table->Memo->ReadMemo(MemoBlockOf(i), &sink, true);
}

void MemoReadText(int32_t i, TMemoTextSink& sink) {
  // ReadMemoText first frees the lines an earlier MemoLoad left, so fetch those through MemoText
  // before this call.
  if (g_table && g_table->Memo) g_table->Memo->ReadMemoText(MemoBlockOf(i), sink);
}

int32_t MemosPastEnd() {
  return g_table && g_table->Memo ? g_table->Memo->PastEnd : 0;
}

std::string MemoFileName() {
  const TMemoFile* memo = g_table ? g_table->Memo : nullptr;
  // A memo object can exist without its file being open, so the pointer alone is not enough to
  // give a name.
  return memo && memo->State == 2 ? memo->FileName : std::string();
}

}  // namespace velmora
