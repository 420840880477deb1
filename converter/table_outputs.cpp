#include "converter/table_outputs.h"

#include <utility>

#include "converter/config.h"
#include "converter/sql_names.h"
#include "platform/env.h"
#include "platform/runtime.h"

namespace velmora {

namespace {
TTableOutputs* g_in_progress = nullptr;
}

TTableOutputs::TTableOutputs(TTextOutput& out, std::string dir, std::string table)
    : out_(out), dir_(std::move(dir)), table_(std::move(table)), outer_(g_in_progress) {
  g_in_progress = this;
}

// Objects must go in the reverse order of their making, as each puts back the pointer it found.
TTableOutputs::~TTableOutputs() {
  Abandon();
  g_in_progress = outer_;
}

int TTableOutputs::Create(TTextOutput& out, const std::string& final_name) {
  if (dir_ == kOutputToStandardOutput) {
    out.OpenStandardOutput();
    streaming_ = true;
    return 0;
  }
  Env* env = CurrentEnv();
  std::string path = dir_ + final_name;
  DirEntry entry;
  if (env->FindEntry(path, faAnyFile, &entry) == 0 && (entry.attr & faDirectory)) {
    return reAccessDenied;
  }
  // The temporaries that ended runs left for this output are removed first; the lock keeps a new
  // run from making its temporary between the search for them and their removal.
  int lock = 0;
  const int locked = env->LockDirectory(dir_, &lock);
  if (locked == 0) env->RemoveEndedTemporaries(path);
  std::string temp;
  const int rc = out.CreateTemporary(path, &temp);
  if (locked == 0) env->UnlockDirectory(lock);
  if (rc == 0) temporaries_.push_back({std::move(temp), std::move(path), final_name, &out});
  return rc;
}

void TTableOutputs::PutInPlace() {
  if (streaming_) {
    streaming_ = false;  // written out whole by the Close before
    return;
  }
  Env* env = CurrentEnv();
  // Another run on the same table puts its outputs in place before or after these, never
  // between a dump and its script.
  int lock = 0;
  const int locked = env->LockDirectory(dir_, &lock);
  std::string what;
  int rc = 0;
  while (!temporaries_.empty()) {
    const Temporary& last = temporaries_.back();
    rc = env->ReplaceFile(last.temp, last.path);
    if (rc != 0) {
      what = "cannot replace " + last.final_name + ": " + ErrorReason(rc);
      break;
    }
    temporaries_.pop_back();
  }
  if (locked == 0) env->UnlockDirectory(lock);
  if (rc != 0) {
    Abandon();
    Raise(rc, what);
  }
}

void TTableOutputs::Abandon() {
  if (streaming_ && out_.WrittenOut() > 0) {
    // After whole lines of the script, or inside a multi-row INSERT: either way the client
    // reads the statement as an error.
    try {
      out_.Write("\r\n" + FailedStreamStatement(table_) + "\r\n");
      out_.Close();
    } catch (const RaisedError&) {
      // The stream is gone: nothing more can reach the client.
    }
  }
  streaming_ = false;
  out_.Discard();
  for (const Temporary& p : temporaries_) p.out->Discard();
  Env* env = CurrentEnv();
  for (const Temporary& p : temporaries_) env->DeleteFile(p.temp);
  temporaries_.clear();
}

void AbandonOutputsInProgress() {
  if (g_in_progress) g_in_progress->Abandon();
}

std::string FailedStreamStatement(std::string_view table) {
  std::string name;
  for (char c : table.substr(0, kMaxIdentifier)) name += c >= 0x20 && c < 0x7F ? c : '?';
  return "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '" +
         StringLiteral("velmora: table " + name + " failed, its rows are not all here") + "';";
}

}  // namespace velmora
