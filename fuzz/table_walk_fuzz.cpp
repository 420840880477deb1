// A table and its memo file from the fuzz input, walked through the procedural interface with
// deleted records hidden and shown: every value of every record (as stored and as a number) and
// every line of every memo. A fatal run-time error or a raised error ends the walk; anything
// else that goes wrong is a finding. The walk takes a bounded number of steps.
#include <cstddef>
#include <cstdint>
#include <string>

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

void Walk(bool hide_deleted) {
  SetDeleted(hide_deleted);
  UseTable("T");
  const int32_t count = FieldCount();
  RecCount();
  GoTop();
  for (int steps = 0; !AtEof() && steps < kMaxRecords; ++steps) {
    for (int i = 0; i <= count + 1; ++i) {  // 0 and count + 1 name no field
      FUZZ_CHECK(FieldString(i).size() <= 255);
      FieldNumber(i);
    }
    for (int32_t i = 1; i <= count; ++i) {
      if (FieldType(i) == 'M') ReadMemo(FieldName(i));
    }
    Skip(1);
  }
  UseTable("");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::TableSession session(fuzzing::SplitTableInput(data, size));
  for (const bool hide : {false, true}) {
    try {
      Walk(hide);
    } catch (const RunErrorExit&) {
    } catch (const RaisedError&) {
    }
    CloseAllAreas();
    FUZZ_CHECK(session.env().OpenHandleCount() == 0);
  }
  return 0;
}
