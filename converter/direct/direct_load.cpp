// The direct load over MariaDB Connector/C.
#include "converter/direct_load.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/config.h"
#include "converter/convert_table.h"
#include "converter/direct/worker_process.h"
#include "converter/exit_codes.h"
#include "converter/field_list.h"
#include "converter/index_plan.h"
#include "converter/insert_batches.h"
#include "converter/progress_count.h"
#include "converter/record_writer.h"
#include "converter/script_statements.h"
#include "converter/sql_names.h"
#include "converter/table_script.h"
#include "converter/text_output.h"
#include "engine/work_areas.h"
#include "platform/console.h"
#include "platform/profile.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr int kCountColumn = 20;

// The rows go in as inserts because the server takes no local infile (not because /ext asked).
bool g_no_local_infile = false;

// The server's answer as its client shows it: "ERROR 1045 (28000): Access denied ...".
std::string ServerError(MYSQL* mysql) {
  return "ERROR " + std::to_string(mysql_errno(mysql)) + " (" + mysql_sqlstate(mysql) +
         "): " + mysql_error(mysql);
}

// One connection to the server that the client option files name. Statements go one at a time:
// a server may run the rest of a query of several statements behind one that failed (a Galera
// node does behind a commit that passes its write-set limit, and the rename would then put an
// empty table in place).
class TConnection {
 public:
  TConnection() : mysql_(mysql_init(nullptr)) {
    if (mysql_ == nullptr) Raise(reNotEnoughMemory, "out of memory");
    mysql_options(mysql_, MYSQL_READ_DEFAULT_GROUP, "client");
    const unsigned int on = 1;
    mysql_options(mysql_, MYSQL_OPT_LOCAL_INFILE, &on);
    if (mysql_real_connect(mysql_, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0) == nullptr) {
      std::string why = "cannot connect to the server: " + ServerError(mysql_);
      mysql_close(mysql_);
      mysql_ = nullptr;
      Raise(reAccessDenied, why);
    }
  }
  ~TConnection() { mysql_close(mysql_); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  MYSQL* get() const { return mysql_; }

  // Runs one statement; raises with the server's text.
  void Run(std::string_view sql) {
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) Fail();
    if (MYSQL_RES* result = mysql_store_result(mysql_)) {
      mysql_free_result(result);
    } else if (mysql_field_count(mysql_) != 0) {
      Fail();
    }
  }

  // Runs the statements of a script's text one after the other, as the client would.
  void RunScript(std::string_view script) {
    for (const std::string& statement : ScriptStatements(script)) Run(statement);
  }

  // The first value of a query's result; nullopt for NULL or no row.
  std::optional<std::string> Value(std::string_view sql) {
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) Fail();
    MYSQL_RES* result = mysql_store_result(mysql_);
    if (result == nullptr) Fail();
    std::optional<std::string> value;
    if (MYSQL_ROW row = mysql_fetch_row(result); row != nullptr && row[0] != nullptr) {
      value = row[0];
    }
    mysql_free_result(result);
    return value;
  }

  // Runs Sql for the clean-up after a failure: whether the server took it, and nothing raised.
  bool TryRun(std::string_view sql) noexcept {
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) return false;
    if (MYSQL_RES* result = mysql_store_result(mysql_)) mysql_free_result(result);
    return mysql_errno(mysql_) == 0;
  }

  // Whether the server has gone from the connection.
  bool Lost() const {
    const unsigned int error = mysql_errno(mysql_);
    return error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST;
  }

  [[noreturn]] void Fail() { Raise(reDiskWriteError, "the load failed: " + ServerError(mysql_)); }

 private:
  MYSQL* mysql_;
};

// The table's records converted one at a time as the record writer writes them (a dump's lines or
// /ext rows, as the run's settings say), with the progress line's count and Esc.
class TRecordSource {
 public:
  TRecordSource(TTableContext& context, const std::vector<TFieldInfo>& fields, CandidateKeys& keys,
                int count_column)
      : reader_(context.reader),
        keys_(keys),
        writer_(context.settings, rows_, context.table, fields, context.memo_found),
        progress_(Con(), count_column, [this] { return reader_.RecordCount(); }),
        pause_(ActiveProfile().pause_every_hundred) {
    rows_.OpenInMemory();
    reader_.Start(context.settings.KeepDeleted != 0);
  }

  bool AtEnd() const { return aborted_ || reader_.AtEnd(); }
  bool Aborted() const { return aborted_; }

  // The next record's text, valid until the next call; false at the end of the table or after
  // Esc.
  bool Next(std::string_view* text) {
    if (AtEnd()) return false;
    progress_.Show(reader_.RecordNumber());
    rows_.ClearHeld();
    writer_.WriteRecord();
    AddRecordKeys(keys_);
    *text = rows_.Held();
    reader_.Next();
    if (progress_.EscAfterRecord(reader_.RecordNumber(), pause_)) aborted_ = true;
    return true;
  }

