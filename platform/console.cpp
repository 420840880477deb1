// The console in force: the target's default unless a test replaced it.
#include "platform/console.h"

namespace velmora {

namespace {
Console* g_console = nullptr;
}

Console* CurrentConsole() {
  return g_console ? g_console : DefaultConsole();
}

Console* SetConsole(Console* console) {
  Console* const previous = g_console;
  g_console = console;
  return previous;
}

}  // namespace velmora
