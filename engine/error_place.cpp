/*
 * Turns the numbers of a failure into one line of text: operation, file, reason. The file and the
 * extra reason do not travel through the error procedure's two numbers, so they wait in two
 * process-wide strings that the reporting side sets before the call and clears after it.
 * ErrorPlace takes the file as an argument but reads the reason from its string.
 */
#include "engine/error_place.h"

#include "engine/block_file.h"
#include "engine/dbf_file.h"
#include "engine/engine_state.h"
#include "engine/key_expr.h"
#include "engine/memo_file.h"
#include "platform/env.h"

namespace velmora {

namespace {

struct Words {
  int32_t number;
  const char* text;
};

// Each text must read on into a file name, as in "taking the size of CUST.DBF". Find goes by
// number, so the order of rows is free.
constexpr Words kOperations[] = {
    {bfReadAt, "reading"},
    {bfWriteAt, "writing"},
    {bfClose, "closing"},
    {bfEraseFile, "erasing"},
    {bfSizeInRecs, "taking the size of"},
    {bfRenameFile, "renaming"},
    {bfOpenExisting, "opening"},
    {bfCreateNew, "creating"},
    {bfTruncateAt, "cutting"},
    {bfCommit, "committing"},
    {bfWriteAtEnd, "appending to"},
    {toWriteHeader, "writing the header of"},
    {toWriteRecord, "writing a record of"},
    {toOpen, "opening"},
    {toAppend, "appending a record to"},
    {toReadRecord, "reading a record of"},
    {toFieldRequest, "asking for a field of"},
    {kParseKeyOp, "reading a key expression for"},
    {toLoadMemo, "loading a memo of"},
    {mfMissing, "opening"},
    {mfLockFailed, "locking"},
    {mfBadBlock, "reading a memo of"},
};

constexpr Words kEngineCodes[] = {
    {ecNotATable, "not a dBase table"},
    {ecRecordBelowOne, "record number below 1"},
    {ecNoSuchField, "no such field"},
    {ecWrongFieldType, "a field of another type"},
    {ecBadMemoBlock, "memo block without its mark"},
    {ecUnknownKeyField, "unknown field in the key expression"},
    {ecNoTable, "no table selected"},
};

const char* Find(const Words* begin, const Words* end, int32_t number) {
  for (const Words* w = begin; w != end; ++w) {
    if (w->number == number) return w->text;
  }
  return nullptr;
}

// Built on first use, so a failure during static initialization finds it ready.
std::string& ReportingFile() {
  static std::string file;
  return file;
}

std::string& Reason() {
  static std::string reason;
  return reason;
}

}  // namespace

// Unlisted numbers still give a line: code 1003 with operation 7777 and no file reads "operation
// 7777 of a table: no such field". Other codes get their text from ErrorReason.
std::string ErrorPlace(int32_t code, int32_t op, std::string_view file) {
  const char* operation = Find(std::begin(kOperations), std::end(kOperations), op);
  std::string place = operation ? operation : "operation " + std::to_string(op) + " of";
  place += ' ';
  place += file.empty() ? std::string_view("a table") : file;
  const char* engine_text = Find(std::begin(kEngineCodes), std::end(kEngineCodes), code);
  std::string text = engine_text ? std::string(engine_text) : ErrorReason(code);
  if (!Reason().empty()) text += " (" + Reason() + ")";
  return place + ": " + text;
}

const std::string& ReportingTableFile() {
  return ReportingFile();
}

void SetReportingTableFile(std::string_view file) {
  ReportingFile().assign(file);
}

const std::string& ReportingReason() {
  return Reason();
}

TReportingReason::TReportingReason(std::string_view reason) {
  Reason().assign(reason);
}

// Clears instead of restoring an earlier text, so these objects must not be nested.
TReportingReason::~TReportingReason() {
  Reason().clear();
}

}  // namespace velmora
