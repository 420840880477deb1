/*
 * Assembles table and memo images as byte vectors. The table builder only collects fields and
 * padded records until Build computes the header length, record length and field offsets from
 * them. The memo builder lays out each memo as it is added, and its Build stamps the file header
 * on a copy. Fields must be added before records, because a record is sized by the fields known at
 * that moment.
 */
#include "tests/support/foxpro_builder.h"

#include <algorithm>
#include <cstring>

namespace velmora::testing {

namespace {

void PutBe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

bool IsVisualFoxPro(uint8_t v) {
  return v == 0x30 || v == 0x31 || v == 0x32;
}

}  // namespace

// Lowest byte first, so 0x0168 in two bytes gives 68 01. Size must not exceed 8, or the shift
// would pass the width of V.
std::string LittleEndian(uint64_t v, int size) {
  std::string s;
  for (int i = 0; i < size; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

FoxTableBuilder& FoxTableBuilder::Field(FoxField field) {
  fields_.push_back(std::move(field));
  return *this;
}

FoxTableBuilder& FoxTableBuilder::HeaderFlags(uint8_t flags) {
  header_flags_ = flags;
  return *this;
}

FoxTableBuilder& FoxTableBuilder::Record(std::string_view bytes) {
  std::string rec = " " + std::string(bytes);
  // Pads with blanks or cuts to the full length: with one field of 10, "abc" becomes the mark, abc
  // and 7 blanks, 11 bytes.
  rec.resize(static_cast<size_t>(record_length()), ' ');
  records_.push_back(rec);
  return *this;
}

int FoxTableBuilder::record_length() const {
  // Starts at 1 for the deletion mark.
  int len = 1;
  for (const FoxField& f : fields_) len += f.length;
  return len;
}

Bytes FoxTableBuilder::Build() const {
  // dBase 7 has a header of 68 bytes and descriptors of 48, the name in the first 32.
  const bool dbase7 = version_ == 0x04 || version_ == 0x8C;
  const size_t head = dbase7 ? 68 : 32;
  const size_t desc = dbase7 ? 48 : 32;
  const size_t name_size = dbase7 ? 32 : 11;
  const int back_link = IsVisualFoxPro(version_) ? 263 : 0;
  // The 1 is the terminator. Version 0x30 with two fields gives 32 + 64 + 1 + 263 = 360, stored
  // below as 68 01; the two bytes hold at most 65535.
  const int hlen = static_cast<int>(head + desc * fields_.size()) + 1 + back_link;
  const int rlen = record_length();
  Bytes b(static_cast<size_t>(hlen), 0);
  b[0] = version_;
  b[1] = 124;
  b[2] = 1;
  b[3] = 1;
  const std::string count = LittleEndian(records_.size(), 4);
  std::memcpy(&b[4], count.data(), 4);
  b[8] = static_cast<uint8_t>(hlen & 0xFF);
  b[9] = static_cast<uint8_t>(hlen >> 8);
  b[10] = static_cast<uint8_t>(rlen & 0xFF);
  b[11] = static_cast<uint8_t>(rlen >> 8);
  b[28] = header_flags_;
  // Offsets count from the deletion mark at 0, so fields of 10 and 4 bytes get 1 and 11.
  int pos = 1;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const size_t at = head + desc * i;
    const FoxField& f = fields_[i];
    // A longer name is cut without a closing zero; a shorter one keeps the zeros already there.
    std::memcpy(&b[at], f.name.data(), std::min(f.name.size(), name_size));
    if (dbase7) {
      b[at + 32] = static_cast<uint8_t>(f.type);
      b[at + 33] = f.length;
      b[at + 34] = f.decimals;
    } else {
      b[at + 11] = static_cast<uint8_t>(f.type);
      const std::string displacement = LittleEndian(static_cast<uint64_t>(pos), 4);
      std::memcpy(&b[at + 12], displacement.data(), 4);
      b[at + 16] = f.length;
      b[at + 17] = f.decimals;
      b[at + 18] = f.flags;
    }
    pos += f.length;
  }
  b[head + desc * fields_.size()] = 0x0D;
  for (const std::string& r : records_) b.insert(b.end(), r.begin(), r.end());
  b.push_back(0x1A);
  return b;
}

uint32_t FptBuilder::Add(std::string_view data, uint32_t type, int64_t length) {
  if (bytes_.empty()) {
    // Rounds 512 up to a whole block: size 64 starts at block 8, size 1024 at block 1. The block
    // size must not be 0.
    const size_t first = (512 + block_size_ - 1) / block_size_ * block_size_;
    bytes_.assign(first, 0);
  }
  const auto block = static_cast<uint32_t>(bytes_.size() / block_size_);
  Bytes memo(8, 0);
  PutBe32(memo, 0, type);
  // Only the stored number follows Length; the bytes and padding follow the data, so a test can
  // make the two disagree.
  PutBe32(memo, 4, static_cast<uint32_t>(length < 0 ? data.size() : length));
  memo.insert(memo.end(), data.begin(), data.end());
  // Whole blocks keep the next memo aligned: 60 data bytes plus the 8-byte head fill two blocks of
  // 64.
  memo.resize((memo.size() + block_size_ - 1) / block_size_ * block_size_, 0);
  bytes_.insert(bytes_.end(), memo.begin(), memo.end());
  return block;
}

Bytes FptBuilder::Build() const {
  Bytes b = bytes_;
  if (b.size() < 512) b.resize(512, 0);
  // Next free block, just behind the last memo.
  PutBe32(b, 0, static_cast<uint32_t>(b.size() / block_size_));
  b[6] = static_cast<uint8_t>(block_size_ >> 8);
  b[7] = static_cast<uint8_t>(block_size_ & 0xFF);
  return b;
}

}  // namespace velmora::testing
