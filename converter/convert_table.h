// Converts the table of a context into a script named after it (".Sql"), or under /dump into a
// loading script and a dump file (".Dmp"), in the table's directory, while the console's
// progress line shows the record count and Esc aborts the run.
//
// The outputs are put in place whole when the table is finished (table_outputs.h); the result is
// then true. A script that cannot be created is reported on the progress line and the result is
// false (the run goes on); a table of more columns than a server table takes (kMaxColumns) is
// reported there too, and raises before any output is made; any other failure of the output
// raises to the caller. Either way, and after Esc, which ends the program with kExitAborted, the
// earlier outputs of the table stay as they were and no temporary file is left.
#pragma once

#include <string>
#include <string_view>

#include "converter/table_context.h"

namespace velmora {

bool ConvertTable(TTableContext& context);

// True when the table in the current work area has no memo field (in a FoxPro table G, P and W
// fields are memo fields too), or when the engine has its memo file open.
bool MemoFileFound();

// Waits until a key is waiting (or no key can come), then reads and discards waiting keys.
void WaitForKey();

}  // namespace velmora
