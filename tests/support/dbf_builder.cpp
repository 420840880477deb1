/*
 * Builds dBase tables and memo files as byte vectors and moves such vectors to and from disk.
 * Fields have to be added before records, because a record given as values is cut and padded at
 * once against the fields known by then, and Build takes the header lengths from the same list. A
 * memo builder instead lays each memo into its block buffer as it is added and keeps the header
 * current, so its Build is little more than a copy. Temporary directories give tests a place for
 * the files.
 */
#include "tests/support/dbf_builder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmora::testing {

namespace {

// Low byte first: 0x0121 is stored as 21 01. The two bytes must already exist in b.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

std::string Fit(const std::string& value, const FieldSpec& f) {
  // Cutting first keeps the pad length from going below zero. For length 3, the value 7 becomes
  // two blanks and 7 in an N field, 7 and two blanks in a C field.
  std::string v = value.substr(0, f.length);
  bool right = f.type == 'N' || f.type == 'F' || f.type == 'M';
  std::string pad(f.length - v.size(), ' ');
  return right ? pad + v : v + pad;
}

}  // namespace

DbfBuilder& DbfBuilder::Field(std::string name, char type, uint8_t length, uint8_t decimals) {
  fields_.push_back({std::move(name), type, length, decimals});
  return *this;
}

int DbfBuilder::record_length() const {
  // The deletion mark in front of the fields takes one byte.
  int len = 1;
  for (const auto& f : fields_) len += f.length;
  return len;
}

DbfBuilder& DbfBuilder::Record(const std::vector<std::string>& values, bool deleted) {
  std::string rec(1, deleted ? '*' : ' ');
  for (size_t i = 0; i < fields_.size(); ++i)
    rec += Fit(i < values.size() ? values[i] : std::string(), fields_[i]);
  records_.push_back(rec);
  return *this;
}

DbfBuilder& DbfBuilder::RawRecord(std::string_view bytes) {
  records_.emplace_back(bytes);
  return *this;
}

Bytes DbfBuilder::Build() const {
  int hlen = header_length();
  int rlen = record_length();
  Bytes b(hlen, 0);
  b[0] = version_;
  b[1] = 124;  // 2024-01-01
  b[2] = 1;
  b[3] = 1;
  Put32(b, 4, static_cast<uint32_t>(records_.size()));
  Put16(b, 8, hlen);
  Put16(b, 10, rlen);
  for (size_t i = 0; i < fields_.size(); ++i) {
    size_t at = 32 + 32 * i;
    const auto& f = fields_[i];
    std::memcpy(&b[at], f.name.data(), std::min<size_t>(f.name.size(), 11));
    b[at + 11] = static_cast<uint8_t>(f.type);
    b[at + 16] = f.length;
    b[at + 17] = f.decimals;
  }
  b[hlen - 1] = 0x0D;
  for (const auto& r : records_) b.insert(b.end(), r.begin(), r.end());
  b.push_back(0x1A);
  return b;
}

int DbtBuilder::Add(std::string_view text) {
  // The header counts as block 0, so the first memo gets number 1.
  int block = static_cast<int>(blocks_.size() / block_size_);
  Bytes memo;
  if (version_ == 0x8B) {
    memo = {0xFF, 0xFF, 0x08, 0x00, 0, 0, 0, 0};
    // The stored length includes the 8 header bytes: 5 characters give 13.
    Put32(memo, 4, static_cast<uint32_t>(text.size() + 8));
    memo.insert(memo.end(), text.begin(), text.end());
  } else {
    memo.assign(text.begin(), text.end());
    memo.push_back(0x1A);
    memo.push_back(0x1A);
  }
  // Rounds up to whole blocks: with 512-byte blocks, 512 characters and two end marks make 514
  // bytes, (514 + 511) / 512 is 2, so the memo takes 1024.
  memo.resize((memo.size() + block_size_ - 1) / block_size_ * block_size_, 0);
  blocks_.insert(blocks_.end(), memo.begin(), memo.end());
  // The header starts with the number of the next free block, which each add moves on.
  Put32(blocks_, 0, static_cast<uint32_t>(blocks_.size() / block_size_));
  return block;
}

int DbtBuilder::AddRawBlocks(std::string_view bytes) {
  int block = static_cast<int>(blocks_.size() / block_size_);
  Bytes memo(bytes.begin(), bytes.end());
  memo.resize((memo.size() + block_size_ - 1) / block_size_ * block_size_, 0);
  blocks_.insert(blocks_.end(), memo.begin(), memo.end());
  Put32(blocks_, 0, static_cast<uint32_t>(blocks_.size() / block_size_));
  return block;
}

Bytes DbtBuilder::Build() const {
  Bytes b = blocks_;
  if (version_ == 0x8B) {
    // The block size, little-endian at 20-21.
    b[20] = static_cast<uint8_t>(block_size_);
    b[21] = static_cast<uint8_t>(block_size_ >> 8);
  }
  return b;
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadFileText(const std::string& path) {
  Bytes b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, so tmpl holds the final path afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back write permission that tests took away, so that removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  // The iterator visits what is in the directory, not the directory itself.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace velmora::testing
