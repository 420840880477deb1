/*
 * Ties a table's life cycle to the engine-wide procedures and to the hooks, which get the first
 * say on visibility and keys. Create runs Init, which goes on to the data layer only if the file
 * layer succeeded, and Done must be the last call on the object. A key hook that is empty or
 * returns false leaves the work to the built-in parser or evaluator.
 */
#include "engine/dbf_table.h"

#include <algorithm>

#include "engine/engine_state.h"
#include "engine/error_place.h"

namespace velmora {

TDbfTable::TDbfTable()
    : RecordFilterHook([](TDbfTable&) { return true; }),
      KeyParseHook(DefaultKeyParseHook),
      KeyValueHook(DefaultKeyValueHook) {}

TDbfTable* TDbfTable::Create(std::string_view name) {
  TDbfTable* table = new TDbfTable();
  try {
    table->Init(name);
  } catch (...) {
    table->Done();
    throw;
  }
  return table;
}

void TDbfTable::Init(std::string_view name) {
  if (!InitFile(name)) return;
  InitData(name);
}

void TDbfTable::Done() {
  Close();
  DropMemo();
  CloseFile();
  ReleaseBuffers();
  TBlockFile::Done();
}

void TDbfTable::Error(int32_t code, int32_t op) {
  SetReportingTableFile(FileName);
  EngineErrorProc(code, op);
  SetReportingTableFile("");
}

void TDbfTable::Notify(int32_t a, int32_t b, int32_t c) {
  EngineNotifyProc(a, b, c);
}

// The filter is asked first, for deleted records too, and its refusal is final. An empty hook
// accepts.
bool TDbfTable::Visible() {
  if (RecordFilterHook && !RecordFilterHook(*this)) return false;
  return !Deleted || ShowDeleted;
}

void TDbfTable::ParseKey(std::string_view expression, TKeyDesc& key) {
  if (KeyParseHook && KeyParseHook(expression, key)) return;
  ParseKeyExpr(
      expression,
      [this](std::string_view name) -> std::optional<KeyFieldInfo> {
        const TFieldDesc* d = FindField(name);
        if (!d) return std::nullopt;
        // A key takes at most 255 bytes of a field.
        return KeyFieldInfo{d->Num, d->Type, static_cast<uint8_t>(std::min<uint16_t>(d->Len, 255)),
                            d->Dec};
      },
      [this](int32_t code, int32_t op) { Error(code, op); }, key);
}

void TDbfTable::EvaluateKey(TKeyDesc key, std::string& value) {
  if (KeyValueHook && KeyValueHook(key, value)) return;
  // The evaluator gets a view, so `held` must own the text; the next field asked for overwrites
  // it.
  value = EvaluateKeyExpr(key, [this, held = std::string()](int16_t number) mutable {
    const TFieldDesc* d = FieldAt(number);
    held = d ? StoredText(*d) : std::string();
    return std::string_view(held);
  });
}

}  // namespace velmora
