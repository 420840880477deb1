// The column names of a table's fields and the name of the table, so that every create statement
// loads whatever the header and the file name hold. For a column: a stored name's trailing blanks
// are no part of it, an empty name becomes FIELD and the field's number, "AS" becomes AS_, and a
// name the server takes for one already given (it compares names without regard to letter case:
// FID and fid, AS_ and the AS_ that AS became) gets "_2", "_3" ... behind it, the first free one
// that is no other field's name either. In every name a control character (bytes 1 to 31 and 127:
// the server refuses a name that ends in TAB, CR, LF, VT or FF) becomes "_", and in UTF-8 output a
// character beyond U+FFFF, which the server refuses in a name, becomes "?". A column name is cut
// to the server's 64 characters, and before its suffix so far that the suffix fits; it gets "_"
// behind a byte above 127 at its end or in front of a backtick (GuardedName) before the clashes
// are looked for, and a suffix takes the place of that "_" ("\xC9T\xC9_2"). Names are returned
// unquoted, column names in field order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

std::vector<std::string> ColumnNames(const std::vector<std::string>& stored_names);

// A table's name from the file-name part of its table file, already in the output's code page
// (utf8_output: UTF-8): control characters and characters beyond U+FFFF replaced as above, blanks
// at its end dropped (the server refuses them); TABLE when nothing is left.
std::string TableName(std::string_view file_name_part, bool utf8_output);

// Whether the server takes a and b for the same column name (letter case aside).
bool SameColumnName(std::string_view a, std::string_view b);

}  // namespace velmora
