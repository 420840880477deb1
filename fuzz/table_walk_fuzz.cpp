// A table and its memo file from the fuzz input, walked through the procedural interface with
// deleted records hidden and shown: every value of every record (as stored, as a number, its
// FoxPro flags, NULL and length) and every memo (its lines, its stored text and its bytes). A fatal
// run-time error or a raised error ends the walk; anything else that goes wrong is a finding. The
// walk takes a bounded number of steps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/foxpro_format.h"
#include "engine/memo_sinks.h"
#include "engine/work_areas.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/table_files.h"
#include "platform/runtime.h"

using namespace velmora;

namespace {

constexpr int kMaxRecords = 2000;
constexpr int32_t kMaxMemoLines = 2000;

void ReadMemo(const std::string& name) {
  MemoLoad(name);
  const int32_t lines = MemoLineCount();
  FUZZ_CHECK(lines >= 0);
  for (int32_t j = 1; j <= lines && j <= kMaxMemoLines; ++j) {
    FUZZ_CHECK(MemoText(j).size() <= 255);
  }
  MemoText(0);  // outside the memo: empty, no fault
  MemoText(lines + 1);
}

// The memo of field I as text and as bytes, both bounded by what the memo file holds.
class CountBytes final : public TMemoByteSink, public TMemoTextSink {
 public:
  void Bytes(std::string_view piece) override { total += piece.size(); }
  void Text(std::string_view piece) override { total += piece.size(); }
  size_t total = 0;
};

void ReadMemoPieces(int32_t i, size_t memo_size) {
  MemoBlockType(i);
  CountBytes bytes;
  MemoReadBytes(i, bytes);
  CountBytes text;
  MemoReadText(i, text);
  FUZZ_CHECK(bytes.total <= memo_size && text.total <= memo_size);
}

void Walk(bool hide_deleted, size_t memo_size) {
  SetDeleted(hide_deleted);
  UseTable("T");
  const int32_t count = FieldCount();
  RecCount();
  GoTop();
  for (int steps = 0; !AtEof() && steps < kMaxRecords; ++steps) {
    for (int i = 0; i <= count + 1; ++i) {  // 0 and count + 1 name no field
      FUZZ_CHECK(FieldString(i).size() <= FieldWidth(i));
      FieldNumber(i);
      FieldFlags(i);
      FieldIsNull(i);
      const int32_t length = FieldValueLength(i);
      FUZZ_CHECK(length >= 0 && length <= FieldWidth(i));
    }
    for (int32_t i = 1; i <= count; ++i) {
      const char type = FieldType(i);
      if (type == 'M') ReadMemo(FieldName(i));
      if (IsMemoFileType(type)) ReadMemoPieces(i, memo_size);
    }
    Skip(1);
  }
  UseTable("");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::TableFiles files = fuzzing::SplitTableInput(data, size);
  fuzzing::TableSession session(files);
  for (const bool hide : {false, true}) {
    try {
      Walk(hide, files.dbt.size());
    } catch (const ProgramEnd&) {
    } catch (const RaisedError&) {
    }
    CloseAllAreas();
    FUZZ_CHECK(session.env().OpenHandleCount() == 0);
  }
  return 0;
}
