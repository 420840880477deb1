/*
 * Reads the tags (name, key expression, filter, order, uniqueness) of five kinds of index file,
 * and a table's long names from a Visual FoxPro database container. IndexKindOfName picks the kind
 * by extension and ReadIndexFile hands the bytes to the reader for it. Damage is not thrown: a
 * reader adds a sentence to `problems` and keeps the tags it already has. Compound files and
 * compact .idx files share ReadCdxTagHeader. For the container, ReadTableIndexHeader first gives
 * its name from the table's header, and ReadDatabaseTable then searches the opened container.
 */
#include "engine/index_files.h"

#include <algorithm>
#include <set>

#include "engine/byte_order.h"
#include "engine/foxpro_format.h"

namespace velmora {

bool MemoryBytes::Read(uint64_t offset, size_t count, std::string* out) const {
  out->clear();
  // Subtracting after the first test keeps the sum of offset and count from wrapping round for
  // huge values taken from a file.
  if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
  out->assign(bytes_.substr(static_cast<size_t>(offset), count));
  return true;
}

// Handle 0 stands for "not open" here, in Read and in the destructor. The size is taken once, so
// later reads are bounded by the length the file had at opening.
EnvFileBytes::EnvFileBytes(Env* env, std::string_view name) : env_(env) {
  FileHandle handle = 0;
  error_ = env_->OpenFile(name, omRead | omDenyNone, &handle);
  if (error_ != 0) return;
  handle_ = handle;
  // Without a size no read could be bounded, so the file is closed again and the object ends up as
  // after a failed open, with the error kept.
  if (const int rc = env_->FileSize(handle_, &size_); rc != 0) {
    error_ = rc;
    env_->CloseFile(handle_);
    handle_ = 0;
    size_ = 0;
  }
}

EnvFileBytes::~EnvFileBytes() {
  if (handle_ != 0) env_->CloseFile(handle_);
}

// All or nothing: a range past the end, a failed read or a short one returns false with `out`
// empty, so callers need not look at a partial result.
bool EnvFileBytes::Read(uint64_t offset, size_t count, std::string* out) const {
  out->clear();
  if (handle_ == 0 || offset > size_ || count > size_ - offset) return false;
  out->resize(count);
  uint32_t got = 0;
  if (env_->ReadAt(handle_, offset, out->data(), static_cast<uint32_t>(count), &got) != 0 ||
      got != count) {
    out->clear();
    return false;
  }
  return true;
}

// Leaves `kind` alone when it returns false. The extension is what follows the last dot of the
// whole string, so "DATA.V1/CUST" gives "V1/CUST", which matches no kind.
bool IndexKindOfName(std::string_view file_name, IndexFileKind* kind) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(file_name.substr(dot + 1));
  // Only a to z are raised, so the result does not depend on the locale.
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  static const std::pair<const char*, IndexFileKind> kKinds[] = {
      {"MDX", IndexFileKind::kMdx}, {"CDX", IndexFileKind::kCdx}, {"IDX", IndexFileKind::kIdx},
      {"NDX", IndexFileKind::kNdx}, {"NTX", IndexFileKind::kNtx},
  };
  for (const auto& [name, k] : kKinds) {
    if (ext == name) {
      *kind = k;
      return true;
    }
  }
  return false;
}

