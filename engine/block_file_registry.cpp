// The registry of live block files and the engine-wide byte-range lock calls.
#include <vector>

#include "engine/block_file.h"
#include "platform/profile.h"
#include "platform/runtime.h"

namespace velmora {

std::vector<TBlockFile*>& OpenFiles() {
  static std::vector<TBlockFile*>* files = [] {
    auto* v = new std::vector<TBlockFile*>();
    v->reserve(32);
    return v;
  }();
  return *files;
}

int32_t LockBytes(FileHandle handle, uint64_t offset, uint64_t length) {
  return CurrentEnv()->LockRange(handle, offset, length, ActiveProfile().lock_wait_ms);
}

int32_t UnlockBytes(FileHandle handle, uint64_t offset, uint64_t length) {
  return CurrentEnv()->UnlockRange(handle, offset, length);
}

void ReleaseAllLocks() {
  for (TBlockFile* f : OpenFiles()) {
    if (!f->Locked) continue;
    if (UnlockBytes(f->Handle, f->LockOffset, f->LockLength) == 0) f->Locked = false;
  }
}

namespace {
bool g_started = false;
}  // namespace

void StartBlockFiles() {
  OpenFiles();
  if (g_started) return;
  g_started = true;
  // The step is taken off the list when it runs, so a later start registers it again.
  AddExitProc([] {
    g_started = false;
    ReleaseAllLocks();
  });
}

}  // namespace velmora
