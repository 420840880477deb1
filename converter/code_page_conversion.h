// How the text of a table becomes the text of its output: from the table's own code page (the
// one it declares; without one, the profile's: the OEM page in the Windows profile, the process
// page in the OS/2 profile) into the output's: UTF-8 under /utf8, else the ANSI page (Windows
// profile) or the "/CP" page (OS/2 profile).
//
// Without a declared page the conversion is the profile's own: Windows converts from the OEM to
// the ANSI page as OemToCharA does (look-alikes for what the ANSI page lacks), OS/2 translates
// each character when the process page differs from "/CP" (a character without a counterpart
// stays as it is). Any other conversion goes through the code points of the tables; a character
// the output page cannot represent becomes "?" (U+FFFD in UTF-8 output), as does a byte that is
// no character of the table's page. Text from a UTF-8 table is read by its characters: a byte
// that is not part of a valid sequence becomes the substitute, and a sequence cut short at the
// end of the text (writers cut UTF-8 text at the field's width) is dropped. Bytes 0 to 127 stand
// for themselves in every page but UTF-8's sequences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/config.h"
#include "converter/table_code_page.h"

namespace velmora {

class TCodePageConversion {
 public:
  // The conversion of a table that declares declared_code_page (0 for none, see
  // DeclaredCodePage) under the run's settings and the profile in force.
  TCodePageConversion(const TConfig& settings, int32_t declared_code_page);
  // The conversion of a table read in the page TableCodePage found for it. Raises when the
  // output page is one of characters of two bytes (IsMultiByteCodePage).
  TCodePageConversion(const TConfig& settings, const TTableCodePage& table);

  // The table declares no code page and its text was found to be UTF-8.
  bool FoundUtf8() const { return found_utf8_; }

  // The code page the table's text is read in, and the one the output is written in
  // (kUtf8CodePage for UTF-8).
  int32_t SourceCodePage() const { return source_; }
  int32_t OutputCodePage() const { return output_; }

  // Text of the table in the output's code page.
  std::string Convert(std::string_view text) const;
  // Whether Convert works byte by byte, so that converting each byte alone gives the same.
  bool ConvertsByteWise() const;
  // Output text as the code points it stands for (for comparing names as the server does).
  std::u32string OutputCodePoints(std::string_view text) const;

 private:
  bool windows_;     // the Windows profile's conversion, else the OS/2 profile's
  int32_t source_;   // the table's code page
  int32_t output_;   // the output's code page
  int32_t oem_;      // Windows: the OEM page, converted as the system converts it
  int32_t current_;  // OS/2: the process page, translated character by character
  bool found_utf8_ = false;
};

// Whether the characters of a code page take two bytes, the second of which may be a byte
// below 128 (Shift JIS, GBK, Big5, the Korean pages, under their Windows and IBM numbers): a
// server reading such text takes a byte above 127 and the backslash of an escape behind it for
// one character, so that the escape no longer holds. Text is never written in such a page.
bool IsMultiByteCodePage(int32_t code_page);

// The server's name of the character set of a code page ("latin1", "cp850", "utf8mb4" ...), or
// empty when the server has none for it.
std::string_view ServerCharsetName(int32_t code_page);

// Makes a table's conversion the one in force while the object lives, for the code that does
// not take the conversion as an argument: the escaping of values (EscapeValue), the field list,
// the quoting of names and the record writer reach it through the calls below.
class TConversionInForce {
 public:
  explicit TConversionInForce(const TCodePageConversion& conversion);
  ~TConversionInForce();
  TConversionInForce(const TConversionInForce&) = delete;
  TConversionInForce& operator=(const TConversionInForce&) = delete;

 private:
  const TCodePageConversion* previous_;
};

// The calls of the conversion in force; without one, of the default settings' conversion of a
// table that declares no code page.
std::string ConvertText(std::string_view text);
bool ConvertsByteWise();
int32_t OutputCodePage();
std::u32string OutputCodePoints(std::string_view text);

}  // namespace velmora
