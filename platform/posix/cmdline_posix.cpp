// Command-line conventions on POSIX: "/" separates directories as well, an argument beginning
// with "/" that is a path is no option, and the shell has expanded the wildcards.
#include <sys/stat.h>

#include <string>

#include "platform/cmdline.h"

namespace velmora {

bool IsDirSeparator(char c) {
  return c == '\\' || c == ':' || c == '/';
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

}  // namespace velmora
