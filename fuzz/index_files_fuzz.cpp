// The index file readers and the key expression mapping over any bytes. The first byte picks the
// file kind (low three bits) and whether the file belongs to a Visual FoxPro table (bit 3); the
// rest is the file, read as an index, as a database container (with itself as its memo file)
// and as a table header. Every tag read has a key, and every key maps to columns of the field
// list within the server's limits, or to a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/index_expressions.h"
#include "engine/index_files.h"
#include "fuzz/support/fuzz_check.h"

using namespace velmora;

namespace {

std::vector<TFieldInfo> Fields() {
  std::vector<TFieldInfo> fields;
  const struct {
    const char* name;
    char type;
    uint8_t length;
  } kFields[] = {{"NAME", 'C', 30},   {"CITY", 'C', 254}, {"BORN", 'D', 8},
                 {"AMOUNT", 'N', 10}, {"NOTES", 'M', 10}, {"V1", 'C', 78}};
  for (const auto& f : kFields) {
    TFieldInfo info;
    info.name = f.name;
    info.type = f.type;
    info.length = f.length;
    fields.push_back(info);
  }
  return fields;
}

void CheckMapping(std::string_view expression, const std::vector<TFieldInfo>& fields) {
  // A key that maps names fields only.
  const bool ours = KeyNamesOnlyFields(expression, fields);
  for (size_t per_char : {1, 4}) {
    const IndexKeyMapping m = MapKeyExpression(expression, fields, per_char);
    FUZZ_CHECK(m.parts.empty() != m.reason.empty());
    FUZZ_CHECK(m.parts.empty() || ours);
    FUZZ_CHECK(m.parts.size() <= kMaxIndexColumns);
    size_t text_bytes = 0;
    for (const IndexKeyPart& p : m.parts) {
      FUZZ_CHECK(p.field < fields.size());
      FUZZ_CHECK(p.prefix < fields[p.field].length);
      if (fields[p.field].type == 'C') {
        text_bytes += (p.prefix ? p.prefix : fields[p.field].length) * per_char;
      }
    }
    FUZZ_CHECK(text_bytes <= kMaxIndexKeyBytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::vector<TFieldInfo> kFieldList = Fields();
  const IndexFileKind kinds[] = {IndexFileKind::kMdx, IndexFileKind::kCdx, IndexFileKind::kIdx,
                                 IndexFileKind::kNdx, IndexFileKind::kNtx};
  const IndexFileKind kind = kinds[(data[0] & 0x07) % 5];
  const bool vfp = (data[0] & 0x08) != 0;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  const MemoryBytes bytes(file);

  const IndexFileContents contents = ReadIndexFile(kind, bytes, vfp, "BASE");
  for (const IndexTag& tag : contents.tags) {
    FUZZ_CHECK(!tag.key.empty());
    FUZZ_CHECK(vfp || !tag.candidate);
    CheckMapping(tag.key, kFieldList);
  }
  CheckMapping(file.substr(0, 256), kFieldList);

  const DatabaseContents db = ReadDatabaseTable(bytes, &bytes, "orders.dbf");
  FUZZ_CHECK(db.found || db.table.field_names.empty());
  TableIndexHeader header;
  ReadTableIndexHeader(bytes, &header);
  FUZZ_CHECK(header.database.size() <= 263);
  return 0;
}
