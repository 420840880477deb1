// PosixEnv: directory search, names and attributes, the current directory, clock and memory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/errno_map.h"
#include "platform/posix/held_temporaries.h"
#include "platform/posix/name_resolve.h"
#include "platform/posix/posix_env.h"
#include "platform/posix/run_mark.h"
#include "platform/runtime.h"
#include "platform/wildcard.h"

namespace velmora {

namespace {

// The attribute bits of an entry, or false for a kind of entry that is never delivered.
bool EntryAttributes(const std::string& path, std::string_view name, DirEntry* entry) {
  // stat follows links, so a link is reported as the file or directory it leads to, and a dangling
  // one fails here.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    entry->attr = faDirectory;
    entry->size = 0;
  } else if (S_ISREG(st.st_mode)) {
    entry->attr = faArchive;
    entry->size = static_cast<uint64_t>(st.st_size);
  } else {
    return false;
  }
  if (!name.empty() && name[0] == '.') entry->attr |= faHidden;
  // Without any write permission bit a file counts as read-only even for a user who could write
  // it anyway (root), so that what SetAttributes set reads back.
  if (access(path.c_str(), W_OK) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    entry->attr |= faReadOnly;
  }
  entry->name = std::string(name);
  return true;
}

// An entry passes only if each of its bits is also in the mask: attr 0x03 against mask 0x01 leaves
// 0x02, so it is refused.
bool Fits(uint8_t attr, uint8_t mask) {
  return (attr & ~mask) == 0;
}

// Splits `path` after its last "/" into the directory part (with the "/") and the name.
void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  // "a/b.dbf" gives "a/" and "b.dbf", a bare name gives an empty directory, and "a/" gives an
  // empty name. Joining the two parts always restores the path.
  size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty path means the current directory, which is what SplitPath yields for a bare name.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int PosixEnv::FindFiles(std::string_view pattern, uint8_t mask, std::vector<DirEntry>* out) {
  out->clear();
  std::string dir, name;
  SplitPath(std::string(pattern), &dir, &name);
  dir = ResolveName(dir);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return errno == ENOENT ? rePathNotFound : RunErrorFromErrno(errno);
  // A pattern that is empty or ends in "/" matches nothing, yet succeeds. The test comes after
  // opendir so that a missing directory is still reported.
  if (name.empty()) {
    closedir(d);
    return 0;
  }
  while (dirent* e = readdir(d)) {
    std::string_view entry_name = e->d_name;
    if (entry_name == "." || entry_name == ".." || !WildcardMatch(name, entry_name)) continue;
    DirEntry entry;
    // An entry removed since readdir returned it fails in EntryAttributes and is skipped, without
    // ending the search.
    if (EntryAttributes(dir + std::string(entry_name), entry_name, &entry) &&
        Fits(entry.attr, mask)) {
      out->push_back(std::move(entry));
    }
  }
  closedir(d);
  // A name without wildcards names one file: the one it resolves to.
  if (name.find_first_of("*?") == std::string::npos && out->size() > 1) {
    // The choice is among entries that already passed the mask. Names within one directory are
    // unique, so exactly one entry remains.
    std::vector<std::string> names;
    for (const DirEntry& e : *out) names.push_back(e.name);
    const std::string best = BestMatch(name, names);
    std::erase_if(*out, [&](const DirEntry& e) { return e.name != best; });
  }
  std::sort(out->begin(), out->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return 0;
}

int PosixEnv::FindEntry(std::string_view name, uint8_t mask, DirEntry* entry) {
  *entry = DirEntry{};
  std::string path = ResolveName(name);
  std::string dir, base;
  SplitPath(path, &dir, &base);
  // The directory is checked first, so that a missing directory and a missing file give different
  // errors.
  if (!IsDirectory(dir)) return rePathNotFound;
  if (base.empty() || base == "." || base == "..") return reFileNotFound;
  // Filled apart from the caller's entry, because EntryAttributes may succeed and the mask still
  // refuse the result; the caller then keeps an empty entry.
  DirEntry found;
  if (!EntryAttributes(path, base, &found) || !Fits(found.attr, mask)) return reFileNotFound;
  *entry = std::move(found);
  return 0;
}

// The current directory belongs to the whole process, so a change alters what relative names mean
// in the other methods, FullPath included.
int PosixEnv::ChangeDir(std::string_view dir) {
  std::string path = ResolveName(dir);
  if (path.empty()) return rePathNotFound;
  if (chdir(path.c_str()) != 0) return errno == ENOENT ? rePathNotFound : RunErrorFromErrno(errno);
  return 0;
}

std::string PosixEnv::CurrentDir() {
  std::string buf(256, '\0');
  // ERANGE means the buffer is too short, so it doubles from 256 to 512 and so on; another failure
  // yields ".".
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  buf.resize(buf.find('\0'));
  return buf;
}

// Works on the text alone, apart from asking for the current directory: the file need not exist
// and links are not followed. In "/home/a", the name "../b/./c" becomes "/home/b/c". The parts are
// views into path, which must stay unchanged until full is built.
std::string PosixEnv::FullPath(std::string_view name) {
  std::string path(name);
  if (path.empty() || path[0] != '/') path = CurrentDir() + "/" + path;
  std::vector<std::string_view> parts;
  std::string_view rest = path;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the root has nothing to remove and is dropped, so "/../x" becomes "/x".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string full;
  for (std::string_view part : parts) {
    full += '/';
    full += part;
  }
  return full.empty() ? "/" : full;
}

// Only faReadOnly has an effect; the other bits of attr are ignored.
int PosixEnv::SetAttributes(std::string_view name, uint8_t attr) {
  std::string path = ResolveName(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? NotFoundResult(path) : RunErrorFromErrno(errno);
  mode_t mode = st.st_mode & 07777;
  if (attr & faReadOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    // umask can be read only by setting it, so the old value is put back at once. With a umask of
    // 022, mode 0444 becomes 0644; with 002 it becomes 0664.
    mode_t mask = umask(0);
    umask(mask);
    mode |= S_IWUSR | (static_cast<mode_t>(S_IWGRP | S_IWOTH) & ~mask);
  }
  // chmod is skipped when the mode is already right, so a user who does not own the file gets no
  // error for a request that changes nothing.
  if (mode != (st.st_mode & 07777) && chmod(path.c_str(), mode) != 0) {
    return RunErrorFromErrno(errno);
  }
  return 0;
}

int PosixEnv::RenameFile(std::string_view from, std::string_view to) {
  std::string source = ResolveName(from);
  std::string target = ResolveName(to);
  if (rename(source.c_str(), target.c_str()) != 0) {
    return errno == ENOENT ? NotFoundResult(source) : RunErrorFromErrno(errno);
  }
  return 0;
}

int PosixEnv::LockDirectory(std::string_view dir, int* token) {
  *token = 0;
  const std::string path = dir.empty() ? std::string(".") : ResolveName(dir);
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? rePathNotFound : RunErrorFromErrno(errno);
  // Waits without a time limit while another holder has the lock; a signal that interrupts the
  // wait only restarts it.
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int rc = RunErrorFromErrno(errno);
    close(fd);
    return rc;
  }
  *token = fd;
  return 0;
}

void PosixEnv::UnlockDirectory(int token) {
  // Token 0 is what a failed LockDirectory leaves, so passing it here does nothing.
  if (token > 0) close(token);  // closing the descriptor releases the lock
}

void PosixEnv::RemoveEndedTemporaries(std::string_view beside) {
  // Resolves the directory just as CreateTemporary does, so the search runs where the temporaries
  // were made.
  RemoveEndedRunTemporaries(ResolveDirectoryOf(beside));
}

int PosixEnv::DeleteFile(std::string_view name) {
  std::string path = ResolveName(name);
  // CreateTemporary holds names in their FullPath form, so the release must use the same form to
  // find the entry.
  ReleaseTemporary(FullPath(path));
  if (unlink(path.c_str()) != 0) {
    return errno == ENOENT ? NotFoundResult(path) : RunErrorFromErrno(errno);
  }
  return 0;
}

int PosixEnv::ReplaceFile(std::string_view from, std::string_view to) {
  const std::string source = ResolveName(from);
  const std::string target = ResolveDirectoryOf(to);
  if (rename(source.c_str(), target.c_str()) != 0) {
    return errno == ENOENT ? NotFoundResult(source) : RunErrorFromErrno(errno);
  }
  // Released only after the rename succeeded: a temporary that could not be moved stays held for
  // removal. FullPath does not need the source to exist any more.
  ReleaseTemporary(FullPath(source));
  return 0;
}

std::string PosixEnv::ErrorMessage(int code) {
  return RunErrorMessage(code);
}

void PosixEnv::Today(int* year, int* month, int* day, int* day_of_week) {
  time_t now = time(nullptr);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1; the day of the
  // week is 0 for Sunday.
  struct tm local {};
  localtime_r(&now, &local);
  *year = local.tm_year + 1900;
  *month = local.tm_mon + 1;
  *day = local.tm_mday;
  *day_of_week = local.tm_wday;
}

uint64_t PosixEnv::LargestFreeBlock() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // freeram is counted in units of mem_unit bytes; widening it first keeps the product from
  // overflowing where long has 32 bits.
  return static_cast<uint64_t>(info.freeram) * info.mem_unit;
}

Env* DefaultEnv() {
  // Made on the first call and never deleted, so it can still be used by handlers that run at
  // exit.
  static PosixEnv* env = new PosixEnv();
  return env;
}

}  // namespace velmora
