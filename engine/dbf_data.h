// TDbfData: the data layer of a table object. It owns the memo file object (made by the version
// byte: 0x83 a TMemoFile3, 0x8B and dBase 7's 0x8C a TMemoFile4, FoxPro versions a TMemoFileFpt,
// required for 0xF5, when the header's memo flag is set, and when a record's memo field names a
// block; for a version without the memo bit (0x03, dBase 7's 0x04) and memo fields, the .DBT in
// the format its header shows, when it is there or a record's memo field names a block), moves
// between records with the visibility test (Go, Skip), hands out memo lines, carries the index
// reference, index slots and order number (no index is ever attached: order -1, Seek finds
// nothing) and the read cache.
//
// Without a memo object memo requests read nothing: LoadMemoField still checks the field (type
// M; in FoxPro tables also G, P and W), CountMemoLines gives 0 and GetMemoLine the empty text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/dbf_fields.h"
#include "engine/key_expr.h"
#include "engine/memo_file.h"

namespace velmora {

class TIndex;  // no index type exists; the slots stay empty

class TDbfData : public TDbfFields {
 public:
  // Positioning, keys, memo lines and buffering; TDbfTable supplies the abstract ones.
  virtual bool Seek(std::string_view key);
  virtual bool SeekNear(std::string_view key);
  virtual void ParseKey(std::string_view expression, TKeyDesc& key) = 0;
  virtual void EvaluateKey(TKeyDesc key, std::string& value) = 0;
  virtual void SetBuffering(bool on);
  virtual void Skip(int32_t n);
  virtual void Notify(int32_t a, int32_t b, int32_t c) = 0;
  virtual bool Visible() = 0;

  void Go(int32_t n) override;
  void Activate() override;
  void Close() override;
  void ReadAt(int64_t pos, void* buf, int32_t count) override;
  void WriteAt(int64_t pos, const void* buf, int32_t count) override;

  // Loads the memo of the named memo field of the record in the buffer; Error(1004, 2102) when
  // there is no such field or it is not of type "M".
  void LoadMemoField(std::string_view name);
  // Whether field `d`'s value lives in the memo file: type M; in FoxPro tables also G, P and W.
  bool IsMemoField(const TFieldDesc& d) const;
  // The first memo block that memo field `d` of the record in the buffer names: decimal text, or
  // in FoxPro tables a field of 4 bytes holding it in binary; 0 for none.
  int32_t MemoPointer(const TFieldDesc& d) const;
  int32_t CountMemoLines();
  // Line `j` of the loaded memo, counted from 1.
  std::string GetMemoLine(int32_t j);
  // Inserts `text` as line `j` of the memo's lines (counted from 1; 0 or below appends), in the
  // engine's write library (dbf_put.cpp).
  void InsertMemoLine(int32_t j, std::string_view text);

  bool HasMemo = false;
  TMemoFile* Memo = nullptr;  // owned; destroyed with Done()
  bool Buffered = false;
  std::unique_ptr<uint8_t[]> CacheBuf;
  int32_t CacheSize = 0;
  int64_t CacheStart = -1;
  int64_t CacheEnd = 0;
  TIndex* CurIndex = nullptr;
  std::array<TIndex*, 64> IndexSlots{};
  int32_t OrderNum = -1;

 protected:
  TDbfData() = default;
  // The opening steps after the numbering of the fields: memo flag and object, no index, cache
  // off. `name` is the table's name as given, without ".DBF".
  void InitData(std::string_view name);
  // Destroys the memo object; HasMemo becomes false.
  void DropMemo();

 private:
  // Whether a record's memo field names a block of the memo file (the records are read with the
  // file opened for this check only and closed again).
  bool RecordsNameMemoBlocks();
};

}  // namespace velmora
