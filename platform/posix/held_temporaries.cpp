#include "platform/posix/held_temporaries.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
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

// Slots come in blocks: when every slot is used, one more block is made whole and then linked
// behind the last, so that a table's many outputs (a dump in parts) all find a slot. A block is
// never freed, as the handler may walk the chain at any time.
struct Block {
  Slot slots[kSlots];
  Block* volatile next = nullptr;
};

Block g_first;

}  // namespace

void HoldTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  InstallEndingSignalHandlers();
  for (Block* block = &g_first;; block = block->next) {
    for (Slot& slot : block->slots) {
      if (slot.used) continue;
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.used = 1;
      return;
    }
    if (block->next == nullptr) {
      Block* const more = new Block;
      std::atomic_signal_fence(std::memory_order_release);
      block->next = more;
    }
  }
}

void ReleaseTemporary(const std::string& path) {
  for (Block* block = &g_first; block != nullptr; block = block->next) {
    for (Slot& slot : block->slots) {
      if (slot.used && path == slot.path) slot.used = 0;
    }
  }
}

void RemoveHeldTemporaries() {
  for (Block* block = &g_first; block != nullptr; block = block->next) {
    for (Slot& slot : block->slots) {
      if (!slot.used) continue;
      unlink(slot.path);
      slot.used = 0;
    }
  }
}

EndingSignalsBlocked::EndingSignalsBlocked() {
  sigset_t block;
  sigemptyset(&block);
  AddEndingSignals(&block);
  pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

// Restores the saved mask rather than unblocking, so nested blocks stay in force until the
// outermost ends.
EndingSignalsBlocked::~EndingSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace velmora
