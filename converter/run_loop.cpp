#include "converter/run_loop.h"

#include <algorithm>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <vector>

#include "converter/config.h"
#include "converter/convert_table.h"
#include "converter/direct_load.h"
#include "converter/exit_codes.h"
#include "converter/file_names.h"
#include "converter/table_context.h"
#include "converter/table_outputs.h"
#include "engine/dbf_file.h"
#include "engine/engine_state.h"
#include "engine/error_place.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

// Entries of any attributes but volume labels: read-only, hidden, system, directory, archive.
constexpr uint8_t kSearchMask = 55;

void ChangeDirOrRaise(const std::string& dir) {
  if (const int rc = CurrentEnv()->ChangeDir(dir); rc != 0) {
    Raise(rc, "cannot change to " + dir + ": " + ErrorReason(rc));
  }
}

// Messages start on a line of their own, also behind a progress line that ended without one.
void StartLine() {
  if (Con().WhereX() != 1) Con().Write("\r\n");
}

// A message line on a row of its own: what an earlier message left there goes, and plain-line
// output hands the line out again when it is the same as before.
void WriteMessageLine(const std::string& line) {
  Con().ClearToEndOfRow();
  Con().Write(line + "\r\n");
}

void ReportFailure(const std::string& dir, const std::string& base, const std::string& reason) {
  StartLine();
  WriteMessageLine("Directory: " + dir);
  WriteMessageLine("Error converting " + base + ": " + reason);
}

// The outputs of the run so far, each with the table it was written for (the full path of the
// table file less its extension): a table of the same name from another directory is not let
// replace them.
using WrittenOutputs = std::map<std::string, std::string>;

// A table whose header cannot describe it (a field type byte of no dialect, a header length
// beyond the file) fails alone, with the reason, and the run goes on. A file that is no table
// at all, and every other failure the engine reports, go to the procedure in place before.
class DamagedTablesFailAlone {
 public:
  DamagedTablesFailAlone() {
    before_ = EngineErrorProc;
    EngineErrorProc = Report;
  }
  ~DamagedTablesFailAlone() { EngineErrorProc = before_; }
  DamagedTablesFailAlone(const DamagedTablesFailAlone&) = delete;
  DamagedTablesFailAlone& operator=(const DamagedTablesFailAlone&) = delete;

 private:
  static void Report(int32_t code, int32_t op) {
    const std::string& reason = ReportingReason();
    if (code == ecNotATable && op == toOpen && !reason.empty() && reason != kNoVersionReason) {
      const std::string place = ErrorPlace(code, op, ReportingTableFile());
      SetReportingTableFile("");
      Raise(code, place);
    }
    before_(code, op);
  }

  static inline EngineErrorProcType before_ = nullptr;
};

// Converts the table of a directory entry, or with /direct loads it; false when it failed. The
// table directory is taken relative to start, the directory current when the run loop began; the
// outputs go into out_dir (empty: beside the table).
bool ConvertEntry(const TConfig& config, const std::string& dir_text, const std::string& dir_shown,
                  const std::string& start, const std::string& out_dir, WrittenOutputs* written,
                  const DirEntry& entry) {
  const std::string base = StripExtension(entry.name);
  try {
    // The engine opens the table by its bare name, so that its messages name the files as
    // they were found: the table's directory is the current one for it.
    if (!dir_text.empty()) {
      ChangeDirOrRaise(start);
      ChangeDirOrRaise(dir_text);
    }
    const std::string base_path = CurrentEnv()->FullPath(base);
    const std::string table_dir = base_path.substr(0, NameStart(base_path));
    const std::string output_name = OutputNameOf(base_path);
    if (config.Direct) {
      TTableContext context(config, table_dir, base, output_name);
      return LoadTableDirect(context);
    }
    const std::string script = (out_dir.empty() ? table_dir : out_dir) + output_name + ".Sql";
    if (out_dir != kOutputToStandardOutput) {
      if (auto it = written->find(script); it != written->end() && it->second != base_path) {
        Raise(reFileExists,
              "cannot write " + output_name + ".Sql: this run wrote it for " + it->second);
      }
    }
    TTableContext context(config, table_dir, base, output_name, out_dir);
    ConvertTable(context);
    written->emplace(script, base_path);
    return true;
  } catch (const ScriptNotCreated& e) {
    ReportFailure(dir_shown, base, e.what());
    Con().Flush();  // on the screen or in the log before the wait
    Con().Beep();
    WaitForKey();
  } catch (const RaisedError& e) {
    ReportFailure(dir_shown, base, e.what());
  } catch (const std::bad_alloc&) {
    ReportFailure(dir_shown, base, "out of memory");
  } catch (const std::exception& e) {  // other faults of this table
    ReportFailure(dir_shown, base, e.what());
  }
  return false;
}

