// The index files beside a table, read for what their tags say (name, key expression, filter,
// kind), never for their keys: dBase IV production indexes (.mdx), FoxPro and Visual FoxPro
// compound indexes (.cdx) and single-key files (.idx), dBase III (.ndx) and Clipper (.ntx)
// files. And the part of a Visual FoxPro database container (.dbc with its .dct memo file) that
// belongs to one table: its long name, its fields' long names and its primary tag.
//
// Every reader takes the file as a ByteSource and reads only what the file holds: an offset or
// a length that points past its end, a loop in a node chain or a count beyond what the file can
// hold ends the reading of that part with a line in `problems`, and the tags read so far stay.
// Nothing here raises or ends the run.
//
// Layouts (integers little-endian unless said otherwise):
//   .mdx  header: byte 0 version 2, 24 production flag, 25 table size (48), 26 entry size (32),
//         28-29 tags in use; the tag table from byte 544, one entry a tag: 0-3 the tag header's
//         page (512 bytes), 4-14 the tag name. Tag header: 8 key format (0x08 descending,
//         0x40 unique), 23 unique flag, 24-243 key expression, 246 filter flag, 762-981 filter.
//   .cdx  a 1024-byte header (512 bytes, then the expression pool) for the file and for each tag.
//         Header: 0-3 root node, 12-13 key length, 14 options (0x01 unique, 0x04 candidate in
//         Visual FoxPro, 0x08 filter, 0x20 compact, 0x40 compound), 502-503 descending,
//         504-505 filter position, 506-507 filter length, 508-509 key position, 510-511 key
//         length (positions in the pool from byte 512, lengths with the closing NUL). The file's
//         own header leads to the tag directory: a tree of 512-byte nodes whose keys are the tag
//         names and whose record numbers are the offsets of the tag headers. A node: 0-1 kind
//         (bit 1 a leaf), 2-3 key count, 8-11 right sibling; an interior node holds from byte 12
//         key, record number and child offset (both big-endian); a leaf from byte 12 the masks
//         and bit counts, from byte 24 the packed entries (record number, duplicate count,
//         trailing count), the keys' new bytes packed from the node's end backwards.
//   .idx  compact: one tag header as in a .cdx; otherwise 14 options, 16-235 key expression,
//         236-455 filter.
//   .ndx  12-13 key length, 23 unique flag, 24-511 key expression.
//   .ntx  0-1 signature (0x06 in the low byte; bit 0x01 a filter), 22-277 key expression,
//         278 unique, 280 descending, 282-537 filter, 538-549 tag name.
//   .dbc  a Visual FoxPro table of objects (OBJECTID, PARENTID, OBJECTTYPE, OBJECTNAME, PROPERTY
//         in the .dct memo file): a "Table" object with its properties (Path 1, PrimaryKey 20)
//         and its "Field" objects in field order. A property: 4-byte length of the whole entry,
//         2-byte type, 1-byte id, then the value (text up to a NUL).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace velmora {

// The bytes of one file at byte offsets.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // The `count` bytes at `offset` into *out; false (and *out empty) when the file ends before.
  virtual bool Read(uint64_t offset, size_t count, std::string* out) const = 0;
};

// Bytes held in memory (the view must outlive the source).
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, size_t count, std::string* out) const override;

 private:
  std::string_view bytes_;
};

// A file opened for reading through an Env; closed with the source. ok() is false when it
// could not be opened (error() the run-time error number); it then reads as an empty file.
class EnvFileBytes final : public ByteSource {
 public:
  EnvFileBytes(Env* env, std::string_view name);
  ~EnvFileBytes() override;
  EnvFileBytes(const EnvFileBytes&) = delete;
  EnvFileBytes& operator=(const EnvFileBytes&) = delete;

  bool ok() const { return handle_ != 0; }
  int error() const { return error_; }
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, size_t count, std::string* out) const override;

 private:
  Env* env_;
  FileHandle handle_ = 0;
  int error_ = 0;
  uint64_t size_ = 0;
};

enum class IndexFileKind { kMdx, kCdx, kIdx, kNdx, kNtx };

// The kind a file's extension names (".MDX" ... in any case); false for another extension.
bool IndexKindOfName(std::string_view file_name, IndexFileKind* kind);

struct IndexTag {
  std::string name;         // as stored; for a single-key file without a name, the file's base name
  std::string key;          // the key expression as stored, blanks around it dropped
  std::string filter;       // the FOR expression; empty when the tag has none
  bool unique = false;      // dBase and FoxPro "unique": the first record of each key only
  bool descending = false;  // keys in descending order
  bool candidate = false;   // Visual FoxPro candidate: no two records of one key
};

struct IndexFileContents {
  std::vector<IndexTag> tags;
  std::vector<std::string> problems;  // what could not be read, one line each
};

// The tags of an index file of the given kind. `visual_foxpro`: the file belongs to a Visual
// FoxPro table, where a .cdx or .idx tag's option bit 0x04 marks a candidate. `base_name` names
// the tag of a single-key file that stores no name of its own.
IndexFileContents ReadIndexFile(IndexFileKind kind, const ByteSource& file, bool visual_foxpro,
                                std::string_view base_name);

// What a table's own header says about its indexes and its database.
struct TableIndexHeader {
  uint8_t version = 0;
  bool production_index = false;  // header byte 28 bit 0x01: a .mdx or structural .cdx
  std::string database;           // the Visual FoxPro back-link: the .dbc's path, or empty
};

// Reads the table header; false when the file is too short to be a table.
bool ReadTableIndexHeader(const ByteSource& table, TableIndexHeader* header);

struct DatabaseTable {
  std::string long_name;                 // the table's name in the container
  std::vector<std::string> field_names;  // the long names of its fields, in field order
  std::string primary_tag;               // the tag of its primary key; empty when none
};

struct DatabaseContents {
  bool found = false;  // the container has a table object for the table file
  DatabaseTable table;
  std::vector<std::string> problems;
};

// The table whose Path property names `table_file` (compared by its file name, without regard
// to ASCII case), from a database container and its memo file (`memo` may be null: then no
// properties, and the table is found by its long name equal to the file's base name).
DatabaseContents ReadDatabaseTable(const ByteSource& dbc, const ByteSource* memo,
                                   std::string_view table_file);

}  // namespace velmora