namespace {

constexpr size_t kPage = 512;

const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// The text at `offset` of `block` up to `count` bytes, ended by the first NUL, blanks around it
// dropped.
std::string TextAt(const std::string& block, size_t offset, size_t count) {
  // Callers pass positions straight from the file; one behind the block gives an empty text
  // instead of an exception from substr.
  if (offset >= block.size()) return {};
  std::string_view s(block);
  s = s.substr(offset, std::min(count, block.size() - offset));
  s = s.substr(0, s.find('\0'));
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

// Reads up to `count` bytes at `offset`: all of them, or what the file holds from there when it is
// shorter and at least `needed` bytes are there. False when fewer than `needed`.
bool ReadUpTo(const ByteSource& file, uint64_t offset, size_t count, size_t needed,
              std::string* out) {
  if (offset > file.Size()) return false;
  // Taken after the test above, since the unsigned difference would wrap for an offset past the
  // end.
  const uint64_t left = file.Size() - offset;
  if (left < needed) return false;
  return file.Read(offset, static_cast<size_t>(std::min<uint64_t>(count, left)), out);
}

std::string PastEnd(std::string_view what, uint64_t offset, const ByteSource& file) {
  return std::string(what) + " at byte " + std::to_string(offset) + " lies past the end (" +
         std::to_string(file.Size()) + " bytes)";
}

// ---- .mdx -------------------------------------------------------------------------------

constexpr size_t kMdxTagTable = 544;
constexpr size_t kMdxEntry = 32;
constexpr size_t kMdxMaxTags = 48;

// The tag table starts at byte 544, and each entry leads to a tag header elsewhere in the file. An
// unreadable or empty entry ends the walk, while a bad tag header costs only that tag.
void ReadMdx(const ByteSource& file, IndexFileContents* out) {
  std::string head;
  if (!file.Read(0, kMdxTagTable, &head)) {
    out->problems.push_back("the header is cut short (" + std::to_string(file.Size()) + " bytes)");
    return;
  }
  const uint8_t* h = Bytes(head);
  if (h[0] != 2) {
    out->problems.push_back("no production index header (version byte " + std::to_string(h[0]) +
                            ")");
    return;
  }
  size_t count = GetLe16(h + 28);
  // The count is cut, not refused, so the tags of a file with a damaged count can still be read.
  if (count > kMdxMaxTags) {
    out->problems.push_back("tag count " + std::to_string(count) + " is more than the " +
                            std::to_string(kMdxMaxTags) + " a file holds; the first " +
                            std::to_string(kMdxMaxTags) + " are read");
    count = kMdxMaxTags;
  }
  // An entry size below the 21 bytes read for each entry cannot be right and is replaced by 32.
  const size_t entry_size = h[26] >= 21 ? h[26] : kMdxEntry;
  for (size_t i = 0; i < count; ++i) {
    // With entries of 32 bytes the second one (i = 1) starts at 544 + 32 = 576.
    const uint64_t at = kMdxTagTable + i * entry_size;
    std::string entry;
    if (!file.Read(at, 21, &entry)) {
      out->problems.push_back(PastEnd("tag entry " + std::to_string(i + 1), at, file));
      break;
    }
    IndexTag tag;
    tag.name = TextAt(entry, 4, 11);
    // The entry's first 4 bytes are a page number: page 4 is byte 2048. Widening before the
    // multiplication keeps a large page number from wrapping to a wrong but valid position.
    const uint64_t header_at = uint64_t{GetLe32(Bytes(entry))} * kPage;
    // The file's own header fills page 0: an entry pointing there is no tag.
    if (header_at == 0 || tag.name.empty()) {
      out->problems.push_back("tag entry " + std::to_string(i + 1) + " is empty");
      break;
    }
    std::string th;
    // 244 bytes reach just to the end of the key expression (24 + 220). The filter lies further on
    // and may be missing in a file that ends early.
    if (!ReadUpTo(file, header_at, 1024, 244, &th)) {
      out->problems.push_back(PastEnd("the header of tag " + tag.name, header_at, file));
      continue;
    }
    const uint8_t* t = Bytes(th);
    tag.key = TextAt(th, 24, 220);
    tag.descending = (t[8] & 0x08) != 0;
    tag.unique = (t[8] & 0x40) != 0 || t[23] != 0;
    // Byte 246 tells whether there is a filter. In a header cut before byte 762, TextAt returns an
    // empty text, so the tag simply has none.
    if (th.size() > 246 && th[246] != 0) tag.filter = TextAt(th, 762, 220);
    if (tag.key.empty()) {
      out->problems.push_back("tag " + tag.name + " has no key expression");
      continue;
    }
    out->tags.push_back(std::move(tag));
  }
}

// ---- .cdx and compact .idx -------------------------------------------------------------------

enum CdxOption : uint8_t {
  coUnique = 0x01,
  coCandidate = 0x04,
  coFilter = 0x08,
  coCompact = 0x20,
  coCompound = 0x40,
};

// One tag header of 512 bytes and its expression pool.
bool ReadCdxTagHeader(const ByteSource& file, uint64_t at, bool visual_foxpro, IndexTag* tag,
                      std::string* problem) {
  // At least one byte behind the 512-byte header is required, because the expressions start there.
  std::string th;
  if (!ReadUpTo(file, at, 2 * kPage, kPage + 1, &th)) {
    *problem = PastEnd("the header of tag " + tag->name, at, file);
    return false;
  }
  const uint8_t* t = Bytes(th);
  const uint8_t options = t[14];
  tag->unique = (options & coUnique) != 0;
  // The candidate bit counts only for Visual FoxPro; for other tables it is ignored.
  tag->candidate = visual_foxpro && (options & coCandidate) != 0;
  tag->descending = GetLe16(t + 502) != 0;
  const size_t filter_at = GetLe16(t + 504), filter_len = GetLe16(t + 506);
  const size_t key_at = GetLe16(t + 508), key_len = GetLe16(t + 510);
  // Positions count from the start of the pool at byte 512. With key position 0, key length 5 and
  // filter position 5, the key is read from bytes 512 to 516 and the filter from 517 on.
  if (key_len > 0) {
    tag->key = TextAt(th, kPage + key_at, key_len);
    if (filter_len > 0) tag->filter = TextAt(th, kPage + filter_at, filter_len);
  } else {
    // Older writers leave the positions out: the key, then the filter, each ended by a NUL.
    tag->key = TextAt(th, kPage, kPage);
    if (options & coFilter) {
      // The filter starts behind the key's NUL; without that NUL there is no telling where the key
      // ends, so no filter is taken.
      const size_t end = th.find('\0', kPage);
      if (end != std::string::npos) tag->filter = TextAt(th, end + 1, kPage);
    }
  }
  if (tag->key.empty()) {
    *problem = "tag " + tag->name + " has no key expression";
    return false;
  }
  return true;
}

struct DirectoryEntry {
  std::string name;
  uint32_t header_at = 0;
};

// The entries of one leaf node of the tag directory, whose keys are `key_length` bytes.
bool ReadCdxLeaf(const uint8_t* n, size_t key_length, std::vector<DirectoryEntry>* entries,
                 std::string* problem) {
  // Entries of fixed size grow upwards from byte 24, while the key bytes they describe are packed
  // downwards from the node's end. Each entry packs three numbers, lowest bits first: the record
  // number, the count of leading bytes shared with the previous key, and the count of trailing
  // blanks.
  const size_t count = GetLe16(n + 2);
  const uint32_t rec_mask = GetLe32(n + 14);
  const uint8_t dup_mask = n[18], trail_mask = n[19];
  const uint8_t rec_bits = n[20], dup_bits = n[21];
  const size_t entry_bytes = n[23];
  // An entry must fit the 64-bit value it is read into, and the shifts below must stay under 64.
  // The last test keeps the entry array inside the 488 bytes behind the node's head.
  if (entry_bytes == 0 || entry_bytes > 8 || rec_bits + dup_bits >= 64 ||
      count * entry_bytes > kPage - 24) {
    *problem = "a directory leaf has a bad entry layout";
    return false;
  }
  size_t pos = kPage;
  const size_t floor = 24 + count * entry_bytes;
  // Lives across the loop, because each key takes its shared leading bytes from the one before.
  std::string key(key_length, ' ');
  for (size_t i = 0; i < count; ++i) {
    const uint64_t v = GetLe(n + 24 + i * entry_bytes, entry_bytes);
    // With 3-byte entries, 16 record bits, 4-bit counts and matching masks, 0x440600 gives rec
    // 1536, dup 4 and trail 4. For keys of 10 bytes 2 are fresh: after "CUSTNAME", the bytes "ID"
    // make "CUSTID".
    const uint32_t rec = static_cast<uint32_t>(v) & rec_mask;
    const size_t dup = (v >> rec_bits) & dup_mask;
    const size_t trail = (v >> (rec_bits + dup_bits)) & trail_mask;
    // The sum is tested first so that the subtraction cannot wrap. The second test keeps the key
    // bytes from running down into the entry array.
    if (dup + trail > key_length || pos - floor < key_length - dup - trail) {
      *problem = "a directory leaf's keys run past their node";
      return false;
    }
    const size_t fresh = key_length - dup - trail;
    pos -= fresh;
    key.replace(dup, fresh, reinterpret_cast<const char*>(n + pos), fresh);
    // Blanks out what the previous, longer key left behind.
    std::fill(key.begin() + static_cast<std::ptrdiff_t>(dup + fresh), key.end(), ' ');
    entries->push_back({TextAt(key, 0, key_length), rec});
  }
  return true;
}

// The directory is itself an index whose keys are tag names and whose record numbers are the byte
// positions of the tag headers. Its root position is in the first 4 bytes of the file. When damage
// stops the walk, the tags found up to then are still read.
void ReadCdx(const ByteSource& file, bool visual_foxpro, IndexFileContents* out) {
  std::string head;
  if (!file.Read(0, kPage, &head)) {
    out->problems.push_back("the header is cut short (" + std::to_string(file.Size()) + " bytes)");
    return;
  }
  const uint8_t* h = Bytes(head);
  const size_t key_length = GetLe16(h + 12);
  if ((h[14] & coCompound) == 0 || key_length == 0 || key_length > 240) {
    out->problems.push_back("no compound index header");
    return;
  }
  // Every node of the directory tree once, leaves in the order met; at most as many as fit.
  std::vector<DirectoryEntry> entries;
  std::vector<uint32_t> pending{GetLe32(h)};
  std::set<uint32_t> seen;
  const uint64_t max_nodes = file.Size() / kPage;
  while (!pending.empty()) {
    const uint32_t at = pending.front();
    pending.erase(pending.begin());
    // A node met twice means the links form a loop, which would otherwise keep the walk going for
    // ever.
    if (!seen.insert(at).second) {
      out->problems.push_back("the tag directory returns to its node at byte " +
                              std::to_string(at));
      break;
    }
    // Damaged links can name overlapping positions, all different and so unseen. The node count
    // that the file size allows ends such a walk early.
    if (seen.size() > max_nodes) {
      out->problems.push_back("the tag directory has more nodes than the file holds");
      break;
    }
    std::string node;
    if (!file.Read(at, kPage, &node)) {
      out->problems.push_back(PastEnd("a tag directory node", at, file));
      continue;
    }
    const uint8_t* n = Bytes(node);
    std::string problem;
    if (n[0] & 0x02) {
      // Names decoded before the fault stay in `entries`.
      if (!ReadCdxLeaf(n, key_length, &entries, &problem)) out->problems.push_back(problem);
      // This matters when the root is itself a leaf. Following the link while nodes are pending
      // would queue a sibling twice, and the loop test above would then end the walk.
      const uint32_t right = GetLe32(n + 8);
      // A leaf's right sibling is the next leaf, unless an interior node already named it.
      if (right != 0xFFFFFFFF && pending.empty()) pending.push_back(right);
      continue;
    }
    const size_t count = GetLe16(n + 2);
    // An interior entry is the key and 8 more bytes, the last 4 of them the child's position,
    // big-endian unlike the count. With keys of 10 bytes the step is 18, and the second child's
    // position is at 12 + 18 + 10 + 4 = 44.
    const size_t step = key_length + 8;
    if (12 + count * step > kPage) {
      out->problems.push_back("a tag directory node holds more keys than fit");
      continue;
    }
    std::vector<uint32_t> children;
    for (size_t i = 0; i < count; ++i)
      children.push_back(GetBe32(n + 12 + i * step + key_length + 4));
    // Children go to the front in their own order, so the tree is walked depth first from left to
    // right and the tags come out in key order.
    pending.insert(pending.begin(), children.begin(), children.end());
  }
  for (const DirectoryEntry& e : entries) {
    IndexTag tag;
    tag.name = e.name;
    std::string problem;
    if (ReadCdxTagHeader(file, e.header_at, visual_foxpro, &tag, &problem)) {
      out->tags.push_back(std::move(tag));
    } else {
      out->problems.push_back(problem);
    }
  }
}

// ---- .idx ----------------------------------------------------------------------------------

void ReadIdx(const ByteSource& file, bool visual_foxpro, std::string_view base_name,
             IndexFileContents* out) {
  // The file holds one index and the tag is named after the file. Sixteen bytes suffice to reach
  // the options at byte 14, which decide between the two layouts.
  std::string head;
  if (!ReadUpTo(file, 0, kPage, 16, &head)) {
    out->problems.push_back("the header is cut short (" + std::to_string(file.Size()) + " bytes)");
    return;
  }
  IndexTag tag;
  tag.name = std::string(base_name);
  std::string problem;
  const uint8_t options = static_cast<uint8_t>(head[14]);
  // A compact file starts with the same header as a tag in a compound file, so that reader is used
  // at byte 0.
  if (options & coCompact) {
    if (!ReadCdxTagHeader(file, 0, visual_foxpro, &tag, &problem)) {
      out->problems.push_back(problem);
      return;
    }
  } else {
    // The plain layout has fixed places: key in bytes 16 to 235, filter in 236 to 455.
    tag.key = TextAt(head, 16, 220);
    tag.unique = (options & coUnique) != 0;
    if (options & coFilter) tag.filter = TextAt(head, 236, 220);
    if (tag.key.empty()) {
      out->problems.push_back("no key expression");
      return;
    }
  }
  out->tags.push_back(std::move(tag));
}

// ---- .ndx and .ntx ---------------------------------------------------------------------------

void ReadNdx(const ByteSource& file, std::string_view base_name, IndexFileContents* out) {
  std::string head;
  // 25 bytes take in the unique flag at 23 and the first byte of the key expression at 24.
  if (!ReadUpTo(file, 0, kPage, 25, &head)) {
    out->problems.push_back("the header is cut short (" + std::to_string(file.Size()) + " bytes)");
    return;
  }
  IndexTag tag;
  tag.name = std::string(base_name);
  tag.key = TextAt(head, 24, kPage - 24);
  tag.unique = head[23] != 0;
  const size_t key_length = GetLe16(Bytes(head) + 12);
  // No signature is tested in this format, so an empty expression or a key length outside 1 to 100
  // is what turns a foreign file away.
  if (tag.key.empty() || key_length == 0 || key_length > 100) {
    out->problems.push_back("no key expression");
    return;
  }
  out->tags.push_back(std::move(tag));
}

void ReadNtx(const ByteSource& file, std::string_view base_name, IndexFileContents* out) {
  std::string head;
  if (!ReadUpTo(file, 0, 1024, 23, &head)) {
    out->problems.push_back("the header is cut short (" + std::to_string(file.Size()) + " bytes)");
    return;
  }
  const uint8_t* h = Bytes(head);
  // Both bits must be set; bit 0x01 is left out of the test because it only announces a filter.
  if ((h[0] & 0x06) != 0x06) {
    out->problems.push_back("no index header (signature " + std::to_string(GetLe16(h)) + ")");
    return;
  }
  IndexTag tag;
  // The stored name takes bytes 538 to 549. A shorter header or a blank name falls back to the
  // file's base name.
  tag.name = head.size() >= 550 ? TextAt(head, 538, 12) : std::string();
  if (tag.name.empty()) tag.name = std::string(base_name);
  tag.key = TextAt(head, 22, 256);
  if (head.size() > 280) {
    tag.unique = h[278] != 0;
    tag.descending = h[280] != 0;
  }
  if (h[0] & 0x01) tag.filter = TextAt(head, 282, 256);
  if (tag.key.empty()) {
    out->problems.push_back("no key expression");
    return;
  }
  out->tags.push_back(std::move(tag));
}

}  // namespace

// Tags and problems may both be filled, so a caller should look at both. `base_name` names the tag
// in the single-index formats; .mdx and .cdx files carry their own tag names.
IndexFileContents ReadIndexFile(IndexFileKind kind, const ByteSource& file, bool visual_foxpro,
                                std::string_view base_name) {
  IndexFileContents out;
  switch (kind) {
    case IndexFileKind::kMdx:
      ReadMdx(file, &out);
      break;
    case IndexFileKind::kCdx:
      ReadCdx(file, visual_foxpro, &out);
      break;
    case IndexFileKind::kIdx:
      ReadIdx(file, visual_foxpro, base_name, &out);
      break;
    case IndexFileKind::kNdx:
      ReadNdx(file, base_name, &out);
      break;
    case IndexFileKind::kNtx:
      ReadNtx(file, base_name, &out);
      break;
  }
  return out;
}

// ---- tables and database containers ------------------------------------------------------

bool ReadTableIndexHeader(const ByteSource& table, TableIndexHeader* header) {
  std::string head;
  // This is the only failure. A back-link that cannot be found leaves `database` empty and the
  // result true.
  if (!table.Read(0, 32, &head)) return false;
  const uint8_t* h = Bytes(head);
  header->version = h[0];
  header->production_index = (h[kHeaderFlagsByte] & 0x01) != 0;
  header->database.clear();
  if (!IsVisualFoxProVersion(h[0])) return true;
  // The back-link: the 263 bytes behind the descriptors' terminator.
  const size_t header_length = GetLe16(h + 8);
  std::string all;
  if (!ReadUpTo(table, 0, header_length, 32, &all)) return true;
  // The terminator stands where another 32-byte descriptor would begin. With 3 fields it is at
  // byte 128 and the back-link takes bytes 129 to 391.
  for (size_t at = 32; at < all.size(); at += 32) {
    if (all[at] == '\r') {
      header->database = TextAt(all, at + 1, 263);
      break;
    }
  }
  return true;
}

namespace {

struct RawField {
  std::string name;
  char type = 0;
  // Counted from the start of the record, whose byte 0 is the deletion mark.
  size_t offset = 0;
  size_t length = 0;
};

// The text of memo block `block` of a FoxPro memo file; empty when it cannot be read.
std::string FptMemo(const ByteSource& memo, uint32_t block) {
  std::string head;
  // Block 0 is the pointer of a record without a memo.
  if (block == 0 || !memo.Read(0, 8, &head)) return {};
  const size_t block_size = GetBe16(Bytes(head) + 6);
  if (block_size == 0) return {};
  // Block 9 with a block size of 64 is at byte 576.
  const uint64_t at = uint64_t{block} * block_size;
  std::string bh;
  if (!memo.Read(at, 8, &bh)) return {};
  const uint32_t length = GetBe32(Bytes(bh) + 4);
  std::string text;
  // The length comes from the file, so one larger than the whole file is refused before it is used
  // as a read size.
  if (length > memo.Size() || !memo.Read(at + 8, length, &text)) return {};
  return text;
}

// The text of property `id` in a property memo, or empty.
std::string PropertyText(const std::string& props, uint8_t id) {
  size_t at = 0;
  // An entry is its own total length (4 bytes), 2 bytes skipped here, the id, then the value:
  // length 16 leaves 9 bytes of value.
  while (at + 7 <= props.size()) {
    const uint32_t length = GetLe32(Bytes(props) + at);
    // A length below 7 would not cover the entry's own head, and 0 would leave `at` standing still
    // for ever.
    if (length < 7 || length > props.size() - at) break;
    if (static_cast<uint8_t>(props[at + 6]) == id) return TextAt(props, at + 7, length - 7);
    at += length;
  }
  return {};
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // Given both ends, std::equal also returns false for names of different length.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return up(x) == up(y);
  });
}

