// Command-line conventions of the Windows build: "\" and ":" end a directory part, every
// argument that begins with "/" is an option, wildcards reach the program unexpanded, and a
// database name is upper-cased with the rest.
#include "platform/cmdline.h"

// The C run-time must hand over "*.dbf" as typed: the program searches the directory itself.
extern "C" int _dowildcard;
int _dowildcard = 0;

namespace velmora {

bool IsDirSeparator(char c) {
  return c == '\\' || c == ':';
}

std::string TypedPath(std::string_view spec) {
  return std::string(spec);
}

bool ArgumentIsPath(std::string_view) {
  return false;
}

bool EveryArgumentIsASpec() {
  return false;
}

bool UnderstandsDashOptions() {
  return false;
}

bool DatabaseNameKeepsCase() {
  return false;
}

bool FileNamesAreUtf8() {
  return false;
}

}  // namespace velmora
