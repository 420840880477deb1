// The Env in force: the target's default unless a test replaced it.
#include "platform/env.h"

namespace velmora {

namespace {
Env* g_env = nullptr;
}

Env* CurrentEnv() {
  return g_env ? g_env : DefaultEnv();
}

void SetEnv(Env* env) {
  g_env = env;
}

}  // namespace velmora
