// The Env in force: the target's default unless a test replaced it.
#include "platform/env.h"

namespace velmora {

namespace {
Env* g_env = nullptr;
}

void Env::StartWrite(FileHandle handle, uint64_t offset, const void* buf, uint32_t count) {
  started_put_ = 0;
  started_rc_ = WriteAt(handle, offset, buf, count, &started_put_);
}

int Env::WaitWrite(uint32_t* put) {
  *put = started_put_;
  const int rc = started_rc_;
  started_rc_ = 0;
  started_put_ = 0;
  return rc;
}

Env* CurrentEnv() {
  return g_env ? g_env : DefaultEnv();
}

void SetEnv(Env* env) {
  g_env = env;
}

}  // namespace velmora
