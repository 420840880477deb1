// The column names of a table's fields, so that every create statement loads whatever the header
// holds: a stored name's trailing blanks are no part of it, an empty name becomes FIELD and the
// field's number, "AS" becomes AS_, and a name the server takes for one already given (it compares
// names without regard to letter case: FID and fid, AS_ and the AS_ that AS became) gets "_2", "_3"
// ... behind it, the first free one that is no other field's name either; in UTF-8 output a
// character beyond U+FFFF, which the server refuses in a name, becomes "?". Names are returned
// unquoted, in field order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

std::vector<std::string> ColumnNames(const std::vector<std::string>& stored_names);

// Whether the server takes a and b for the same column name (letter case aside).
bool SameColumnName(std::string_view a, std::string_view b);

}  // namespace velmora