// Converts every table that the file spec typed matches, here or through workers; returns the
// number of matches and counts the tables that failed here into *failed.
size_t ConvertSpec(const TConfig& config, const std::string& typed, const std::string& start,
                   const std::string& out_dir, WrittenOutputs* written, size_t* failed,
                   TTableWorkers* workers) {
  const std::string pattern = SearchPattern(TypedPath(typed));
  const std::string dir_text = DirectoryText(pattern);

  ChangeDirOrRaise(start);
  // Failures name the table's directory in full, the current one too.
  const std::string dir_shown = dir_text.empty() ? start : CurrentEnv()->FullPath(dir_text);
  std::vector<DirEntry> entries;
  CurrentEnv()->FindFiles(pattern, kSearchMask, &entries);  // a failed search finds nothing

  for (const DirEntry& entry : entries) {
    const auto convert = [&] {
      return ConvertEntry(config, dir_text, dir_shown, start, out_dir, written, entry);
    };
    if (workers) {
      workers->Run(StripExtension(entry.name), convert);
    } else if (!convert()) {
      ++*failed;
    }
  }
  return entries.size();
}

}  // namespace

std::string StripExtension(const std::string& name) {
  const size_t ext = ExtensionLength(CurrentEnv()->FullPath(name));
  return name.substr(0, name.size() - std::min(ext, name.size()));
}

namespace {

// Writes a line in the colour of refusals.
void Refuse(const std::string& line) {
  StartLine();
  Con().SetColor(12);
  WriteMessageLine(line);
  Con().SetColor(7);
}

// The directory of the outputs for the typed name: a full path that ends in its separator
// (relative names from the current directory), or empty after a refusal for a directory that
// cannot be entered.
std::string OutputDirectory(const std::string& typed) {
  Env* env = CurrentEnv();
  const std::string start = env->CurrentDir();
  const char separator = IsDirSeparator('/') ? '/' : '\\';
  std::string dir = env->FullPath(TypedPath(typed));
  if (dir.empty() || !IsDirSeparator(dir.back())) dir += separator;
  if (const int rc = env->ChangeDir(dir); rc != 0) {
    Refuse("cannot use the output directory \xAF" + typed + "\xAE: " + ErrorReason(rc));
    return {};
  }
  ChangeDirOrRaise(start);
  return dir;
}

}  // namespace

int ConvertAll() {
  const TConfig& config = Config();
  AddExitProc(AbandonOutputsInProgress);
  const DamagedTablesFailAlone damaged_tables;
  const std::string start = CurrentEnv()->CurrentDir();
  std::string out_dir;
  std::optional<TTableWorkers> workers;
  if (config.Direct) {  // no output is written
    PrepareDirectLoad();
    if (config.Connections > 1) workers.emplace(config.Connections);
  } else if (ScriptToStandardOutput(config)) {
    if (config.Dump) {
      Refuse("/dump cannot go to standard output: a dump is a file of its own");
      ShowUsage();
    }
    out_dir = kOutputToStandardOutput;
  } else if (!config.OutDir.empty()) {
    out_dir = OutputDirectory(config.OutDir);
    if (out_dir.empty()) return kExitTableFailed;
  }
  // Each file spec upper-cased (for messages) and as typed (searched).
  std::vector<std::string> specs = {config.FileSpec};
  std::vector<std::string> typed = {config.TypedFileSpecs.empty() ? config.FileSpec
                                                                  : config.TypedFileSpecs.back()};
  if (EveryArgumentIsASpec() && !config.FileSpecs.empty()) {
    specs = config.FileSpecs;
    typed = config.TypedFileSpecs;
  }

  size_t matches = 0;
  size_t failed = 0;
  WrittenOutputs written;
  for (size_t i = 0; i < specs.size(); ++i) {
    const std::string& spec = specs[i];
    const size_t found = ConvertSpec(config, i < typed.size() ? typed[i] : spec, start, out_dir,
                                     &written, &failed, workers ? &*workers : nullptr);
    matches += found;
    if (found == 0 && !spec.empty()) {
      ++failed;
      Refuse("cannot open file \xAF" + spec + "\xAE");
    }
  }
  if (workers) failed += workers->Finish();
  if (matches == 0) ShowUsage();
  return failed == 0 ? kExitDone : kExitTableFailed;
}

}  // namespace velmora
