// WinEnv: opening, reading, writing and locking files.
#include <cstdio>
#include <string>

#include "platform/runtime.h"
#include "platform/win32/win_env.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_temporaries.h"

namespace velmora::win32 {

namespace {

// Bits 4-6 of an open mode as the sharing CreateFileA grants to other openers; false for a
// sharing value that has no meaning.
bool ShareFromMode(uint8_t mode, DWORD* share) {
  // The low access bits are masked off here and judged by AccessFromMode. A share of 0 refuses
  // other opens until the handle is closed, and compatibility mode is treated the same way.
  switch (mode & 0x70) {
    case omShareCompat:
    case omDenyAll:
      *share = 0;
      return true;
    case omDenyWrite:
      *share = FILE_SHARE_READ;
      return true;
    case omDenyRead:
      *share = FILE_SHARE_WRITE;
      return true;
    case omDenyNone:
      *share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      return true;
    default:
      return false;
  }
}

bool AccessFromMode(uint8_t mode, DWORD* access) {
  // Two bits have four values, of which three are accesses; the fourth is refused.
  switch (mode & 0x03) {
    case omRead:
      *access = GENERIC_READ;
      return true;
    case omWrite:
      *access = GENERIC_WRITE;
      return true;
    case omReadWrite:
      *access = GENERIC_READ | GENERIC_WRITE;
      return true;
    default:
      return false;
  }
}

// Splits a 64-bit offset into the two halves the API takes: 0x100000010 becomes Offset 0x10 and
// OffsetHigh 1. Passing it with each transfer makes ReadAt and WriteAt independent of the handle's
// file pointer.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

}  // namespace

// Must directly follow the CreateFileA call, because it reads that call's last error. On failure
// the caller's handle is left untouched.
int WinEnv::Opened(HANDLE h, FileHandle* handle) {
  if (h == INVALID_HANDLE_VALUE) return LastRunError();
  *handle = files_.Add(h);
  return 0;
}

int WinEnv::OpenFile(std::string_view name, uint8_t mode, FileHandle* handle) {
  DWORD access = 0;
  DWORD share = 0;
  // Both parts of the mode are checked before the file system is touched.
  if (!AccessFromMode(mode, &access) || !ShareFromMode(mode, &share)) return reInvalidAccess;
  std::string n(name);
  return Opened(
      CreateFileA(n.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
      handle);
}

// CREATE_ALWAYS empties an existing file of that name. Others may open the file for reading and
// writing meanwhile.
int WinEnv::CreateFile(std::string_view name, FileHandle* handle) {
  std::string n(name);
  return Opened(
      CreateFileA(n.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
      handle);
}

int WinEnv::CreateTemporary(std::string_view beside, std::string* name, FileHandle* handle) {
  *handle = 0;
  char tag[16];
  // A process id has at most 8 hex digits, so it fits with its final zero; id 4660 gives "1234".
  std::snprintf(tag, sizeof tag, "%lx", static_cast<unsigned long>(GetCurrentProcessId()));
  for (uint32_t serial = 1; serial <= 10000; ++serial) {
    std::string n = TemporaryName(beside, tag, serial);
    // CREATE_NEW makes the test for the name and the creation one step, so two programs cannot get
    // the same file. FILE_SHARE_DELETE lets the file be renamed or deleted while it is open.
    HANDLE h = CreateFileA(n.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a taken name moves on to the next serial; any other failure, such as a missing
    // directory, would repeat and is returned at once.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    const int rc = Opened(h, handle);
    if (rc == 0) {
      // Registered before the move below, which empties n.
      HoldTemporary(n);
      *name = std::move(n);
    }
    return rc;
  }
  return reFileExists;
}

int WinEnv::CloseFile(FileHandle handle) {
  // The number is given up first, so it is no longer valid even if CloseHandle fails.
  HANDLE h = files_.Remove(handle);
  if (h == INVALID_HANDLE_VALUE) return reFileNotOpen;
  return CloseHandle(h) ? 0 : LastRunError();
}

int WinEnv::ReadAt(FileHandle handle, uint64_t offset, void* buf, uint32_t count, uint32_t* got) {
  *got = 0;
  HANDLE h = files_.Get(handle);
  if (h == INVALID_HANDLE_VALUE) return reFileNotOpen;
  OVERLAPPED ov = At(offset);
  DWORD n = 0;
  // A read that crosses the end succeeds with fewer bytes: 20 bytes asked at offset 90 of a
  // 100-byte file give 10.
  if (!ReadFile(h, buf, count, &n, &ov)) {
    // Reading at or past the end of the file is no failure; it delivers nothing.
    if (GetLastError() != ERROR_HANDLE_EOF) return LastRunError();
    n = 0;
  }
  *got = n;
  return 0;
}

int WinEnv::WriteAt(FileHandle handle, uint64_t offset, const void* buf, uint32_t count,
                    uint32_t* put) {
  *put = 0;
  HANDLE h = files_.Get(handle);
  if (h == INVALID_HANDLE_VALUE) return reFileNotOpen;
  OVERLAPPED ov = At(offset);
  DWORD n = 0;
  if (!WriteFile(h, buf, count, &n, &ov)) {
    DWORD e = GetLastError();
    // A full disk shows as a short write, which the caller compares with its count.
    if (e != ERROR_DISK_FULL && e != ERROR_HANDLE_DISK_FULL) return RunErrorFromWin(e);
  }
  *put = n;
  return 0;
}

int WinEnv::FileSize(FileHandle handle, uint64_t* size) {
  *size = 0;
  HANDLE h = files_.Get(handle);
  if (h == INVALID_HANDLE_VALUE) return reFileNotOpen;
  LARGE_INTEGER li;
  if (!GetFileSizeEx(h, &li)) return LastRunError();
  *size = static_cast<uint64_t>(li.QuadPart);
  return 0;
}

int WinEnv::Truncate(FileHandle handle, uint64_t size) {
  HANDLE h = files_.Get(handle);
  if (h == INVALID_HANDLE_VALUE) return reFileNotOpen;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts at the file pointer, so the pointer moves first. A size beyond the end
  // lengthens the file. The moved pointer does not disturb ReadAt or WriteAt.
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) return LastRunError();
  return 0;
}

int WinEnv::Sync(FileHandle handle) {
  HANDLE h = files_.Get(handle);
  if (h == INVALID_HANDLE_VALUE) return reFileNotOpen;
  // FlushFileBuffers needs write access, so a handle opened with omRead gets an error here.
  return FlushFileBuffers(h) ? 0 : LastRunError();
}

int WinEnv::LockRange(FileHandle handle, uint64_t offset, uint64_t length, uint32_t wait_ms) {
  HANDLE h = files_.Get(handle);
  if (h == INVALID_HANDLE_VALUE) return reFileNotOpen;
  const DWORD start = GetTickCount();
  for (;;) {
    if (LockFile(h, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                 static_cast<DWORD>(length), static_cast<DWORD>(length >> 32))) {
      return 0;
    }
    DWORD e = GetLastError();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    DWORD waited = GetTickCount() - start;
    // Only a conflict with another lock is worth waiting for. With wait_ms 0 there is a single
    // attempt.
    if (e != ERROR_LOCK_VIOLATION || waited >= wait_ms) return RunErrorFromWin(e);
    // Sleeps 10 ms or whatever is left: with wait_ms 25 and 18 ms gone it asks for 7, then tries
    // once more before giving up.
    Sleep(wait_ms - waited < 10 ? wait_ms - waited : 10);
  }
}

int WinEnv::UnlockRange(FileHandle handle, uint64_t offset, uint64_t length) {
  HANDLE h = files_.Get(handle);
  if (h == INVALID_HANDLE_VALUE) return reFileNotOpen;
  // The range must be exactly one that LockRange locked; Windows does not release part of a lock
  // or two adjoining ones together.
  if (!UnlockFile(h, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                  static_cast<DWORD>(length), static_cast<DWORD>(length >> 32))) {
    return LastRunError();
  }
  return 0;
}

}  // namespace velmora::win32
