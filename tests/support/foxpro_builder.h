// Builds small FoxPro and Visual FoxPro tables and FoxPro memo files in memory, byte by byte as
// the formats lay them out, for what a library cannot write: chosen block sizes, picture and
// object memos, _NullFlags with varchar lengths, damaged bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/dbf_builder.h"

namespace velmora::testing {

struct FoxField {
  std::string name;
  char type;
  uint8_t length;
  uint8_t decimals = 0;
  uint8_t flags = 0;  // byte 18 of the descriptor
};

// A table: 32-byte header (byte 28 = HeaderFlags), the descriptors, the terminator, for Visual
// FoxPro versions the 263-byte back-link, then the records as given (each RecLen bytes, the
// deletion mark first) and one 0x1A. A _NullFlags field is a field like the others
// (type '0', flags 0x05), placed where the caller puts it. The dBase 7 versions 0x04 and 0x8C
// get their 68-byte header and 48-byte descriptors (no flags), without a properties block.
class FoxTableBuilder {
 public:
  explicit FoxTableBuilder(uint8_t version = 0x30) : version_(version) {}
  FoxTableBuilder& Field(FoxField field);
  FoxTableBuilder& HeaderFlags(uint8_t flags);
  FoxTableBuilder& Record(std::string_view bytes);  // without the deletion mark
  int record_length() const;
  Bytes Build() const;

 private:
  uint8_t version_;
  uint8_t header_flags_ = 0;
  std::vector<FoxField> fields_;
  std::vector<std::string> records_;
};

// A FoxPro memo file of block size BlockSize: the 512-byte header area (the first block at or
// behind byte 512), then each memo at the next free block.
class FptBuilder {
 public:
  explicit FptBuilder(uint16_t block_size = 64) : block_size_(block_size) {}
  // Type 1 text, 0 picture, 2 object; Length is the stored length (default: the data's size).
  // Returns the memo's first block.
  uint32_t Add(std::string_view data, uint32_t type = 1, int64_t length = -1);
  Bytes Build() const;

 private:
  uint16_t block_size_;
  Bytes bytes_;
};

// Little-endian bytes of V, Size bytes long.
std::string LittleEndian(uint64_t v, int size);

}  // namespace velmora::testing
