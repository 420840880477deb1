// Command-line conventions on POSIX: "/" separates directories as well, an argument beginning
// with "/" that is a path is no option, the shell has expanded the wildcards, "--help" and
// "--version" are understood, and a database name keeps its case (the server's names have one).
#include <sys/stat.h>

#include <string>

#include "platform/cmdline.h"

namespace velmora {

bool IsDirSeparator(char c) {
  return c == '/';
}

std::string TypedPath(std::string_view spec) {
  std::string path(spec);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

bool ArgumentIsPath(std::string_view arg) {
  if (arg.empty() || arg[0] != '/') return false;
  if (arg.find('/', 1) != std::string_view::npos) return true;
  struct stat st;
  return stat(std::string(arg).c_str(), &st) == 0;
}

bool EveryArgumentIsASpec() {
  return true;
}

bool UnderstandsDashOptions() {
  return true;
}

bool DatabaseNameKeepsCase() {
  return true;
}

bool FileNamesAreUtf8() {
  return true;
}

}  // namespace velmora