 private:
  TTableReader& reader_;
  CandidateKeys& keys_;
  TTextOutput rows_;
  TRecordWriter writer_;
  ProgressCount progress_;
  const bool pause_;
  bool aborted_ = false;
};

// The lines of the dump handed to "load data local infile" through the library's callbacks, one
// part within the bound a statement. Nothing thrown may cross the library: a failure of the
// conversion ends the statement with an error and is thrown again behind it.
class TInfileFeed {
 public:
  TInfileFeed(TRecordSource& source, TTransactionBound bound) : source_(source), bound_(bound) {}

  // Whether rows are left for another part.
  bool More() const { return held_ || !source_.AtEnd(); }
  void StartPart() { used_ = 0; }
  void ThrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  static int Init(void** feed, const char*, void* self) {
    *feed = self;
    return 0;
  }
  static int Read(void* feed, char* buffer, unsigned int size) {
    return static_cast<TInfileFeed*>(feed)->Fill(buffer, size);
  }
  static void End(void*) {}
  static int Error(void* feed, char* message, unsigned int size) {
    const TInfileFeed& self = *static_cast<TInfileFeed*>(feed);
    const std::string_view text = self.failure_ ? "the conversion stopped" : "aborted by user";
    const size_t n = std::min<size_t>(text.size(), size > 0 ? size - 1 : 0);
    std::memcpy(message, text.data(), n);
    if (size > 0) message[n] = '\0';
    return CR_UNKNOWN_ERROR;
  }

 private:
  int Fill(char* buffer, unsigned int size) noexcept {
    try {
      size_t filled = 0;
      while (filled < size) {
        if (at_ == line_.size() && !NextLine()) break;
        const size_t n = std::min<size_t>(size - filled, line_.size() - at_);
        std::memcpy(buffer + filled, line_.data() + at_, n);
        filled += n;
        at_ += n;
      }
      if (source_.Aborted()) return -1;
      return static_cast<int>(filled);
    } catch (...) {
      failure_ = std::current_exception();
      return -1;
    }
  }

  // Takes the next line into the part, unless it would take the part past the bound (it is then
  // held for the next part) or the table has ended.
  bool NextLine() {
    if (!held_) {
      if (!source_.Next(&line_)) return false;
      held_ = true;
    }
    const uint64_t weight = line_.size() + bound_.row_overhead;
    if (bound_.Full(used_, weight)) {
      at_ = line_.size();
      return false;
    }
    used_ += weight;
    held_ = false;
    at_ = 0;
    return true;
  }

  TRecordSource& source_;
  TTransactionBound bound_;
  std::string_view line_;
  size_t at_ = 0;
  bool held_ = false;  // line_ is converted but not in a part yet
  uint64_t used_ = 0;  // of the part under way, as the bound counts it
  std::exception_ptr failure_;
};

// Multi-row inserts of /ext rows, committed within the bound. A statement is sent while the next
// one is converted, and its answer read before the next is sent.
class TDirectInserts {
 public:
  TDirectInserts(TConnection& connection, std::string head, TTransactionBound bound)
      : connection_(connection), head_(std::move(head)), bound_(bound) {}
  ~TDirectInserts() {
    // After a failure: the answer of the statement in flight, so that the connection can be used.
    if (in_flight_) mysql_read_query_result(connection_.get());
  }
  TDirectInserts(const TDirectInserts&) = delete;
  TDirectInserts& operator=(const TDirectInserts&) = delete;

  void Add(std::string_view row) {
    const uint64_t weight = 2 * uint64_t{row.size()} + bound_.row_overhead;
    if (bound_.Full(transaction_, weight)) {
      Send();
      Wait();
      connection_.Run("commit");
      transaction_ = 0;
    }
    transaction_ += weight;
    if (!statement_.empty() &&
        statement_.size() + 1 + row.size() + 1 <= TInsertBatches::kMaxStatement) {
      statement_ += ',';
    } else {
      Send();
      statement_ = head_;
    }
    statement_ += row;
  }

  // Sends what is left and reads every answer.
  void Finish() {
    Send();
    Wait();
  }

 private:
  void Send() {
    if (statement_.empty()) return;
    Wait();
    sending_.swap(statement_);
    statement_.clear();
    if (mysql_send_query(connection_.get(), sending_.data(), sending_.size()) != 0) {
      connection_.Fail();
    }
    in_flight_ = true;
  }
  void Wait() {
    if (!in_flight_) return;
    in_flight_ = false;
    if (mysql_read_query_result(connection_.get()) != 0) connection_.Fail();
  }

  TConnection& connection_;
  const std::string head_;
  TTransactionBound bound_;
  std::string statement_;
  std::string sending_;
  bool in_flight_ = false;
  uint64_t transaction_ = 0;
};

