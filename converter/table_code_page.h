// The code page a table declares for its text: the name in a ".cpg" file beside it (the
// shapefile convention: "UTF-8", "1252", "ISO-8859-1", "CP1251", ...), else the language-driver
// byte of its header, where either names a code page there is a table for. 0 when the table
// declares none that is known; kUtf8CodePage for UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace velmora
