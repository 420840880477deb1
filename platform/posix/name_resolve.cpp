/*
 * Finds the existing path a name stands for by walking it component by component, reading a
 * directory only where the written spelling is absent. FindIgnoringCase gathers the entries that
 * differ only in case, and BestMatch picks one of them. Directory search applies BestMatch to its
 * own results, so both choose alike. No result is cached, so each call sees the disk as it is
 * then.
 */
#include "platform/posix/name_resolve.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

#include "platform/runtime.h"
#include "platform/wildcard.h"

namespace velmora {

namespace {

// lstat does not follow links, so a dangling link counts as existing and keeps its written name.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that `name` resolves to among those equal to it without regard to case.
std::optional<std::string> FindIgnoringCase(const std::string& dir, std::string_view name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> candidates;
  while (dirent* e = readdir(d)) {
    if (SameNameIgnoringCase(e->d_name, name)) candidates.emplace_back(e->d_name);
  }
  closedir(d);
  std::string best = BestMatch(name, candidates);
  if (best.empty()) return std::nullopt;
  return best;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

}  // namespace

std::string BestMatch(std::string_view name, const std::vector<std::string>& candidates) {
  std::string best;
  size_t best_agreeing = 0;
  for (const std::string& c : candidates) {
    if (c == name) return c;
    size_t agreeing = 0;
    while (agreeing < c.size() && agreeing < name.size() && c[agreeing] == name[agreeing]) {
      ++agreeing;
    }
    // The empty test admits a first candidate that agrees in no character. For "Data", both "DATA"
    // and "DATa" agree in one, and "DATA" wins as the smaller, whatever order readdir gave.
    if (best.empty() || agreeing > best_agreeing || (agreeing == best_agreeing && c < best)) {
      best = c;
      best_agreeing = agreeing;
    }
  }
  return best;
}

std::string ResolveName(std::string_view name) {
  std::string path(name);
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
    // With only "docs" present, "Docs/new/a.txt" stops at "new": as_written is "docs/new", end is
    // 8, and "/a.txt" is appended.
    if (!found) {
      // Nothing further can exist: the rest stays as written.
      return end >= path.size() ? as_written : as_written + path.substr(end);
    }
    out = Join(out, *found);
  }
  // The loop drops a final slash; callers that append a file name to the result need it back.
  if (path.back() == '/' && out.back() != '/') out += '/';
  return out;
}

std::string ResolveDirectoryOf(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return std::string(name);
  return ResolveName(name.substr(0, slash + 1)) + std::string(name.substr(slash + 1));
}

int NotFoundResult(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return reFileNotFound;
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? reFileNotFound : rePathNotFound;
}

}  // namespace velmora
