// An Env that forwards to the default one and fails chosen calls: the Nth WriteAt (counted from
// 1) fails with disk full or writes short.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/runtime.h"
#include "tests/support/env_wrapper.h"

namespace velmora::testing {

class FailingEnv : public EnvWrapper {
 public:
  FailingEnv() : EnvWrapper(DefaultEnv()) { SetEnv(this); }
  ~FailingEnv() override { SetEnv(nullptr); }

  int fail_write = 0;        // WriteAt call to fail; 0: none
  bool short_write = false;  // the failing call writes half and reports no error
  int writes = 0;

  int WriteAt(FileHandle h, uint64_t o, const void* b, uint32_t c, uint32_t* p) override {
    if (++writes == fail_write) {
      if (!short_write) {
        *p = 0;
        return reDiskFull;
      }
      return EnvWrapper::WriteAt(h, o, b, c / 2, p);
    }
    return EnvWrapper::WriteAt(h, o, b, c, p);
  }
};

}  // namespace velmora::testing
