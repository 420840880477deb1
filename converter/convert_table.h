// Converts the table open in work area 1 into a script named after it (".Sql"), or with
// Config().Dump into a loading script and a dump file (".Dmp"), in the current directory, while
// the console's progress line shows the record count and Esc aborts the run.
//
// REQUIRES: work area 1 is current and holds the table; Config().FileSpec is its bare name; the
// current directory is the table's directory.
// A script that cannot be created is reported on the progress line (the run goes on), and so is
// a table of more columns than a server table takes (kMaxColumns), which then raises before any
// output is made; any other failure of the output raises to the caller, leaving on disk what
// was written. Esc ends the program with exit code 0 once the output is closed.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

void ConvertTable();

// The table's name: the file-name part of the full path of FileSpec, less FileSpec's extension.
std::string TableName();

// True when the table has no memo field, or when FileSpec + ".dbt" is a file in the current
// directory.
bool MemoFileFound();

// Waits until a key is waiting (or no key can come), then reads and discards waiting keys.
void WaitForKey();

// A system message on one line: every run of line breaks and blanks becomes one blank, a run
// at the end is dropped.
std::string FoldMessage(std::string_view message);

}  // namespace velmora
