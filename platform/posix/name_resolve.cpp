#include "platform/posix/name_resolve.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>

#include "platform/runtime.h"
#include "platform/wildcard.h"

namespace velmora {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of Dir that equals Name without regard to case; the first in sorted order.
std::optional<std::string> FindIgnoringCase(const std::string& dir, std::string_view name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (SameNameIgnoringCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  closedir(d);
  return best;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

}  // namespace

std::string NativeSeparators(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string ResolveName(std::string_view name) {
  std::string path = NativeSeparators(name);
  if (path.empty() || Exists(path)) return path;
  std::string out = path[0] == '/' ? "/" : "";
  size_t i = 0;
  while (i < path.size()) {
    size_t slash = path.find('/', i);
    size_t end = slash == std::string::npos ? path.size() : slash;
    std::string_view part = std::string_view(path).substr(i, end - i);
    i = end + 1;
    if (part.empty()) continue;
    std::string as_written = Join(out, part);
    if (part == "." || part == ".." || Exists(as_written)) {
      out = as_written;
      continue;
    }
    std::optional<std::string> found = FindIgnoringCase(out.empty() ? "." : out, part);
    if (!found) {
      // Nothing further can exist: the rest stays as written.
      return end >= path.size() ? as_written : as_written + path.substr(end);
    }
    out = Join(out, *found);
  }
  if (path.back() == '/' && out.back() != '/') out += '/';
  return out;
}

int NotFoundResult(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return reFileNotFound;
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? reFileNotFound : rePathNotFound;
}

}  // namespace velmora
