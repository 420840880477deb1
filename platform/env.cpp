// The Env in force: the target's default unless a test replaced it.
#include "platform/env.h"

#include <algorithm>
#include <string>

#include "platform/runtime.h"

namespace velmora {

namespace {
Env* g_env = nullptr;
constexpr size_t kMaxTemporaryName = 255;
}  // namespace

// The 255-byte limit covers only the last name component, and the suffix stays whole: tag "1" and
// serial 12 give ".~1-12", which leaves 249 bytes for the base name.
std::string TemporaryName(std::string_view beside, std::string_view tag, uint32_t serial) {
  const std::string suffix =
      ".~" + std::string(tag) + "-" + std::to_string(static_cast<unsigned>(serial));
  const size_t name_start = beside.find_last_of("/\\") + 1;  // 0 without a directory part
  const size_t room = kMaxTemporaryName - std::min(suffix.size(), kMaxTemporaryName);
  std::string name(beside.substr(0, name_start + std::min(room, beside.size() - name_start)));
  return name + suffix;
}

// Takes the first serial whose name FindEntry does not report; an error from CreateFile is
// returned at once, without trying the next serial.
int Env::CreateTemporary(std::string_view beside, std::string* name, FileHandle* handle) {
  *handle = 0;
  for (uint32_t serial = 1; serial <= 10000; ++serial) {
    *name = TemporaryName(beside, "1", serial);
    DirEntry entry;
    if (FindEntry(*name, faAnyFile, &entry) == 0) continue;
    return CreateFile(*name, handle);
  }
  return reFileExists;
}

// The old `to` is deleted before the rename, so an error from RenameFile comes back with `to`
// already gone.
int Env::ReplaceFile(std::string_view from, std::string_view to) {
  DirEntry entry;
  if (FindEntry(to, faAnyFile, &entry) == 0) {
    if (entry.attr & faDirectory) return reAccessDenied;
    if (entry.attr & faReadOnly) SetAttributes(to, faArchive);
    if (const int rc = DeleteFile(to); rc != 0) return rc;
  }
  return RenameFile(from, to);
}

std::string FoldMessage(std::string_view message) {
  std::string text;
  bool blank = false;
  for (char c : message) {
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
      // A blank is only noted here and written before the next visible character, so " a\r\n b "
      // gives "a b".
      blank = !text.empty();
      continue;
    }
    if (blank) text += ' ';
    blank = false;
    text += c;
  }
  return text;
}

std::string ErrorReason(int code) {
  std::string text = FoldMessage(CurrentEnv()->ErrorMessage(code));
  while (!text.empty() && text.back() == '.') text.pop_back();
  // A lower-case second letter marks an ordinary word: "Access denied" loses its capital, "I/O
  // error" keeps it.
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

int Env::LockDirectory(std::string_view, int* token) {
  *token = 0;
  return 0;
}

void Env::UnlockDirectory(int) {}

void Env::RemoveEndedTemporaries(std::string_view) {}

Env* CurrentEnv() {
  return g_env ? g_env : DefaultEnv();
}

// Keeps the pointer without owning it; nullptr brings DefaultEnv back.
void SetEnv(Env* env) {
  g_env = env;
}

}  // namespace velmora
