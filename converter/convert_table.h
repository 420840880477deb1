// Converts the table of a context into a script named after it (".Sql"), or under /dump into a
// loading script and a dump file (".Dmp"), in the table's directory, while the console's
// progress line shows the record count and Esc aborts the run.
//
// The outputs are put in place whole when the table is finished (table_outputs.h). A failure
// raises to the caller with its reason: a script that cannot be created (ScriptNotCreated), a
// table of more columns than a server table takes (kMaxColumns, before any output is made), any
// other failure of the output. Either way, and after Esc, which ends the program with
// kExitAborted, the earlier outputs of the table stay as they were and no temporary file is left.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converter/index_plan.h"
#include "converter/table_context.h"
#include "platform/runtime.h"

namespace velmora {

void ConvertTable(TTableContext& context);

// The pieces of a table's conversion that the direct load shares (direct_load.h):
// The index plan of the table in work area 1 and the long names of its database container: its
// fields take their long names, the context its long table name.
TableIndexPlan PlanIndexes(TTableContext& context, std::vector<TFieldInfo>* fields);
// How the table's index statements are written under the settings.
IndexStatementOptions TableIndexOptions(const TConfig& config, size_t field_count);
// The current record's keys, for the candidate keys that want them.
void AddRecordKeys(CandidateKeys& keys);
// The lines behind a finished table's "done!": memos that lie past the memo file's end, text
// found to be UTF-8, and Messages (those of its index files).
void ShowTableNotes(const TTableContext& context, const std::vector<std::string>& messages);

// The table's script cannot be created: reported like any failed table, and then the user at
// the screen is made to notice it (a beep, and a wait for a key).
struct ScriptNotCreated : RaisedError {
  using RaisedError::RaisedError;
};

// True when the table in the current work area has no memo field (in a FoxPro table G, P and W
// fields are memo fields too), or when the engine has its memo file open.
bool MemoFileFound();

// Waits until a key is waiting (or no key can come), then reads and discards waiting keys.
void WaitForKey();

}  // namespace velmora
