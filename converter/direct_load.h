// The direct load (/direct): each table goes straight into the server instead of into files,
// over MariaDB Connector/C, to the server, user and database that the client option files name
// (the [client] group of /etc/mysql/my.cnf, $MYSQL_HOME/my.cnf and ~/.my.cnf, the later ones
// first) or, where they name none, the library's environment variables. No password is ever
// taken from the command line.
//
// The statements are those of a /ext script: the rows go into "T~new", in transactions within
// the bound of /txn, and one rename puts it in the table's place at the end; a load that fails
// drops "T~new" and leaves the table as it was. The rows go in through "load data local infile"
// fed from memory where the server takes local infile (no file is written), else as /ext's
// multi-row inserts. A server error fails the table with the server's own text; the run goes on.
//
// With /conn<N> up to N tables are loaded at once, each by a process of its own (the engine's
// work areas belong to one thread) whose console lines reach the console whole when its table
// is done.
//
// A build without the library (the Windows program) has none of it: DirectLoadBuilt says so,
// and a run that asks for it is refused.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "converter/table_context.h"

namespace velmora {

// Whether this program can load directly.
bool DirectLoadBuilt();

// Before the first table of a run with /direct: refuses the run (exit 1) in a build without the
// direct load; otherwise asks the server whether it takes local infile and sets the form of the
// rows (SetDirectRows). A server that cannot be reached leaves that to each table's own
// connection, which reports why.
void PrepareDirectLoad();

// Loads the table of the context, showing its progress line; true when it is in place. Raises
// (RaisedError with the server's text) when the server refuses it, after dropping what the load
// made; Esc ends the program with kExitAborted after the same.
bool LoadTableDirect(TTableContext& context);

// Tables converted at once, each in a process of its own, at most a given number at a time.
// Each one's console lines are shown together when it ends; Esc ends the others and the run.
class TTableWorkers {
 public:
  explicit TTableWorkers(size_t most);
  ~TTableWorkers();
  TTableWorkers(const TTableWorkers&) = delete;
  TTableWorkers& operator=(const TTableWorkers&) = delete;

  // Runs Convert in a new process once fewer than the most are running; name is shown while it
  // runs. Convert returns whether the table is in place.
  void Run(const std::string& name, const std::function<bool()>& convert);
  // Waits for every process; returns how many tables failed. A fatal run-time error in one of
  // them ends the run with its number once the others are done.
  size_t Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velmora
