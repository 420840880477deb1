// Builds small dBase tables and memo files in memory for tests, byte by byte as the formats lay
// them out, so that a test can also damage chosen bytes before it writes the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

using Bytes = std::vector<uint8_t>;

struct FieldSpec {
  std::string name;  // up to 11 bytes; longer names are cut
  char type;
  uint8_t length;
  uint8_t decimals = 0;
};

// A table: 32-byte header, one 32-byte descriptor per field, the 0x0D terminator, the records
// and one 0x1A. Values are stored padded to the field length: N, F and M right-aligned, all
// other types left-aligned, as the engine stores them.
class DbfBuilder {
 public:
  explicit DbfBuilder(uint8_t version = 0x03) : version_(version) {}
  DbfBuilder& Field(std::string name, char type, uint8_t length, uint8_t decimals = 0);
  // One record; values in field order, missing values are blank.
  DbfBuilder& Record(const std::vector<std::string>& values, bool deleted = false);
  // One record from raw bytes (RecLen bytes including the deletion mark).
  DbfBuilder& RawRecord(std::string_view bytes);
  const std::vector<FieldSpec>& fields() const { return fields_; }
  int record_length() const;
  int header_length() const { return 32 + 32 * static_cast<int>(fields_.size()) + 1; }
  Bytes Build() const;

 private:
  uint8_t version_;
  std::vector<FieldSpec> fields_;
  std::vector<std::string> records_;
};

// A memo file of format 0x83 (text ended by 0x1A 0x1A) or 0x8B (8-byte block header with the
// stored length, the block size in the header). Add returns the first block of the memo, to be
// stored in the memo field. Every memo is padded to whole blocks.
class DbtBuilder {
 public:
  explicit DbtBuilder(uint8_t version = 0x83, int block_size = 512)
      : version_(version), block_size_(block_size), blocks_(static_cast<size_t>(block_size), 0) {}
  int Add(std::string_view text);
  // Raw block contents at the next free block (for damaged memos); returns the block number.
  int AddRawBlocks(std::string_view bytes);
  Bytes Build() const;

 private:
  uint8_t version_;
  int block_size_;
  Bytes blocks_;  // block 0: the header
};

void WriteFileBytes(const std::string& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

}  // namespace velmora::testing
