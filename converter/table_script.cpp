#include "converter/table_script.h"

#include <string>

#include "converter/code_page_conversion.h"
#include "converter/config.h"
#include "converter/field_types.h"
#include "converter/insert_batches.h"
#include "converter/sql_names.h"
#include "converter/version.h"
#include "platform/runtime.h"

namespace velmora {

bool KeyColumnWritten(const TConfig& settings, size_t field_count) {
  return settings.AddId || field_count == 0;
}

namespace {

// Rows in multi-row statements, committed in large transactions: asked by /ext, and only where
// the script contains the rows; a direct load's rows, whichever form they take, go in so too.
bool Extended(const TConfig& settings) {
  return settings.Extended && (!settings.Dump || settings.Direct);
}

// With /ext the rows go into a new table, which takes the table's place in one rename when they
// are all in: a reader sees the old table or the whole new one, and a load that fails or is cut
// off leaves the old table as it was. /nodrop fills the table under its own name, as before.
bool Swapped(const TConfig& settings) {
  return Extended(settings) && settings.AddDrop;
}

std::string NewTable(std::string_view table) {
  return QuoteIdentifier(NameWithSuffix(table, "~new"));
}

}  // namespace

std::string FilledTableName(const TTableContext& context) {
  return Swapped(context.settings) ? NameWithSuffix(context.table, "~new") : context.table;
}

namespace {

std::string OldTable(std::string_view table) {
  return QuoteIdentifier(NameWithSuffix(table, "~old"));
}

// The table the rows go into.
std::string FilledTable(const TTableContext& context) {
  return QuoteIdentifier(FilledTableName(context));
}

// Lock statements: not with the swap, where no other session knows the new table until it is
// whole, and where a locked session could neither fill it nor rename it.
bool Locked(const TConfig& settings) {
  return settings.LockMode != ' ' && !Swapped(settings);
}

}  // namespace

TTransactionBound TableTransactionBound(const TTableContext& context,
                                        const std::vector<TFieldInfo>& fields) {
  return {uint64_t{context.settings.TransactionMB} << 20, RowOverhead(fields)};
}

bool KeyValueWritten(const TConfig& settings, size_t field_count) {
  return KeyColumnWritten(settings, field_count) && !(Extended(settings) && field_count > 0);
}

std::string ExtendedInsertHead(const TTableContext& context,
                               const std::vector<TFieldInfo>& fields) {
  const TConfig& c = context.settings;
  std::string head = "insert into " + FilledTable(context);
  if (KeyColumnWritten(c, fields.size()) && !KeyValueWritten(c, fields.size())) {
    for (size_t i = 0; i < fields.size(); ++i) head += (i == 0 ? " (" : ",") + fields[i].column;
    head += ")";
  }
  return head + " values";
}

TColumnChoice TableColumnTypes(const TTableContext& context,
                               const std::vector<TFieldInfo>& fields) {
  const TConfig& c = context.settings;
  return ChooseColumnTypes(fields, {KeyColumnWritten(c, fields.size()), c.NotNull != 0,
                                    ServerCharsetName(context.text.OutputCodePage())});
}

void WriteScriptHead(TTextOutput& out, const TTableContext& context,
                     const std::vector<TFieldInfo>& fields) {
  const TConfig& c = context.settings;
  const std::string_view table = context.table;
  const std::string t = QuoteIdentifier(table);
  // The script's character set is the table's too: the server then stores the text as it is
  // written, whatever the database's own set, and a row's size is known.
  const std::string_view charset = ServerCharsetName(context.text.OutputCodePage());
  const TColumnChoice columns = TableColumnTypes(context, fields);
  if (!columns.Fits()) Raise(reRangeCheck, columns.Failure());
  out.WriteLine("# MySQL script created by velmora " + std::string(kVersion));
  out.WriteLine("# thanks to the two friends who tested the first releases and sent reports");
  out.WriteLine("# a current port of MySQL for OS/2 is listed at https://www.example.org/os2/ ");
  out.WriteLine("");
  // The character set of the script's bytes, so that no client setting changes the text.
  if (!charset.empty()) out.WriteLine("/*!40101 SET NAMES " + std::string(charset) + " */;");
  // A mode that takes what the script writes: values escaped with backslashes, 0 for the key
  // column, blank dates and unknown logical values.
  out.WriteLine("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_ENGINE_SUBSTITUTION' */;");
  out.WriteLine("");
  if (c.Flush) {
    out.WriteLine("flush tables;");
    out.WriteLine("");
  }
  if (!c.DbName.empty()) {
    out.WriteLine("use " + QuoteIdentifier(c.DbName) + ";");
    out.WriteLine("");
  }
  if (Swapped(c)) {
    // What a load cut off before its end left behind.
    out.WriteLine("# the rows go into a new table, which replaces " + t + " at the end");
    out.WriteLine("drop table if exists " + NewTable(table) + ", " + OldTable(table) + ";");
    out.WriteLine("");
  } else if (c.AddDrop) {
    out.WriteLine("# delete table if already exists");
    out.WriteLine("drop table if exists " + t + ";");
    out.WriteLine("");
  }
  out.WriteLine("# create a new table");
  out.WriteLine("create table " + FilledTable(context) + " (");
  if (KeyColumnWritten(c, fields.size())) {
    std::vector<std::string> names;
    names.reserve(fields.size());
    for (const TFieldInfo& f : fields) names.push_back(f.column_name);
    out.WriteLine("  " + QuoteIdentifier(KeyColumnName(table, names)) +
                  " int unsigned not null auto_increment primary key" +
                  (fields.empty() ? "" : ","));
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    const TFieldInfo& f = fields[i];
    std::string line = "  " + f.column + " " + columns.types[i];
    if (c.NotNull && !ColumnIsNullable(f)) line += " not null";
    if (i + 1 < fields.size()) line += ",";
    out.WriteLine(line);
  }
  // With /ext the server builds the empty table in one go (the checks set off below); its
  // automatic statistics, which would see it empty all the while and recalculate without a
  // pause, are off until the rows are in.
  std::string end = ")";
  if (!charset.empty()) {
    end += " character set ";
    end += charset;
  }
  out.WriteLine(end + (Extended(c) ? " /*M!100600 STATS_AUTO_RECALC=0 */;" : ";"));
  out.WriteLine("");
  // Before the lock: a lock taken with a transaction open would commit it.
  if (Extended(c)) {
    out.WriteLine("set @OLD_AUTOCOMMIT=@@AUTOCOMMIT, AUTOCOMMIT=0;");
    // Before the first row: an empty InnoDB table filled in one transaction with both checks
    // off is built without an undo record a row (MariaDB 10.6 and later). The table has no
    // secondary or foreign keys for them to check.
    out.WriteLine(
        "set @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0, "
        "@OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0;");
    out.WriteLine("");
  }
  if (Locked(c)) {
    out.WriteLine("lock tables " + t + (c.LockMode == 'R' ? " read;" : " write;"));
    out.WriteLine("");
  }
}

namespace {

// The dump's character set in the load statement, with a blank in front; empty when the server
// has no name for the output page.
std::string DumpCharset(const TCodePageConversion& text) {
  const std::string_view charset = ServerCharsetName(text.OutputCodePage());
  return charset.empty() ? std::string() : " character set " + std::string(charset);
}

}  // namespace

void WriteLoadStatements(TTextOutput& out, const TTableContext& context, size_t parts) {
  const std::string& table = context.table;
  for (size_t part = 1; part <= parts; ++part) {
    out.WriteLine("load data local infile '" +
                  StringLiteral(DumpPartName(context.output_name, part)) + "' into table " +
                  QuoteIdentifier(table) + DumpCharset(context.text) +
                  " fields terminated by '\\t' lines terminated by '\\r\\n';");
    out.WriteLine("");
  }
}

std::string DirectLoadStatement(const TTableContext& context,
                                const std::vector<TFieldInfo>& fields) {
  const TConfig& c = context.settings;
  std::string columns;
  if (KeyColumnWritten(c, fields.size()) && !KeyValueWritten(c, fields.size())) {
    for (size_t i = 0; i < fields.size(); ++i) columns += (i == 0 ? " (" : ",") + fields[i].column;
    columns += ")";
  }
  return "load data local infile '" + StringLiteral(context.table) + "' into table " +
         FilledTable(context) + DumpCharset(context.text) +
         " fields terminated by '\\t' lines terminated by '\\r\\n'" + columns;
}

void WriteScriptTail(TTextOutput& out, const TTableContext& context) {
  const TConfig& c = context.settings;
  out.WriteLine("");
  if (Extended(c)) {
    out.WriteLine("commit;");
    out.WriteLine("");
  }
  if (Locked(c)) {
    out.WriteLine("unlock tables;");
    out.WriteLine("");
  }
  if (Extended(c)) {
    out.WriteLine("set AUTOCOMMIT=@OLD_AUTOCOMMIT;");
    out.WriteLine(
        "set UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS, FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS;");
    // The table's statistics as every table has them, recalculated now that the rows are in.
    out.WriteLine("/*M!100600 alter table " + FilledTable(context) +
                  " STATS_AUTO_RECALC=DEFAULT */;");
    out.WriteLine("");
  }
  if (Swapped(c)) {
    // One rename puts the new table in place of the old one; a table to rename must exist, so
    // a first load makes an empty one for a moment.
    const std::string_view table = context.table;
    const std::string t = QuoteIdentifier(table);
    out.WriteLine("# the new table in place of the old one, in one step");
    out.WriteLine("create table if not exists " + t + " like " + NewTable(table) + ";");
    out.WriteLine("rename table " + t + " to " + OldTable(table) + ", " + NewTable(table) + " to " +
                  t + ";");
    out.WriteLine("drop table " + OldTable(table) + ";");
    out.WriteLine("");
  }
  WriteSqlModeRestore(out);
}

void WriteSqlModeRestore(TTextOutput& out) {
  out.WriteLine("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;");
}

}  // namespace velmora
