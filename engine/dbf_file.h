// TDbfFile: the file layer of a table object. It reads the table file's 32-byte header and field
// descriptors when the table is opened, opens the file again for use, counts records from the
// file length, reads one record into the record buffer, and declares the record writing, header
// and lock operations. Only the complete TDbfTable (dbf_table.h) is ever created.
//
// Table file layout (little-endian):
//   header bytes 0     version byte: 0x03, 0x83 (memo 0x83), 0x8B (memo 0x8B), 0xF5, 0x30,
//                      0x31, 0x32 (FoxPro memo; foxpro_format.h), 0x04, 0x8C (dBase 7, memo
//                      0x8B; a header of 68 bytes and descriptors of 48: dbase7_format.h)
//                1-3   date of the last update (year - 1900, month, day)
//                4-7   record count (records are counted from the file length; past this count
//                      a record that begins with 0x1A is the end of the table)
//                8-9   header length, unsigned
//                10-11 record length, deletion mark included, unsigned
//   descriptors  from byte 32, 32 bytes each, up to the terminator 0x0D and at most
//                (header length - 33) div 32 of them; bytes behind the terminator are no fields
//                descriptor bytes 0-10 name (NUL-padded), 11 type letter, 16 length,
//                17 decimal count, 18 FoxPro field flags
//   records      record n at header length + (n - 1) * record length; byte 0 "*" = deleted
//
// A file that cannot be a table (unknown version byte, fewer than 32 header bytes, a header
// length that leaves no room for the terminator (below 33; dBase 7: 69) or reaches beyond the
// file, a record length below 1, a field type byte that no dialect uses) is refused with
// Error(1001, 1204), its reason given to the error procedure (ReportingReason). A header that
// ends where the file does is a table without records.
// With a record length of 1 a last byte 0x1A is the end-of-file mark, not a record. A record past
// the header's record count that begins with 0x1A is the end of the table: the bytes from there
// on are no records (a writer's end mark with bytes behind it).
// A character field longer than 255 bytes stores its length as length + 256 x decimals (Clipper,
// Harbour, Visual FoxPro): every C field with decimals is read so when that reading, and not the
// short one, makes 1 + the sum of the field lengths equal to the record length.
// The record buffer is always record length + 1 bytes, the last one 0x1A; no field access reads
// outside it. All byte offsets are 64-bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/block_file.h"
#include "engine/field_desc.h"
#include "engine/foxpro_format.h"

namespace velmora {

enum TableStateCode : uint8_t {
  tsMissing = 0,  // the file was not found
  tsClosed = 1,   // header and descriptors known, file closed
  tsOpen = 2,     // open for use
  tsChanged = 3,  // open, records written: the header is rewritten when closed
};

// Position codes, passed to ReadRecord and Go in place of a record number.
enum PositionCode : int32_t {
  goNext = -1,
  goPrior = -2,
  goFirst = -3,
  goLast = -4,
};

// Engine error numbers of the table operations, passed to Error as `op`.
enum TableOp : int32_t {
  toWriteHeader = 1201,
  toWriteRecord = 1202,
  toOpen = 1204,
  toAppend = 1206,
  toReadRecord = 1207,
  toFieldRequest = 1299,
  toLoadMemo = 2102,
};

class TDbfFile : public TBlockFile {
 public:
  // Record and header operations of a table file; the layers above replace some of them.
  virtual void Go(int32_t n) = 0;
  virtual void WriteHeader();
  // The region behind the current end of the file; not obtained when the file grew between
  // reading its length and getting the region (another process appended meanwhile).
  virtual bool LockAppend();
  virtual bool LockTable();
  virtual void ReleaseLock();
  virtual bool LockRecord();
  virtual void Activate();
  virtual int32_t CountRecords();

  // Writing records, in the engine's write library (dbf_write.cpp), which the programs do not
  // link.
  void AppendRecord();
  void WriteRecord(int32_t n);
  void WriteCurrent();

  void Close() override;
  void Commit() override;

  // Reads record `n`, or the record a position code names, into RecBuf; no visibility test.
  void ReadRecord(int32_t n);
  // Rewrites the header if the table was changed, closes the file; nothing when tsClosed.
  void CloseFile();

  uint8_t Header[32] = {};
  uint8_t State = tsMissing;
  int32_t NumRecs = 0;
  int32_t HeaderLen = 0;
  int32_t RecLen = 0;
  int32_t NumFields = 0;
  int32_t FieldNameMax = 10;       // the most characters of a stored field name GetFieldName gives
  std::string LanguageDriverName;  // dBase 7's, as stored ("DBWINUS0"); empty for the others
  bool Deleted = false;
  std::vector<TFieldDesc> Fields;  // descriptor I is Fields[I - 1]
  int32_t CurRec = 0;
  std::vector<uint8_t> RecBuf;  // RecLen + 1 bytes, the last one 0x1A
  bool Eof = false;
  bool Bof = false;
  uint8_t Version = 0;
  bool HeaderLocked = false;
  int32_t LockDepth = 0;
  // Visual FoxPro: field I's flags and null bits at [I - 1] (empty for other versions), and the
  // hidden _NullFlags field (position 0: none). System fields are not among Fields.
  std::vector<TFieldBits> FieldBits;
  int32_t NullFlagsPos = 0;
  int32_t NullFlagsLen = 0;

 protected:
  TDbfFile() = default;
  // The opening steps up to the numbering of the fields. False when a step reported a failure
  // and the error procedure returned: the object is then not usable.
  bool InitFile(std::string_view name);
  void ReleaseBuffers();

 private:
  std::vector<uint8_t> read_buf_;  // where ReadRecord reads before the record is known whole
  int64_t end_mark_rec_ = 0;       // the record past the stored count a read found the mark at

  bool ReadHeader();
  int64_t StoredRecordCount() const;  // header bytes 4-7
  // Whether the file is open and its byte at `pos` is the end mark 0x1A; the position is kept.
  bool FirstByteIsEndMark(int64_t pos);
  // Reports the file as no table for `reason`; returns false.
  bool Refuse(std::string_view reason);
  bool ReadDescriptors();
  void WidenLongCharFields();
  void NumberFields();
  // Visual FoxPro: takes the system fields out of Fields (keeping every position) and gives
  // each field its bits in _NullFlags.
  void TakeSystemFields();
};

}  // namespace velmora