std::string_view FileNamePart(std::string_view path) {
  // The colon covers a drive without a slash: "C:CUST.DBF" gives "CUST.DBF".
  const size_t slash = path.find_last_of("/\\:");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

constexpr uint8_t kPropertyPath = 1;
constexpr uint8_t kPropertyPrimaryKey = 20;

}  // namespace

// Makes one pass over the container's records. The first matching "Table" object gives the id, and
// later "Field" objects owned by that id add their names in record order, so the table's record
// has to come before those of its fields. Without `memo` no paths can be read and tables are
// matched by object name alone.
DatabaseContents ReadDatabaseTable(const ByteSource& dbc, const ByteSource* memo,
                                   std::string_view table_file) {
  DatabaseContents out;
  std::string head;
  if (!dbc.Read(0, 32, &head)) {
    out.problems.push_back("the container's header is cut short");
    return out;
  }
  const uint8_t* h = Bytes(head);
  const uint32_t records = GetLe32(h + 4);
  const size_t header_length = GetLe16(h + 8), record_length = GetLe16(h + 10);
  std::string descriptors;
  // 33 bytes are the fixed header and the descriptors' terminator, the least a header can hold.
  if (header_length < 33 || !dbc.Read(0, header_length, &descriptors) || record_length == 0) {
    out.problems.push_back("the container's header is cut short");
    return out;
  }
  std::vector<RawField> fields;
  size_t next_offset = 1;
  for (size_t at = 32; at + 32 <= descriptors.size() && descriptors[at] != '\r'; at += 32) {
    RawField f;
    f.name = TextAt(descriptors, at, 11);
    f.type = descriptors[at + 11];
    f.length = static_cast<uint8_t>(descriptors[at + 16]);
    f.offset = next_offset;
    next_offset += f.length;
    fields.push_back(std::move(f));
  }
  auto field = [&fields](std::string_view name) -> const RawField* {
    for (const RawField& f : fields) {
      if (SameNameIgnoringCase(f.name, name)) return &f;
    }
    return nullptr;
  };
  const RawField* id = field("OBJECTID");
  const RawField* parent = field("PARENTID");
  const RawField* type = field("OBJECTTYPE");
  const RawField* name = field("OBJECTNAME");
  const RawField* property = field("PROPERTY");
  // The sum of the field lengths is checked against the record length once, so the loop can read
  // the ids at their offsets without testing again. PROPERTY may be missing.
  if (!id || !parent || !type || !name || next_offset > record_length || id->length != 4 ||
      parent->length != 4) {
    out.problems.push_back("the container lacks its object fields");
    return out;
  }
  // Whole records that the file really holds; the inner minimum keeps the difference from wrapping
  // when the header length exceeds the file size.
  const uint64_t fit = (dbc.Size() - std::min<uint64_t>(dbc.Size(), header_length)) / record_length;
  if (records > fit) out.problems.push_back("the container's records are cut short");
  const std::string_view wanted = FileNamePart(table_file);
  const std::string_view wanted_base = wanted.substr(0, wanted.rfind('.'));
  int64_t table_id = -1;
  for (uint64_t r = 0; r < std::min<uint64_t>(records, fit); ++r) {
    std::string rec;
    if (!dbc.Read(header_length + r * record_length, record_length, &rec)) break;
    // Objects marked as deleted are passed over.
    if (rec[0] == '*') continue;
    const int32_t object = static_cast<int32_t>(GetLe32(Bytes(rec) + id->offset));
    const int32_t owner = static_cast<int32_t>(GetLe32(Bytes(rec) + parent->offset));
    const std::string kind = TextAt(rec, type->offset, type->length);
    if (table_id < 0 && SameNameIgnoringCase(kind, "Table")) {
      const std::string long_name = TextAt(rec, name->offset, name->length);
      std::string props;
      if (memo && property && property->length == 4) {
        props = FptMemo(*memo, GetLe32(Bytes(rec) + property->offset));
      }
      const std::string path = PropertyText(props, kPropertyPath);
      // A stored path is compared by file name with extension, otherwise the object name without
      // it. For "data/cust.dbf" these are "cust.dbf" and "cust".
      const bool match = path.empty() ? SameNameIgnoringCase(long_name, wanted_base)
                                      : SameNameIgnoringCase(FileNamePart(path), wanted);
      if (!match) continue;
      table_id = object;
      out.found = true;
      out.table.long_name = long_name;
      out.table.primary_tag = PropertyText(props, kPropertyPrimaryKey);
    } else if (table_id >= 0 && owner == table_id && SameNameIgnoringCase(kind, "Field")) {
      out.table.field_names.push_back(TextAt(rec, name->offset, name->length));
    }
  }
  return out;
}

}  // namespace velmora
