// The registry of live block files and the engine-wide byte-range lock calls.
#include <vector>

#include "engine/block_file.h"
#include "platform/profile.h"
#include "platform/runtime.h"

namespace velmora {

std::vector<TBlockFile*>& OpenFiles() {
  // The vector is allocated once and never freed, so it outlives every static object and steps
  // that run late at exit can still walk it.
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
    // A region that fails to unlock keeps Locked set, so a later call tries it again.
    if (UnlockBytes(f->Handle, f->LockOffset, f->LockLength) == 0) f->Locked = false;
  }
}

void StartBlockFiles() {
  OpenFiles();
  // The address of kKey is the same on every call and identifies the step to AddExitProcOnce.
  static const char kKey = 0;
  AddExitProcOnce(&kKey, ReleaseAllLocks);
}

}  // namespace velmora
