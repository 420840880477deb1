// The console in force: the target's default unless a test replaced it.
#include "platform/console.h"

namespace velmora {

namespace {
Console* g_console = nullptr;
HeldText* g_held = nullptr;
}  // namespace

Console* CurrentConsole() {
  return g_console ? g_console : DefaultConsole();
}

Console* SetConsole(Console* console) {
  Console* const previous = g_console;
  g_console = console;
  return previous;
}

HeldText* SetHeldText(HeldText* held) {
  HeldText* const previous = g_held;
  g_held = held;
  return previous;
}

HeldText* CurrentHeldText() {
  return g_held;
}

}  // namespace velmora
