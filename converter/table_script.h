// The statements of a table's script around its records: the head, the create statement, the
// lock statement, the load statement of a dump and the unlock lines. Written from Config() and
// the field list; every line ends with CR LF. Write failures raise (see TTextOutput).
#pragma once

#include <string_view>
#include <vector>

#include "converter/field_list.h"
#include "converter/text_output.h"

namespace velmora {

// The most columns a server table takes (InnoDB), the key column included.
constexpr size_t kMaxColumns = 1017;

// Whether the table gets the auto-increment key column: when asked for, and always for a table
// without fields, as a server table needs a column.
bool KeyColumnWritten(size_t field_count);

// Head, database selection, drop, create and lock statement of table T.
void WriteScriptHead(TTextOutput& out, std::string_view table,
                     const std::vector<TFieldInfo>& fields);

// The "load data local infile" line for the dump file of T, and an empty line.
void WriteLoadStatement(TTextOutput& out, std::string_view table);

// The unlock lines, when a lock mode is set.
void WriteUnlock(TTextOutput& out);

}  // namespace velmora
