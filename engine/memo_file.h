// TMemoFile: the memo file of a table (the table's name + ".DBT"), read and written in blocks,
// block 0 being the header. LoadMemo turns the memo text that starts at a block into lines: a
// carriage return ends a line, a line feed is skipped, a soft return joins with one blank, and
// longer text wraps at Width (70) after a blank or a hyphen. TMemoFile3 reads format 0x83 (text
// up to a byte 0x1A, blocks of 512 bytes); TMemoFile4 reads format 0x8B (an 8-byte block header
// with 0xFF 0xFF and the stored length, a chain of free block runs, and the block size its file
// header gives).
//
// Objects come from TMemoFile3::Create / TMemoFile4::Create and end with Done(); the memo
// object owns Lines. A missing file is reported as Error(2, 6101) while the object is made (the
// end of the run that follows leaves no object: it is destroyed on the way). All memo objects share
// one block buffer and cursor set (MemoCursor()), so one memo operation runs to its end before the
// next starts.
//
// Damaged files: reading never goes past the end of the file, nor outside the block buffer. A
// memo that runs off the end of the file (also inside a last, partial block) yields the lines
// read so far, its unfinished last line included; a first block at or beyond the end, a
// negative block number, and a 0x8B start offset outside the first block give an empty memo.
//
// Writing never overwrites a byte that belongs to another memo: new memos go behind every byte
// of the file (a partial last block counts as a block), a next-free pointer or free-chain link
// beyond the end of the file is taken as the end of the file, and the 0x8B free chain walk
// visits at most as many runs as the file has blocks. A write that fails or moves fewer bytes
// than asked (a full disk: code 39) ends the run before SaveMemo returns a block, and a replaced
// 0x8B memo that does not fit its own blocks is freed only after the new one is written, so
// that the record's memo stays whole until then.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/block_file.h"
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
  int32_t TextLength = 0;
  int32_t BytesSeen = 0;
  bool AtEnd = false;
  int32_t LineLen = 0;  // length of the line being built, in place in its reserved list item
  int32_t CurBlock = 0;
};
TMemoCursor& MemoCursor();

class TMemoFile : public TBlockFile {
 public:
  // Memo operations; each memo format supplies its own block layout (the abstract ones).
  virtual void AllocBlocks(int32_t len) = 0;
  virtual void FreeBlocks(int32_t block) = 0;
  virtual int32_t CountBlocks(int32_t block) = 0;
  virtual void ClearLines();
  virtual void LoadMemo(int32_t block);
  virtual void GetLine(int32_t index, std::string& text);
  virtual void InsertLine(int32_t index, std::string_view text);
  virtual int32_t LineCount();
  virtual int32_t SaveMemo(int32_t block);
  virtual void WriteEndMark() = 0;
  virtual void StartRead(int32_t& text_length, int32_t& buf_index, int32_t& bytes_seen,
                         bool& at_end) = 0;
  virtual void SetWidth(int32_t w);
  virtual void Open();
  // The text of the memo that starts at Block as it is stored, neither split into lines nor
  // wrapped: every byte up to where LoadMemo ends the memo, the end mark not included, handed
  // to Sink in order in one or more pieces. The list is left empty.
  void ReadMemoText(int32_t block, TMemoTextSink& sink);

  void Done() override;
  void Close() override;
  ~TMemoFile() override;

  uint8_t State = 0;  // 0 missing at construction, 1 present and closed, 2 open
  std::unique_ptr<TMemoLines> Lines;
  int32_t MemoBlock = 0;
  int32_t BlockCount = 0;
  int32_t Width = 70;  // kept within 1..254 by SetWidth, so a line fits a short text
  // Bytes per block, also the block file's RecSize once open: 512 until Open reads the header.
  int32_t BlockSize = kMemoBlockSize;

 protected:
  // The block size the open file's header gives (read by Open); 512 unless a format says else.
  virtual int32_t HeaderBlockSize();
  // The file's length in blocks, a last block that is not filled to its end included.
  int64_t EndBlock();
  // Reads block Block into BlockBuf, the bytes beyond what the file holds set to 0; returns the
  // number of bytes read (0 at or past the end of the file). A format whose memos are not laid
  // out in 512-byte blocks hands out its memo in such pieces instead (TMemoFileFpt).
  virtual int32_t ReadBlock(int64_t block);
  // The start of a load: the list emptied, the first block read and the cursors set; returns the
  // bytes of the first block, 0 when there is no memo to read.
  int32_t BeginLoad(int32_t block);
  // Reads the memo's next block, behind the BlockCount blocks read so far and their last one of
  // Avail bytes, and starts the cursor at its beginning; returns the bytes of the block, 0 when
  // the last one was short (the end of the file) or there is none.
  int32_t ReadNextBlock(int32_t avail);
  // Turns the text from the cursors on into lines for Lines (a list or a sink).
  template <typename Target>
  void ScanText(int32_t avail, Target& line);
  void WriteBlock(int64_t block);
  // A replaced memo whose blocks SaveMemo frees once the new memo is written (0: none).
  int32_t free_after_save_ = 0;
  // Binds Name + ".DBT" with mode 0x42; reports Error(2, 6101) when the file is missing.
  void InitMemo(std::string_view name, uint8_t version);
};

class TMemoFile3 : public TMemoFile {
 public:
  // Name is the table's name without extension; Version is the table's version byte.
  static TMemoFile3* Create(std::string_view name, uint8_t version);
  void AllocBlocks(int32_t len) override;
  void FreeBlocks(int32_t block) override;
  int32_t CountBlocks(int32_t block) override;
  void WriteEndMark() override;
  void StartRead(int32_t& text_length, int32_t& buf_index, int32_t& bytes_seen,
                 bool& at_end) override;

 private:
  TMemoFile3() = default;
};

class TMemoFile4 : public TMemoFile {
 public:
  static TMemoFile4* Create(std::string_view name, uint8_t version);
  void AllocBlocks(int32_t len) override;
  void FreeBlocks(int32_t block) override;
  int32_t CountBlocks(int32_t block) override;
  void WriteEndMark() override;
  void StartRead(int32_t& text_length, int32_t& buf_index, int32_t& bytes_seen,
                 bool& at_end) override;

 protected:
  // Header bytes 20-21, a multiple of 512; 0 or any other value there gives 512.
  int32_t HeaderBlockSize() override;

 private:
  TMemoFile4() = default;
};

}  // namespace velmora
