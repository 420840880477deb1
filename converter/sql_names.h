// Names as they are written into statements. Table, column and database names come from file
// names and table headers, so a name that is not a plain identifier (an ASCII letter or "_",
// then ASCII letters, digits, "_" or "$") or that is a reserved word of the server is written
// between backticks, each backtick inside doubled. Plain names are written exactly as given,
// but that a name is cut to the server's 64 characters, and blanks left at its end by the cut
// are dropped.
//
// No backtick stands behind a byte above 127: a client reading the script in a page of two-byte
// characters (sjis, cp932, gbk, big5) would take the two for one character and read the rest of
// the script as inside the name or outside it. In UTF-8 output a name of plain characters and
// characters outside ASCII that ends in one of the latter stands without backticks (the server
// takes those for letters of a name there); any other such name gets "_" behind that byte
// (GuardedName), as the server refuses a name that ends in a blank. A name without backticks is
// followed by a blank, a comma, a parenthesis or a semicolon, none of which is the second byte of
// a character.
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

// The name cut to the limit as QuoteIdentifier cuts it, and, unless it stands without backticks,
// with "_" behind each byte above 127 that a backtick would follow in its quoted form: in front
// of a backtick of the name, and at its end, the "_"s counted within the limit. Guarded names are
// returned as they are.
std::string GuardedName(std::string_view name);

// A name as an identifier in a statement: cut to the limit; guarded where it is quoted.
std::string QuoteIdentifier(std::string_view name);

// The name of the auto-increment key column of a table: its name followed by "ID", with "_"
// appended until no column (by its unquoted name, as the server compares names) carries the same
// name; the end of a long table name is left out so that the key stays within the 64 characters.
// Returned unquoted.
std::string KeyColumnName(std::string_view table, const std::vector<std::string>& column_names);

// The name cut so that the suffix behind it stays within the 64 characters, then the suffix,
// guarded (the "_"s within the limit too); unquoted.
std::string NameWithSuffix(std::string_view name, std::string_view suffix);

// A text between single quotes in a statement: backslash and single quote get a backslash, and
// so does each byte of a run of bytes above 127 right in front of one, so that no escape stands
// behind such a byte (see above; the server reads a backslash and a byte it does not escape as
// that byte). One literal: the statements it is used in take no literals joined.
std::string StringLiteral(std::string_view text);

}  // namespace velmora
