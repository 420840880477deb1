/*
 * Works on the text alone; the other functions build on NameStart to find where the directory part
 * ends.
 */
#include "converter/file_names.h"

#include "platform/cmdline.h"

namespace velmora {

size_t NameStart(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsDirSeparator(path[i - 1])) return i;
  }
  return 0;
}

size_t ExtensionLength(std::string_view path) {
  const size_t start = NameStart(path);
  const size_t dot = path.rfind('.');
  // A dot in the directory part is no extension: in "..\TABLE" the last dot is at 1 and the name
  // starts at 3.
  if (dot == std::string_view::npos || dot < start) return 0;
  return path.size() - dot;
}

std::string SearchPattern(std::string_view spec) {
  std::string pattern(spec.substr(0, spec.size() - ExtensionLength(spec)));
  return pattern + ".dbf";
}

std::string DirectoryText(std::string_view pattern) {
  std::string dir(pattern.substr(0, NameStart(pattern)));
  if (dir.size() > 3 && dir.back() != ':' && IsDirSeparator(dir.back())) dir.pop_back();
  return dir;
}

}  // namespace velmora
