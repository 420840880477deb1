// Names as they are written into statements. Table, column and database names come from file
// names and table headers, so a name that is not a plain identifier (an ASCII letter or "_",
// then ASCII letters, digits, "_" or "$") or that is a reserved word of the server is written
// between backticks, each backtick inside doubled. Plain names are written exactly as given,
// but that a name is cut to the server's 64 characters, and blanks left at its end by the cut
// are dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Whether a word is reserved by the server (compared without regard to ASCII case).
bool IsReservedWord(std::string_view word);

// Whether a name may stand unquoted: a plain identifier and no reserved word.
bool IsPlainIdentifier(std::string_view name);

// The longest identifier the server takes, in characters.
constexpr size_t kMaxIdentifier = 64;

// The first chars characters of a name (all of it when it is shorter). Characters are bytes but
// in UTF-8 output, where the bytes of a character after its first are 0x80 to 0xBF.
std::string_view CharPrefix(std::string_view name, size_t chars);

// A name as an identifier in a statement.
std::string QuoteIdentifier(std::string_view name);

// The name of the auto-increment key column of a table: its name followed by "ID", with "_"
// appended until no column (by its unquoted name, as the server compares names) carries the same
// name; the end of a long table name is left out so that the key stays within the 64 characters.
// Returned unquoted.
std::string KeyColumnName(std::string_view table, const std::vector<std::string>& column_names);

// The name cut so that the suffix behind it stays within the 64 characters, then the suffix;
// unquoted.
std::string NameWithSuffix(std::string_view name, std::string_view suffix);

// A text between single quotes in a statement: backslash and single quote get a backslash.
std::string StringLiteral(std::string_view text);

}  // namespace velmora
