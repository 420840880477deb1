// The procedural interface of the table engine: 40 numbered work areas, each holding at most one
// open table, one of them current. Every operation acts on the table of the current area. The
// engine owns every table; texts cross as copies of at most 255 characters.
//
// Operations marked "checked" end the run with run-time error 1008 when the current area holds
// no table. Failures of a table go to EngineErrorProc (engine_state.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/memo_sinks.h"

namespace velmora {

class TDbfTable;

// Starts the engine: error procedure, deleted switch, empty work areas, area 1 current, and the
// end-of-run step that closes every table. Idempotent.
void StartEngine();

void SelectArea(uint8_t n);
// Closes the table of the current area, then opens `name` (".DBF" is appended) there. An empty
// name only closes.
void UseTable(std::string_view name);
bool AtEof();                      // checked
int32_t RecCount();                // checked; counted from the file length at every call
int32_t RecNo();                   // checked
int32_t FieldCount();              // checked; up to the 2046 descriptors a header holds
std::string FieldName(int32_t i);  // checked
char FieldType(int32_t i);         // checked
uint8_t FieldLen(int32_t i);       // checked; 255 for a longer field
uint16_t FieldWidth(int32_t i);    // checked; the field's length, also above 255
uint8_t FieldDec(int32_t i);       // checked
void GoTop();                      // checked
void Skip(int32_t n);              // checked
void SetDeleted(bool hide);
std::string FieldString(int32_t i);
long double FieldNumber(int32_t i);
void MemoLoad(std::string_view name);
int32_t MemoLineCount();
std::string MemoText(int32_t j);

// A view without a copy, for a caller that reads every record: the same bytes as FieldString(i),
// pointing into the engine's record buffer, valid until the record position moves.
std::string_view FieldView(int32_t i);
// The whole record buffer of the current table (the deletion mark first), or an empty view; the
// bytes are valid until the record position moves, the place as long as the table is open.
std::string_view RecordView();
// The language-driver byte of the current table's header (byte 29, naming its code page), or 0.
uint8_t LanguageDriver();
// The stored text of the memo of field `i` of the current record, unsplit and unwrapped, handed to
// `sink` in pieces (TMemoFile::ReadMemoText); MemoLineCount is then 0. The field is taken by its
// number: no name is looked up.
void MemoReadText(int32_t i, TMemoTextSink& sink);

// FoxPro values (foxpro_format.h), all 0, false or plain for other tables: the field flags of
// field `i` (FieldFlag); whether it holds NULL; the length of its value within the field (less
// than FieldLen for a short V or Q value).
uint8_t TableVersion();  // the version byte; 0 without a table
uint8_t FieldFlags(int32_t i);
bool FieldIsNull(int32_t i);
int32_t FieldValueLength(int32_t i);
// The FoxPro block type (FptBlockType) of the memo that memo field `i` names: text for the
// memos of other formats, -1 when there is none.
int32_t MemoBlockType(int32_t i);
// The bytes of the memo that memo field `i` names, unchanged, handed to `sink` in pieces; where
// the memo's block header gives its length (0x8B, FoxPro) they run to that length, a byte 0x1A
// inside being data.
void MemoReadBytes(int32_t i, TMemoByteSink& sink);
// The name of the current table's memo file (as the table named it: "CUST.DBT", "cust.FPT")
// when the engine has it open, else empty: none was found, or the table's version has none.
std::string MemoFileName();
// How many memos of the current table read so far lay past the end of its memo file, which is
// shorter than their block numbers need; each of them read as empty.
int32_t MemosPastEnd();

// The table of the current area, or nullptr.
TDbfTable* CurrentTable();
// Closes every work area (the end-of-run step; also for tests).
void CloseAllAreas();

}  // namespace velmora