// The rows of the table into the table they go into; false after Esc.
bool LoadRows(TConnection& connection, TTableContext& context,
              const std::vector<TFieldInfo>& fields, CandidateKeys& keys, int count_column) {
  const TTransactionBound bound = TableTransactionBound(context, fields);
  TRecordSource source(context, fields, keys, count_column);
  if (context.settings.Dump) {
    TInfileFeed feed(source, bound);
    mysql_set_local_infile_handler(connection.get(), TInfileFeed::Init, TInfileFeed::Read,
                                   TInfileFeed::End, TInfileFeed::Error, &feed);
    const std::string statement = DirectLoadStatement(context, fields);
    do {
      feed.StartPart();
      const int rc = mysql_real_query(connection.get(), statement.data(), statement.size());
      feed.ThrowFailure();
      if (source.Aborted()) return false;
      if (rc != 0) connection.Fail();
      connection.Run("commit");
    } while (feed.More());
  } else {
    TDirectInserts inserts(connection, ExtendedInsertHead(context, fields), bound);
    std::string_view row;
    while (source.Next(&row)) inserts.Add(row);
    inserts.Finish();
    if (source.Aborted()) return false;
  }
  return true;
}

}  // namespace

bool DirectLoadBuilt() {
  return true;
}

void PrepareDirectLoad() {
  bool dump = false;
  if (!Config().Extended) {  // /ext asks for the inserts
    try {
      TConnection connection;
      dump = connection.Value("select @@local_infile") == "1";
      g_no_local_infile = !dump;
    } catch (const RaisedError&) {
      // Each table's connection reports why.
    }
  }
  SetDirectRows(dump);
}

bool LoadTableDirect(TTableContext& context) {
  const TConfig& config = context.settings;
  Console& con = Con();
  const std::string& table = context.table;  // its long name once the index plan has it
  if (!InWorkerProcess()) {
    con.GotoXY(1, 2);
    con.Write("press <Esc> to abort");
  }
  con.GotoXY(1, 3);
  con.ClearToEndOfRow();
  con.Write(context.output_name);
  const int count_column = std::max(kCountColumn, static_cast<int>(context.output_name.size()) + 2);

  std::vector<TFieldInfo> fields = context.reader.Fields();
  const size_t columns = fields.size() + (KeyColumnWritten(config, fields.size()) ? 1 : 0);
  if (columns > kMaxColumns) {
    Raise(reRangeCheck, std::to_string(columns) + " columns, more than the " +
                            std::to_string(kMaxColumns) + " a server table takes");
  }
  const TableIndexPlan plan = PlanIndexes(context, &fields);
  CandidateKeys keys(plan, fields);
  std::vector<std::string> messages = plan.messages;

  TConnection connection;
  if (config.DbName.empty() && !connection.Value("select database()")) {
    Raise(reInvalidParameter,
          "no database: name one with /db<name> or as database= in the [client] group of "
          "~/.my.cnf");
  }
  // After a failure or Esc the old table stays, and what this load made goes: over a new
  // connection when the server has closed this one (a statement too large, a restart).
  const auto abandon = [&connection, &config, &table] {
    connection.TryRun("rollback");
    if (!config.AddDrop) return;
    const std::string drop =
        "drop table if exists " + QuoteIdentifier(NameWithSuffix(table, "~new"));
    if (connection.TryRun(drop) || !connection.Lost()) return;
    try {
      TConnection again;
      if (!config.DbName.empty()) again.TryRun("use " + QuoteIdentifier(config.DbName));
      again.TryRun(drop);
    } catch (const RaisedError&) {
      // The next load removes it.
    }
  };
  bool loaded = false;
  try {
    TTextOutput text;
    text.OpenInMemory();
    WriteScriptHead(text, context, fields);
    connection.RunScript(text.Held());
    loaded = LoadRows(connection, context, fields, keys, count_column);
    if (loaded) {
      // The indexes are made once the rows are in, on the new table before it takes the old
      // one's place.
      text.ClearHeld();
      IndexStatementOptions index_options = TableIndexOptions(config, fields.size());
      index_options.text_columns = TableColumnTypes(context, fields).text;
      WriteIndexStatements(text, FilledTableName(context), fields, plan, keys, index_options,
                           &messages);
      WriteScriptTail(text, context);
      connection.RunScript(text.Held());
    }
  } catch (...) {
    abandon();
    throw;
  }
  con.GotoXY(count_column, con.WhereY());
  if (!loaded) {
    abandon();
    con.Write("Aborted by user!       ");
    Halt(kExitAborted);
  }
  con.Write(g_no_local_infile ? "done! as inserts: the server takes no local infile"
                              : "done!                  ");
  ShowTableNotes(context, messages);
  return true;
}

}  // namespace velmora
