// The output files of one table, put in place whole or not at all. Each is written under a
// temporary name in the table's directory (Env::CreateTemporary, a name that no "*.Sql", "*.Dmp"
// or "*.dbf" pattern matches), and PutInPlace renames them over their final names, the one created
// last first (with a dump: the dump, then the script). Until then the earlier outputs of the table
// stay exactly as they were. A table that does not get there (an error raised, a fatal run-time
// error, Esc, a signal) leaves no file behind: its temporaries are deleted when the object is
// destroyed, or at the end of the run (AbandonOutputsInProgress), or, for a signal, through the
// platform.
//
// The outputs of a table can instead be a script on standard output, which a client reads as it
// comes: there a table that fails after some of its script was written ends the stream with a
// statement that the server refuses (a SIGNAL naming the table), so that the client stops with
// an error rather than taking the part for the whole; a table that fails before any of its script
// was written leaves nothing in the stream.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converter/text_output.h"

namespace velmora {

class TTableOutputs {
 public:
  // The outputs written through out into the directory dir (a path that ends in its
  // separator), or to standard output for dir kOutputToStandardOutput, of the table named table
  // in the statements; the table in progress until the object goes.
  TTableOutputs(TTextOutput& out, std::string dir, std::string table);
  ~TTableOutputs();
  TTableOutputs(const TTableOutputs&) = delete;
  TTableOutputs& operator=(const TTableOutputs&) = delete;

  // Opens out on a new temporary file for the output final_name (a name in the directory), after
  // removing the temporaries that ended runs left for it (Env::RemoveEndedTemporaries), both
  // under the directory's lock. A directory at that name is a failure (5, access denied), as
  // creating a file there would be. Returns 0 or the platform's code. On standard output: opens
  // out there.
  int Create(const std::string& final_name) { return Create(out_, final_name); }
  // The same on another output, which is then one of the table's outputs too.
  int Create(TTextOutput& out, const std::string& final_name);
  // Renames every temporary over its final name, holding the lock of the directory
  // (Env::LockDirectory) meanwhile, so that concurrent runs put their outputs in place one
  // after the other; out must be closed. On a failure it raises (RaisedError naming the file
  // and the reason), and the temporaries not yet renamed are deleted.
  void PutInPlace();
  // Closes every output without writing what it holds and removes every temporary not put in
  // place. On standard output, when part of the script was written: writes out what out holds and
  // then the statement that ends the stream with an error.
  void Abandon();

 private:
  // An output written under a temporary name and not yet renamed over its final name.
  struct Temporary {
    std::string temp;
    std::string path;        // of the final output
    std::string final_name;  // in messages
    TTextOutput* out;
  };

  TTextOutput& out_;
  std::string dir_;
  std::string table_;
  bool streaming_ = false;  // the script is being written to standard output
  std::vector<Temporary> temporaries_;
  TTableOutputs* outer_;  // the table in progress before this one (none in a normal run)
};

// The end-of-run step: abandons the outputs of the table in progress, if any.
void AbandonOutputsInProgress();

// The statement that ends a script stream in which table failed: the server refuses it with an
// error that names the table (in ASCII, the rest as "?").
std::string FailedStreamStatement(std::string_view table);

}  // namespace velmora
