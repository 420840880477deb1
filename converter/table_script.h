// The statements of a table's script around its records: the head with the session's SQL mode
// set for the script, the create statement, the lock statement, the load statement of a dump,
// and the tail that commits, unlocks and puts the session's settings back. Written from the
// table's context (its settings, its name, the output's code page) and the field list; every
// line ends with CR LF. Write failures raise (see TTextOutput).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converter/config.h"
#include "converter/field_list.h"
#include "converter/insert_batches.h"
#include "converter/table_context.h"
#include "converter/text_output.h"

namespace velmora {

// The most columns a server table takes (InnoDB), the key column included.
constexpr size_t kMaxColumns = 1017;

// Whether the table gets the auto-increment key column: when asked for, and always for a table
// without fields, as a server table needs a column.
bool KeyColumnWritten(const TConfig& settings, size_t field_count);

// Whether each row holds a value for the key column, 0, for which the server takes the next
// number. Rows of a /ext script leave it out and name the other columns (see
// ExtendedInsertHead): a value less to parse a row.
bool KeyValueWritten(const TConfig& settings, size_t field_count);

// The bound of the table's transactions (/ext) and dump parts, from its settings' TransactionMB.
TTransactionBound TableTransactionBound(const TTableContext& context,
                                        const std::vector<TFieldInfo>& fields);

// The first line of each multi-row INSERT statement of the table in a /ext script, without its
// end.
std::string ExtendedInsertHead(const TTableContext& context, const std::vector<TFieldInfo>& fields);

// The column types of the table's fields in its create statement: ChooseColumnTypes for its key
// column, its "not null" and the script's character set.
TColumnChoice TableColumnTypes(const TTableContext& context, const std::vector<TFieldInfo>& fields);

// The head of the script, the database selection, the drop, create and lock statements of the
// table. With /ext (but not /nodrop) the rows go into a new table, "T~new", which the tail
// renames into the table's place, and no lock is taken. The table gets the script's character
// set and the column types of ChooseColumnTypes; where even those leave a row too large for the
// server, the table fails (raises) before anything is written.
void WriteScriptHead(TTextOutput& out, const TTableContext& context,
                     const std::vector<TFieldInfo>& fields);

// The name of the table the rows go into, unquoted: the table's own, or with the swap its new
// table's.
std::string FilledTableName(const TTableContext& context);

// A "load data local infile" line for each of the given number of parts of the table's dump
// (DumpPartName of its output name), each followed by an empty line.
void WriteLoadStatements(TTextOutput& out, const TTableContext& context, size_t parts);

// The statement of a direct load that takes a dump's lines of the table from the client into the
// table the rows go into, naming the columns the lines hold; the client's file name is the
// table's name.
std::string DirectLoadStatement(const TTableContext& context,
                                const std::vector<TFieldInfo>& fields);

// The end of the table's script when the script contains the rows: with /ext the commit, the
// unlock lines when a lock is taken, then the session's settings as they were, the table's
// automatic statistics back (MariaDB), the new table in the table's place, and the SQL mode as
// it was.
void WriteScriptTail(TTextOutput& out, const TTableContext& context);

// The statement that gives the session back the SQL mode it had before the script.
void WriteSqlModeRestore(TTextOutput& out);

}  // namespace velmora
