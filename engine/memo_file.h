// TMemoFile: the memo file of a table, read and written in blocks, block 0 being the header.
// Each memo dialect is a class of its own that reads a memo the way its format stores it
// (ReadMemo); everything else reads through that one call. TMemoFile3 reads format 0x83 (".DBT":
// text up to a byte 0x1A, blocks of 512 bytes); TMemoFile4 reads format 0x8B (".DBT": an 8-byte
// block header with 0xFF 0xFF and the stored length, and the block size its file header gives);
// TMemoFileFpt (memo_file_fpt.h) reads FoxPro's ".FPT", whose memos end at their stored length
// (a byte 0x1A inside one is data). LoadMemo turns a memo into lines: a
// carriage return ends a line, a line feed is skipped, a soft return joins with one blank, and
// longer text wraps at Width (70) after a blank or a hyphen.
//
// Objects come from each class's Create and end with Done(); the memo object owns Lines. A
// missing file is reported as Error(2, 6101) while the object is made (the end of the run that
// follows leaves no object: it is destroyed on the way). All memo objects share one block buffer
// and cursor set (MemoCursor()), so one memo operation runs to its end before the next starts.
//
// Damaged files: reading never goes past the end of the file, nor outside the block buffer. A
// memo that runs off the end of the file (also inside a last, partial block) yields the bytes
// read so far; a first block at or beyond the end (counted in PastEnd), a negative block number,
// and a 0x8B start offset outside the first block give an empty memo.
//
// Writing (ClearLines, InsertLine, SaveMemo and the block operations behind it) is the engine's
// write library (memo_save.cpp, memo_blocks*.cpp), which the programs do not link. It never
// overwrites a byte that belongs to another memo: new memos go behind every byte of the file (a
// partial last block counts as a block), a next-free pointer or free-chain link beyond the end of
// the file is taken as the end of the file, and the 0x8B free chain walk visits at most as many
// runs as the file has blocks. A write that fails or moves fewer bytes than asked (a full disk:
// code 39) ends the run before SaveMemo returns a block, and a replaced 0x8B memo that does not
// fit its own blocks is freed only after the new one is written, so that the record's memo stays
// whole until then. FoxPro memo files are not written: SaveMemo leaves them as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/block_file.h"
#include "engine/foxpro_format.h"
#include "engine/memo_format.h"
#include "engine/memo_lines.h"
#include "engine/memo_sinks.h"

namespace velmora {

enum MemoFileOp : int32_t {
  mfMissing = 6101,
  mfLockFailed = 6102,
  mfBadBlock = 6199,
};

// The shared block buffer and cursors of all memo objects.
struct TMemoCursor {
  // One block of the largest size, and room behind it for the overflow of one line while a memo
  // is written and for reads of 16 bytes at a time.
  uint8_t BlockBuf[kMaxMemoBlockSize + 513];
  int32_t BufIndex = 0;
  int32_t TextLength = 0;  // the total size of the memo being written
  int32_t LineLen = 0;     // length of the line being built, in place in its reserved list item
  int32_t CurBlock = 0;
  // A replaced memo whose blocks SaveMemo frees once the new memo is written (0: none).
  int32_t FreeAfterSave = 0;
};

// What reading a memo found: its block type (FptBlockType; text in the dialects without types),
// -1 when the block holds no memo; and whether the memo's first block is damaged, which has been
// reported through Error and gives no bytes.
struct TMemoRead {
  int32_t block_type = -1;
  bool failed = false;
};
TMemoCursor& MemoCursor();

class TMemoFile : public TBlockFile {
 public:
  // The dialect's one operation: the memo that starts at `block`, as its format stores it, handed
  // to `sink` in order in one or more pieces (its end mark not included). Without a sink only the
  // block type is found. `block` 0 or below is no memo. With `binary` a memo whose block header
  // gives its length is read to that length, a byte 0x1A inside it being data.
  virtual TMemoRead ReadMemo(int32_t block, TMemoByteSink* sink, bool binary) = 0;
  virtual void LoadMemo(int32_t block);
  virtual void GetLine(int32_t index, std::string& text);
  virtual int32_t LineCount();
  virtual void SetWidth(int32_t w);
  virtual void Open();
  // The stored text of the memo that starts at `block`, neither split into lines nor wrapped:
  // the bytes ReadMemo gives, handed to `sink` in order in one or more pieces. The list is left
  // empty.
  void ReadMemoText(int32_t block, TMemoTextSink& sink);

