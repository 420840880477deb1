// How often the table operations try a lock before they give up.
#pragma once

namespace velmora {

// Tries `lock` once and then up to 1000 more times, without a pause; true once a try succeeds.
template <typename Lock>
bool RetryLock(Lock lock) {
  constexpr int kLockTries = 1001;
  for (int i = 0; i < kLockTries; ++i)
    if (lock()) return true;
  return false;
}

}  // namespace velmora
