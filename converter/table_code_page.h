// The code page a table declares for its text: the name in a ".cpg" file beside it (the
// shapefile convention: "UTF-8", "1252", "ISO-8859-1", "CP1251", ...), else the language-driver
// byte of its header, where either names a code page there is a table for. 0 when the table
// declares none that is known; kUtf8CodePage for UTF-8.
//
// A table that declares no page (no ".cpg" naming one, language-driver byte 0) is read as UTF-8
// when its text is UTF-8: every byte above 127 in its field names and character fields part of
// a valid sequence, at least one such sequence among them, and its text memos UTF-8 too. Else it
// is read in the profile's page. "/FROM" names the page of every table and takes the place of
// all of this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/config.h"

namespace velmora {

// The number that stands for UTF-8.
constexpr int32_t kUtf8CodePage = 65001;

// The code page of the table whose file is base_path plus its extension (the ".cpg" file is
// base_path + ".cpg") and whose header holds language_driver.
int32_t DeclaredCodePage(const std::string& base_path, uint8_t language_driver);

// The code page a ".cpg" text names, or 0 (case, blanks and line ends around it do not count).
int32_t CodePageOfCpgText(std::string_view text);

// The code page a language-driver byte names, or 0.
int32_t CodePageOfLanguageDriver(uint8_t driver);

// The code page a table's text is read in.
struct TTableCodePage {
  int32_t code_page = 0;    // 0: the profile's page
  bool found_utf8 = false;  // the table declares no page and its text was found to be UTF-8
};

// The code page of the table open in the current work area, whose file is base_path plus its
// extension, under the run's settings: the "/FROM" page, else the declared one, else UTF-8 when
// the text is UTF-8. The memos are looked at only when memo_found (their file is there).
TTableCodePage TableCodePage(const TConfig& settings, const std::string& base_path,
                             uint8_t language_driver, bool memo_found);

// Takes the text of a table value by value and tells whether it is UTF-8.
class TUtf8Evidence {
 public:
  // Takes one value; false once a byte above 127 was seen that is no part of a valid sequence.
  // A sequence cut short by the end of the value is no evidence either way (writers cut UTF-8
  // text at the field's width).
  bool Take(std::string_view value);
  // Every byte above 127 taken is part of a valid sequence, and there was at least one.
  bool Found() const { return valid_ && multi_byte_; }
  bool Invalid() const { return !valid_; }

 private:
  bool valid_ = true;
  bool multi_byte_ = false;
};

}  // namespace velmora
