// WinEnv: message texts, the clock, free memory, and the default Env.
#include <string>

#include "platform/win32/win_env.h"

namespace velmora::win32 {

std::string WinEnv::ErrorMessage(int code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message;
  if (n != 0 && text != nullptr) message.assign(text, n);
  if (text != nullptr) LocalFree(text);
  if (message.empty()) message = "Unknown error " + std::to_string(code);
  return message;
}

void WinEnv::Today(int* year, int* month, int* day, int* day_of_week) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  *year = t.wYear;
  *month = t.wMonth;
  *day = t.wDay;
  *day_of_week = t.wDayOfWeek;
}

uint64_t WinEnv::LargestFreeBlock() {
  // The largest free region of the address space is the largest block an allocation can get.
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  uintptr_t at = reinterpret_cast<uintptr_t>(si.lpMinimumApplicationAddress);
  const uintptr_t end = reinterpret_cast<uintptr_t>(si.lpMaximumApplicationAddress);
  uint64_t largest = 0;
  while (at < end) {
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(reinterpret_cast<LPCVOID>(at), &mbi, sizeof(mbi)) == 0) break;
    if (mbi.State == MEM_FREE && mbi.RegionSize > largest) largest = mbi.RegionSize;
    uintptr_t next = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return largest;
}

}  // namespace velmora::win32

namespace velmora {

Env* DefaultEnv() {
  static win32::WinEnv env;
  return &env;
}

}  // namespace velmora
