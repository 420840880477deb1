// TDbfTable: the engine's object for one open dBase table, the complete class built on the file,
// field and data layers (dbf_file.h, dbf_fields.h, dbf_data.h). This work-area layer adds the
// three hooks (record filter, key parse, key value), the operations that consult them (Visible,
// ParseKey, EvaluateKey), and routes every failure to the engine-wide EngineErrorProc.
//
// Ownership: Create makes the object on the heap and opens the table (header, descriptors, memo
// object; state tsClosed); Activate opens it for use. Done closes the files (rewriting the header
// of a changed table), destroys the memo object, releases the buffers and the object itself.
// When opening ends in an exception (the end of the run, or a raised error), Create destroys the
// object before the exception travels on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/dbf_data.h"
#include "engine/key_expr.h"

namespace velmora {

class TDbfTable final : public TDbfData {
 public:
  using RecordFilter = std::function<bool(TDbfTable&)>;

  // Opens the table `name` + ".DBF" (`name` as given, no other change) and returns it closed for
  // use. If the error procedure returns from a reported failure, the object is returned but is
  // not usable beyond Done.
  static TDbfTable* Create(std::string_view name);

  void Done() override;
  void Error(int32_t code, int32_t op) override;
  void ParseKey(std::string_view expression, TKeyDesc& key) override;
  void EvaluateKey(TKeyDesc key, std::string& value) override;
  void Notify(int32_t a, int32_t b, int32_t c) override;
  bool Visible() override;

  RecordFilter RecordFilterHook;  // default: accept every record
  KeyParseHookType KeyParseHook;  // default: not handled
  KeyValueHookType KeyValueHook;  // default: not handled

 private:
  TDbfTable();
  ~TDbfTable() override = default;
  void Init(std::string_view name);
};

}  // namespace velmora
