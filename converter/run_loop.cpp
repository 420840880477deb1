#include "converter/run_loop.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "converter/config.h"
#include "converter/convert_table.h"
#include "converter/exit_codes.h"
#include "converter/file_names.h"
#include "converter/table_context.h"
#include "converter/table_outputs.h"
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

void ReportFailure(const std::string& dir, const std::string& base, const std::string& reason) {
  StartLine();
  Con().Write("Directory: " + dir + "\r\n");
  Con().Write("Error converting " + base + ": " + reason + "\r\n");
}

// Converts every table that the file spec typed matches; returns the number of matches and
// counts the tables that failed into *failed. The table directory is taken relative to start,
// the directory current when the run loop began.
size_t ConvertSpec(const TConfig& config, const std::string& typed, const std::string& start,
                   size_t* failed) {
  const std::string pattern = SearchPattern(TypedPath(typed));
  const std::string dir_text = DirectoryText(pattern);

  ChangeDirOrRaise(start);
  // Failures name the table's directory in full, the current one too.
  const std::string dir_shown = dir_text.empty() ? start : CurrentEnv()->FullPath(dir_text);
  std::vector<DirEntry> entries;
  CurrentEnv()->FindFiles(pattern, kSearchMask, &entries);  // a failed search finds nothing

  for (const DirEntry& entry : entries) {
    const std::string base = StripExtension(entry.name);
    try {
      // The engine opens the table by its bare name, so that its messages name the files as
      // they were found: the table's directory is the current one for it.
      if (!dir_text.empty()) {
        ChangeDirOrRaise(start);
        ChangeDirOrRaise(dir_text);
      }
      const std::string base_path = CurrentEnv()->FullPath(base);
      TTableContext context(config, base_path.substr(0, NameStart(base_path)), base,
                            OutputNameOf(base_path));
      ConvertTable(context);
    } catch (const ScriptNotCreated& e) {
      ReportFailure(dir_shown, base, e.what());
      ++*failed;
      Con().Flush();  // on the screen or in the log before the wait
      Con().Beep();
      WaitForKey();
    } catch (const RaisedError& e) {
      ReportFailure(dir_shown, base, e.what());
      ++*failed;
    } catch (const std::bad_alloc&) {
      ReportFailure(dir_shown, base, "out of memory");
      ++*failed;
    } catch (const std::exception& e) {  // other faults of this table
      ReportFailure(dir_shown, base, e.what());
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

int ConvertAll() {
  const TConfig& config = Config();
  AddExitProc(AbandonOutputsInProgress);
  const std::string start = CurrentEnv()->CurrentDir();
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
  for (size_t i = 0; i < specs.size(); ++i) {
    const std::string& spec = specs[i];
    const size_t found = ConvertSpec(config, i < typed.size() ? typed[i] : spec, start, &failed);
    matches += found;
    if (found == 0 && !spec.empty()) {
      ++failed;
      StartLine();
      Con().SetColor(12);
      Con().Write("cannot open file \xAF" + spec + "\xAE\r\n");
      Con().SetColor(7);
    }
  }
  if (matches == 0) ShowUsage();
  return failed == 0 ? kExitDone : kExitTableFailed;
}

}  // namespace velmora
