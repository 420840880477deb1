// WinEnv: directory search, the current directory, attributes, renaming and deleting.
#include <cstdio>
#include <string>

#include "platform/ascii.h"
#include "platform/runtime.h"
#include "platform/win32/win_env.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_temporaries.h"

namespace velmora::win32 {

namespace {

// Carries out directory work by name: searching, changing directory, setting attributes, renaming,
// replacing, deleting and locking. Names are copied into std::string first, because the API needs
// a terminating zero that a string_view does not promise. Results are 0 or a run-time error
// number, and an error is fetched before any clean-up call that could overwrite it. LockDirectory
// and UnlockDirectory form a pair joined by a token from directory_locks_.
constexpr uint8_t kAttrBits = faReadOnly | faHidden | faSysFile | faDirectory | faArchive;

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Calls `fill(buffer, size)` until the buffer was large enough; "" when `fill` fails.
template <typename F>
std::string GrowingText(F fill) {
  std::string buf(MAX_PATH, '\0');
  for (;;) {
    DWORD n = fill(buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    // When the buffer is too small, n is the size needed including the final zero; when it fits, n
    // leaves the zero out. So n < size means success: a path of 300 characters first returns 301,
    // and the next round returns 300. The loop also covers a path that grows between two calls.
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(n + 1);
  }
}

}  // namespace

int WinEnv::FindFiles(std::string_view pattern, uint8_t mask, std::vector<DirEntry>* out) {
  out->clear();
  std::string p(pattern);
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(p.c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // A pattern that matches nothing is success with an empty list; a missing directory is still
    // an error.
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES ? 0 : RunErrorFromWin(e);
  }
  do {
    uint8_t attr = static_cast<uint8_t>(d.dwFileAttributes & kAttrBits);
    // An entry passes only if mask holds every one of its attribute bits: a file with faReadOnly
    // and faArchive is skipped when mask has faArchive alone. The continue still runs
    // FindNextFileA in the loop condition.
    if (IsDotEntry(d.cFileName) || (attr & ~mask) != 0) continue;
    DirEntry entry;
    entry.name = d.cFileName;
    entry.attr = attr;
    entry.size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    out->push_back(std::move(entry));
  } while (FindNextFileA(h, &d));
  // Taken before FindClose, which may change the last error. Running out of entries is the normal
  // end.
  DWORD e = GetLastError();
  FindClose(h);
  return e == ERROR_NO_MORE_FILES ? 0 : RunErrorFromWin(e);
}

int WinEnv::FindEntry(std::string_view name, uint8_t mask, DirEntry* entry) {
  std::vector<DirEntry> found;
  int rc = FindFiles(name, mask, &found);
  if (rc != 0) return rc;
  // Unlike FindFiles, a search for one entry treats an empty result as an error. With a wildcard,
  // the first match is delivered.
  if (found.empty()) return reFileNotFound;
  *entry = std::move(found.front());
  return 0;
}

int WinEnv::ChangeDir(std::string_view dir) {
  std::string d(dir);
  return SetCurrentDirectoryA(d.c_str()) ? 0 : LastRunError();
}

std::string WinEnv::CurrentDir() {
  return GrowingText([](char* buf, DWORD size) { return GetCurrentDirectoryA(size, buf); });
}

std::string WinEnv::FullPath(std::string_view name) {
  std::string n(name);
  std::string full = GrowingText(
      [&n](char* buf, DWORD size) { return GetFullPathNameA(n.c_str(), size, buf, nullptr); });
  // If the path cannot be resolved, the name comes back as given, so the result is empty only for
  // an empty name.
  return full.empty() ? n : full;
}

int WinEnv::SetAttributes(std::string_view name, uint8_t attr) {
  std::string n(name);
  // faDirectory is dropped because it cannot be set this way. With no bit left,
  // FILE_ATTRIBUTE_NORMAL is passed, the value that clears the others.
  DWORD a = attr & (faReadOnly | faHidden | faSysFile | faArchive);
  return SetFileAttributesA(n.c_str(), a == 0 ? FILE_ATTRIBUTE_NORMAL : a) ? 0 : LastRunError();
}

int WinEnv::RenameFile(std::string_view from, std::string_view to) {
  std::string f(from);
  std::string t(to);
  // MoveFileA fails if the target exists; overwriting is left to ReplaceFile.
  return MoveFileA(f.c_str(), t.c_str()) ? 0 : LastRunError();
}

int WinEnv::ReplaceFile(std::string_view from, std::string_view to) {
  std::string f(from);
  std::string t(to);
  const DWORD attr = GetFileAttributesA(t.c_str());
  const bool read_only = attr != INVALID_FILE_ATTRIBUTES &&
                         (attr & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                         (attr & FILE_ATTRIBUTE_READONLY) != 0;
  // MoveFileExA does not replace a read-only file, so the attribute must go first.
  if (read_only) SetFileAttributesA(t.c_str(), attr & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  if (MoveFileExA(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ReleaseTemporary(f);
    return 0;
  }
  // Saved before the attribute is put back, as that call could change the last error.
  const int rc = LastRunError();
  if (read_only) SetFileAttributesA(t.c_str(), attr);
  return rc;
}

int WinEnv::LockDirectory(std::string_view dir, int* token) {
  *token = 0;
  std::string full = FullPath(dir.empty() ? std::string_view(".") : dir);
  // A mutex name may not hold "\"; the path's characters are named by a hash of them.
  uint32_t hash = 2166136261u;
  for (char c : full) {
    // Capitals make two spellings of one path meet on the same mutex. Two different paths with
    // equal hashes would share one too, which only makes one wait for the other.
    hash = (hash ^ static_cast<uint8_t>(UpperAscii(c))) * 16777619u;
  }
  char name[64];
  std::snprintf(name, sizeof name, "Local\\velmora-directory-%08x", static_cast<unsigned>(hash));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr) return LastRunError();
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  // WAIT_ABANDONED also grants ownership: the previous holder ended without releasing the mutex.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    const int rc = LastRunError();
    CloseHandle(mutex);
    return rc;
  }
  *token = directory_locks_.Add(mutex);
  return 0;
}

// Must run on the thread that called LockDirectory, since a mutex belongs to a thread and
// ReleaseMutex fails on another.
void WinEnv::UnlockDirectory(int token) {
  HANDLE mutex = directory_locks_.Remove(token);
  if (mutex == INVALID_HANDLE_VALUE) return;
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

int WinEnv::DeleteFile(std::string_view name) {
  std::string n(name);
  ReleaseTemporary(n);
  return DeleteFileA(n.c_str()) ? 0 : LastRunError();
}

}  // namespace velmora::win32
