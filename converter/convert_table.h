// Converts the table open in work area 1 into a script named after it (".Sql"), or with
// Config().Dump into a loading script and a dump file (".Dmp"), in the current directory, while
// the console's progress line shows the record count and Esc aborts the run.
//
// REQUIRES: work area 1 is current and holds the table; Config().FileSpec is its bare name; the
// current directory is the table's directory.
// The outputs are put in place whole when the table is finished (table_outputs.h); the result is
// then true. A script that cannot be created is reported on the progress line and the result is
// false (the run goes on); a table of more columns than a server table takes (kMaxColumns) is
// reported there too, and raises before any output is made; any other failure of the output
// raises to the caller. Either way, and after Esc, which ends the program with kExitAborted, the
// earlier outputs of the table stay as they were and no temporary file is left.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

bool ConvertTable();

// The table's name: the file-name part of the full path of FileSpec (which the run loop made the
// table file's name less its last extension only: MY.DATA.DBF is table MY.DATA).
std::string TableName();

// True when the table has no memo field, or when its memo file (FileSpec + ".dbt", or ".fpt"
// for a FoxPro table, whose G, P and W fields are memo fields too) is a file in the current
// directory.
bool MemoFileFound();

// Waits until a key is waiting (or no key can come), then reads and discards waiting keys.
void WaitForKey();

// A system message on one line: every run of line breaks and blanks becomes one blank, a run
// at the end is dropped.
std::string FoldMessage(std::string_view message);

}  // namespace velmora
