/*
 * Each override first hands its kind to Strikes, which runs the hook, advances that kind's counter
 * and compares the new count with the armed window. If the call strikes, code_ goes back to the
 * caller; otherwise the call is forwarded to the wrapped Env. Two cases forward even when struck:
 * CloseFile, and WriteAt in short-write mode. One fault exists at a time: arming another replaces
 * its kind, window, code and mode, while the counters run on.
 */
#include "tests/support/fault_env.h"

#include <algorithm>

namespace velmora::testing {

void FaultEnv::FailNth(EnvCall kind, int n, int code, bool persist) {
  armed_ = true;
  fired_ = false;
  short_write_ = false;
  kind_ = kind;
  // The window holds absolute counts. With 4 calls of this kind already made, n = 2 gives 6, the
  // second call from now.
  strike_from_ = Calls(kind) + n;
  strike_to_ = persist ? INT_MAX : strike_from_;
  code_ = code;
}

void FaultEnv::FailNext(EnvCall kind, int count, int code) {
  FailNth(kind, 1, code);
  // FailNth leaves a window of one call, widened here. After 4 calls, a count of 3 strikes calls 5
  // to 7; a count of 0 puts the end before the start, so nothing strikes.
  strike_to_ = strike_from_ + count - 1;
}

void FaultEnv::ShortWriteNth(int n, uint32_t keep, bool persist) {
  FailNth(EnvCall::kWriteAt, n, 0, persist);
  // Must follow FailNth, which clears the flag.
  short_write_ = true;
  keep_ = keep;
}

bool FaultEnv::Strikes(EnvCall kind) {
  // The hook runs before the counter moves, so Calls() inside it leaves out the current call, and
  // a fault armed there with n = 1 strikes this very call.
  if (hook_) hook_(kind);
  // Counts while disarmed too, since FailNth builds its window on this number.
  const int count = ++calls_[static_cast<size_t>(kind)];
  if (!armed_ || kind != kind_) return false;
  if (count >= strike_from_ && count <= strike_to_) {
    fired_ = true;
    return true;
  }
  return false;
}

int FaultEnv::FindFiles(std::string_view pattern, uint8_t mask, std::vector<DirEntry>* out) {
  if (Strikes(EnvCall::kFindFiles)) {
    out->clear();
    return code_;
  }
  return EnvWrapper::FindFiles(pattern, mask, out);
}

int FaultEnv::FindEntry(std::string_view name, uint8_t mask, DirEntry* entry) {
  if (Strikes(EnvCall::kFindEntry)) {
    *entry = DirEntry{};
    return code_;
  }
  return EnvWrapper::FindEntry(name, mask, entry);
}

int FaultEnv::ChangeDir(std::string_view dir) {
  return Strikes(EnvCall::kChangeDir) ? code_ : EnvWrapper::ChangeDir(dir);
}

int FaultEnv::SetAttributes(std::string_view name, uint8_t attr) {
  return Strikes(EnvCall::kSetAttributes) ? code_ : EnvWrapper::SetAttributes(name, attr);
}

int FaultEnv::OpenFile(std::string_view name, uint8_t mode, FileHandle* handle) {
  if (Strikes(EnvCall::kOpenFile)) {
    *handle = 0;
    return code_;
  }
  return EnvWrapper::OpenFile(name, mode, handle);
}

int FaultEnv::CreateFile(std::string_view name, FileHandle* handle) {
  if (Strikes(EnvCall::kCreateFile)) {
    *handle = 0;
    return code_;
  }
  return EnvWrapper::CreateFile(name, handle);
}

int FaultEnv::CloseFile(FileHandle handle) {
  // A failed close still closes, as on the real systems; no handle leaks.
  const bool strikes = Strikes(EnvCall::kCloseFile);
  // The wrapped result is dropped when the fault strikes.
  const int result = EnvWrapper::CloseFile(handle);
  return strikes ? code_ : result;
}

int FaultEnv::ReadAt(FileHandle handle, uint64_t offset, void* buf, uint32_t count, uint32_t* got) {
  if (Strikes(EnvCall::kReadAt)) {
    *got = 0;
    return code_;
  }
  return EnvWrapper::ReadAt(handle, offset, buf, count, got);
}

int FaultEnv::WriteAt(FileHandle handle, uint64_t offset, const void* buf, uint32_t count,
                      uint32_t* put) {
  if (!Strikes(EnvCall::kWriteAt)) return EnvWrapper::WriteAt(handle, offset, buf, count, put);
  *put = 0;
  if (!short_write_) return code_;
  // Capped at count - 1 so that the write really falls short: keep_ 512 with count 128 passes on
  // 127 bytes. A count of 0 cannot be shortened and stays 0.
  uint32_t keep = count == 0 ? 0 : std::min(keep_, count - 1);
  return EnvWrapper::WriteAt(handle, offset, buf, keep, put);
}

int FaultEnv::FileSize(FileHandle handle, uint64_t* size) {
  if (Strikes(EnvCall::kFileSize)) {
    *size = 0;
    return code_;
  }
  return EnvWrapper::FileSize(handle, size);
}

int FaultEnv::Truncate(FileHandle handle, uint64_t size) {
  return Strikes(EnvCall::kTruncate) ? code_ : EnvWrapper::Truncate(handle, size);
}

int FaultEnv::Sync(FileHandle handle) {
  return Strikes(EnvCall::kSync) ? code_ : EnvWrapper::Sync(handle);
}

int FaultEnv::RenameFile(std::string_view from, std::string_view to) {
  return Strikes(EnvCall::kRenameFile) ? code_ : EnvWrapper::RenameFile(from, to);
}

int FaultEnv::DeleteFile(std::string_view name) {
  return Strikes(EnvCall::kDeleteFile) ? code_ : EnvWrapper::DeleteFile(name);
}

int FaultEnv::CreateTemporary(std::string_view beside, std::string* name, FileHandle* handle) {
  // Shares the counter of CreateFile, so an N for kCreateFile has to include temporary files. The
  // name is left as it was when the fault strikes.
  if (Strikes(EnvCall::kCreateFile)) {
    *handle = 0;
    return code_;
  }
  return EnvWrapper::CreateTemporary(beside, name, handle);
}

int FaultEnv::ReplaceFile(std::string_view from, std::string_view to) {
  return Strikes(EnvCall::kRenameFile) ? code_ : EnvWrapper::ReplaceFile(from, to);
}

int FaultEnv::LockRange(FileHandle handle, uint64_t offset, uint64_t length, uint32_t wait_ms) {
  return Strikes(EnvCall::kLockRange) ? code_
                                      : EnvWrapper::LockRange(handle, offset, length, wait_ms);
}

int FaultEnv::UnlockRange(FileHandle handle, uint64_t offset, uint64_t length) {
  return Strikes(EnvCall::kUnlockRange) ? code_ : EnvWrapper::UnlockRange(handle, offset, length);
}

}  // namespace velmora::testing
