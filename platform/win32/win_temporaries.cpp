#include "platform/win32/win_temporaries.h"

#include <algorithm>
#include <vector>

#include "platform/win32/win_api.h"

namespace velmora::win32 {

namespace {

SRWLOCK g_lock = SRWLOCK_INIT;
std::vector<std::string> g_held;

// Holds the lock for as long as it lives.
class Locked {
 public:
  Locked() { AcquireSRWLockExclusive(&g_lock); }
  ~Locked() { ReleaseSRWLockExclusive(&g_lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// Runs on a thread of its own; the default handler ends the process after it.
BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    const Locked locked;
    for (const std::string& name : g_held) DeleteFileA(name.c_str());
    g_held.clear();
  }
  return FALSE;
}

}  // namespace

void HoldTemporary(const std::string& name) {
  static const bool installed = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
  (void)installed;
  const Locked locked;
  g_held.push_back(name);
}

void ReleaseTemporary(const std::string& name) {
  const Locked locked;
  g_held.erase(std::remove(g_held.begin(), g_held.end(), name), g_held.end());
}

}  // namespace velmora::win32
