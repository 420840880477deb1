// TMemoFileFpt: the FoxPro memo file of a table (the table's name + ".FPT"; layout in
// foxpro_format.h). Its block size comes from the file's header; a memo is one run of bytes
// behind an 8-byte block header that gives its type (text, picture, object) and length.
//
// ReadMemo hands out the memo's bytes in pieces of 512 (BlockSize; ReadBlock of the memo's first
// block number and the numbers behind it), so that LoadMemo and ReadMemoText read it as they read
// the other memo files.
//
// Damaged files: a block size of 0 ends the run with run-time error 1005 when the file is opened;
// a file shorter than its 8-byte header holds no memo; a memo whose block lies beyond the file,
// or whose header does not fit the file, is empty (and counted in PastEnd); a length beyond the end
// of the file gives the bytes up to the end. Nothing is read from outside the file and no buffer
// grows with a stored length.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/memo_file.h"

namespace velmora {

class TMemoFileFpt : public TMemoFile {
 public:
  // `name` is the table's name without extension. A missing file is reported as Error(2, 6101)
  // when `required`; otherwise there is no memo object (nullptr).
  static TMemoFileFpt* Create(std::string_view name, uint8_t version, bool required);

  void Open() override;
  TMemoRead ReadMemo(int32_t block, TMemoByteSink* sink, bool binary) override;
  int32_t ReadBlock(int64_t block) override;

  int32_t FileBlockSize = 0;  // from the header, 1 to 65535 once open

 private:
  TMemoFileFpt() = default;
  // Reads the block header of the memo at `block`: type and the length that the file holds.
  bool ReadMemoHeader(int64_t block);

  int64_t data_start_ = 0;  // byte offset of the data of the memo whose header was read last
  int32_t data_length_ = 0;
  int32_t data_type_ = -1;
};

}  // namespace velmora
