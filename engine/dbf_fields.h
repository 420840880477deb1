// TDbfFields: the field layer of a table object. It finds fields by name and number, describes
// them (name, type, length, decimals) and hands out the values of the record in the record
// buffer: the stored text, a number, a day number, a logical value and the display text, and
// stores such values into the buffer (the Put operations, which write nothing to the file). Field
// numbers count from 1; a number outside 1 to NumFields is no failure and gives an empty or zero
// result. A field whose descriptor reaches past the record length yields only the bytes that lie
// inside the record. The typed requests by name report Error(1003, 1299) for an unknown name and
// Error(1004, 1299) for a field of another type.
//
// PutNumber stores a value that does not fit the field's length with its decimals (or is no
// finite number) as the field full of "*" and returns false; it returns true when the field holds
// the value. DeleteRecord and RecallRecord write the current record; with none (CurRec outside 1
// to NumRecs) they report Error(1002, 1202) and change nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/dbf_file.h"

namespace velmora {

class TDbfFields : public TDbfFile {
 public:
  // Field access by number (1 to NumFields) and by name, on the record buffer.
  // The field whose stored name (up to its first NUL, at most 11 bytes) is `name` exactly, else the
  // first whose name equals `name` without regard to ASCII letter case and trailing blanks.
  virtual TFieldDesc* FindField(std::string_view name);
  virtual int32_t GetDateByName(std::string_view name);
  virtual int32_t GetDate(int32_t i);
  virtual std::string GetRawByName(std::string_view name);
  virtual std::string GetRaw(int32_t i);
  virtual uint8_t FieldDecimals(int32_t i);
  // The field's length, 255 for a longer field; FieldWidth gives every length.
  virtual uint8_t FieldLength(int32_t i);
  virtual std::string GetFieldName(int32_t i);
  virtual char GetFieldType(int32_t i);
  virtual bool GetLogicalByName(std::string_view name);
  virtual bool GetLogical(int32_t i);
  virtual long double GetNumberByName(std::string_view name);
  virtual long double GetNumber(int32_t i);
  virtual std::string GetTextByName(std::string_view name);
  virtual std::string GetText(int32_t i);

  // Storing values into the record buffer and marking records, in the engine's write library
  // (dbf_put.cpp), which the programs do not link.
  void BlankRecord();
  void PutDateByName(std::string_view name, int32_t day);
  void PutDate(int32_t i, int32_t day);
  void DeleteRecord();
  void PutRawByName(std::string_view name, std::string_view text);
  void PutRaw(int32_t i, std::string_view text);
  void PutLogicalByName(std::string_view name, bool value);
  void PutLogical(int32_t i, bool value);
  bool PutNumberByName(std::string_view name, long double value);
  bool PutNumber(int32_t i, long double value);
  void PutTextByName(std::string_view name, std::string_view text);
  void PutText(int32_t i, std::string_view text);
  void RecallRecord();

  // The bytes field `i` takes in the record, up to 65535; 0 outside 1 to NumFields.
  uint16_t FieldWidth(int32_t i);

  // Descriptor `i`, or nullptr outside 1 to NumFields.
  TFieldDesc* FieldAt(int32_t i);

  // The bytes of a field that lie inside the record (RecBuf[1] to RecBuf[RecLen - 1]): where
  // they start in RecBuf and how many there are, 0 where none does.
  struct TFieldBytes {
    size_t start = 0;
    size_t count = 0;
  };
  TFieldBytes FieldBytes(const TFieldDesc& d) const;

  // Visual FoxPro values (dbf_foxpro_values.cpp); for other tables: flags 0, never NULL, the
  // value as long as the field. The flags of field `i` (FieldFlag); whether its null bit in
  // _NullFlags is set; the length of its value: a V or Q field whose length bit is set holds it
  // in its last byte (taken at most as the field length - 1), any other field its length.
  uint8_t FieldFlagsOf(int32_t i) const;
  bool IsNull(int32_t i) const;
  int32_t ValueLength(int32_t i) const;

 protected:
  // True when CurRec names a record of the file; otherwise reports Error(1002, 1202).
  bool CheckCurrentRecord();
  TDbfFields() = default;
  // The stored bytes of a field that lie inside the record buffer.
  std::string StoredText(const TFieldDesc& d) const;
  // Aligns `text` by the field's type letter and stores the bytes of the field that lie inside the
  // record buffer.
  void StoreText(const TFieldDesc& d, std::string_view text);
  // A binary number field (I, +, B, O, Y, ^; dBase 7's I, + and O) as its value; false for any
  // other field, and for one of another size than its type has.
  bool BinaryNumber(const TFieldDesc& d, long double* value) const;
  // FindField, then the type check; reports the failure and returns what was found.
  TFieldDesc* TypedLookup(std::string_view name, char type);
};

}  // namespace velmora
