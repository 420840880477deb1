// The output files of one table, put in place whole or not at all. Each is written under a
// temporary name in the current directory (the table's; Env::CreateTemporary, a name that no
// "*.Sql", "*.Dmp" or "*.dbf" pattern matches), and PutInPlace renames them over their final
// names, the one created last first (with a dump: the dump, then the script). Until then the
// earlier outputs of the table stay exactly as they were. A table that does not get there (an
// error raised, a fatal run-time error, Esc, a signal) leaves no file behind: its temporaries
// go when the object goes, or at the end of the run (AbandonOutputsInProgress), or, for a
// signal, through the platform.
#pragma once

#include <string>
#include <vector>

#include "converter/text_output.h"

namespace velmora {

class TTableOutputs {
 public:
  // The outputs written through Out; the table in progress until the object goes.
  explicit TTableOutputs(TTextOutput& out);
  ~TTableOutputs();
  TTableOutputs(const TTableOutputs&) = delete;
  TTableOutputs& operator=(const TTableOutputs&) = delete;

  // Opens Out on a new temporary file for the output Final. A directory at Final is a failure
  // (5, access denied), as creating a file there would be. Returns 0 or the platform's code.
  int Create(const std::string& final_name);
  // Renames every temporary over its final name, holding the lock of the directory
  // (Env::LockDirectory) meanwhile, so that concurrent runs put their outputs in place one
  // after the other; Out must be closed. On a failure it raises (RaisedError naming the file
  // and the reason), and the temporaries not yet renamed go.
  void PutInPlace();
  // Closes Out without writing what it holds and removes every temporary not put in place.
  void Abandon();

 private:
  struct Pending {
    std::string temp;
    std::string final_name;
  };

  TTextOutput& out_;
  std::vector<Pending> pending_;
  TTableOutputs* outer_;  // the table in progress before this one (none in a normal run)
};

// The end-of-run step: abandons the outputs of the table in progress, if any.
void AbandonOutputsInProgress();

}  // namespace velmora