  // Writing, in the engine's write library. The block operations act by the dialect of Version:
  // CountBlocks gives the number of blocks of the memo at `block` (0 for none), AllocBlocks finds
  // the blocks for a memo of `len` bytes, FreeBlocks gives the memo's blocks back (0x8B), and
  // WriteEndMark puts the end mark behind the text (0x83); for a dialect the engine does not
  // write they do nothing.
  void ClearLines();
  void InsertLine(int32_t index, std::string_view text);
  int32_t SaveMemo(int32_t block);
  int32_t CountBlocks(int32_t block);
  void AllocBlocks(int32_t len);
  void FreeBlocks(int32_t block);
  void WriteEndMark();

  void Done() override;
  void Close() override;
  ~TMemoFile() override;

  uint8_t State = 0;    // 0 missing at construction, 1 present and closed, 2 open
  uint8_t Version = 0;  // the version byte of the dialect: the table's, or the one its header shows
  std::unique_ptr<TMemoLines> Lines;
  int32_t MemoBlock = 0;
  int32_t BlockCount = 0;
  int32_t Width = 70;  // kept within 1..254 by SetWidth, so a line fits a short text
  // Bytes per block, also the block file's RecSize once open: 512 until Open reads the header.
  int32_t BlockSize = kMemoBlockSize;
  // How many memos read into a sink began at or past the end of the file (a file shorter than
  // its block numbers need, an empty one too): they read as empty.
  int32_t PastEnd = 0;

  // Reads block `block` into BlockBuf, the bytes beyond what the file holds set to 0; returns the
  // number of bytes read (0 at or past the end of the file). A format whose memos are not laid
  // out in 512-byte blocks hands out its memo in such pieces instead (TMemoFileFpt).
  virtual int32_t ReadBlock(int64_t block);
  void WriteBlock(int64_t block);
  // The file's length in blocks, a last block that is not filled to its end included.
  int64_t EndBlock();

 protected:
  // The block size the open file's header gives (read by Open); 512 unless a format says else.
  virtual int32_t HeaderBlockSize();
  // The start of a read: MemoBlock and BlockCount set and the first block read; returns its
  // bytes, 0 when there is none.
  int32_t BeginRead(int32_t block);
  // Hands `sink` the memo whose first block is in BlockBuf with `avail` bytes, from byte `from` of
  // it on, block after block: `length` bytes (kToTheEnd: no stored length), ending earlier at a
  // byte 0x1A when `end_mark`, or at the end of the file. Counts the blocks in BlockCount.
  void HandOut(int32_t avail, int32_t from, int64_t length, bool end_mark, TMemoByteSink& sink);
  static constexpr int64_t kToTheEnd = -1;
  // The constructor's steps: binds `name` + `extension` with mode 0x42, the list and the width.
  // True when the file is there; otherwise State is 0 and nothing is reported.
  bool InitMemo(std::string_view name, std::string_view extension, uint8_t version);

 private:
  // Reads the memo's next block, behind the BlockCount blocks read so far and their last one of
  // `avail` bytes; returns the bytes of the block, 0 when the last one was short (the end of the
  // file) or there is none.
  int32_t ReadNextBlock(int32_t avail);
};

class TMemoFile3 : public TMemoFile {
 public:
  // `name` is the table's name without extension; `version` is the table's version byte.
  static TMemoFile3* Create(std::string_view name, uint8_t version);
  TMemoRead ReadMemo(int32_t block, TMemoByteSink* sink, bool binary) override;

 private:
  TMemoFile3() = default;
};

class TMemoFile4 : public TMemoFile {
 public:
  static TMemoFile4* Create(std::string_view name, uint8_t version);
  // The ".DBT" of a table whose version byte names no memo format: read as format 0x8B when its
  // header gives a block size (HeaderBlockSizeOf), as format 0x83 otherwise; the object's Version
  // is the format's. Nullptr, with nothing reported, when the file is missing.
  static TMemoFile* CreateByHeader(std::string_view name);
  TMemoRead ReadMemo(int32_t block, TMemoByteSink* sink, bool binary) override;

 protected:
  // Header bytes 20-21, a multiple of 512; 0 or any other value there gives 512.
  int32_t HeaderBlockSize() override;

 private:
  TMemoFile4() = default;
};

}  // namespace velmora
