#include "platform/posix/held_temporaries.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/terminal_state.h"

namespace velmora {

namespace {

constexpr int kSlots = 8;

// A slot's path is complete before it is marked used, and unmarked before it changes.
struct Slot {
  volatile sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};

Slot g_slots[kSlots];

}  // namespace

void HoldTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  InstallEndingSignalHandlers();
  for (Slot& slot : g_slots) {
    if (slot.used) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used = 1;
    return;
  }
}

void ReleaseTemporary(const std::string& path) {
  for (Slot& slot : g_slots) {
    if (slot.used && path == slot.path) slot.used = 0;
  }
}

void RemoveHeldTemporaries() {
  for (Slot& slot : g_slots) {
    if (!slot.used) continue;
    unlink(slot.path);
    slot.used = 0;
  }
}

EndingSignalsBlocked::EndingSignalsBlocked() {
  sigset_t block;
  sigemptyset(&block);
  AddEndingSignals(&block);
  pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace velmora
