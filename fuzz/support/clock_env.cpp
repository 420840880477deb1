/*
 * Answers platform calls with fixed results and keeps no state between them. Lookups and opens by
 * name fail, and as no open or create hands out a handle, calls that take one report that the file
 * is not open. Failing calls leave their output parameters unwritten, so a caller must test the
 * result first.
 */
#include "fuzz/support/clock_env.h"

#include <string>

namespace velmora::fuzzing {

namespace {
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kFileNotOpen = 103;
}  // namespace

ClockEnv& ClockEnv::Install() {
  // Built on the first call and kept until the process exits, so the pointer given to SetEnv stays
  // valid. SetEnv runs on every call, which puts this instance back if another Env was installed
  // in between.
  static ClockEnv env;
  SetEnv(&env);
  return env;
}

int ClockEnv::FindFiles(std::string_view, uint8_t, std::vector<DirEntry>*) {
  return kPathNotFound;
}
int ClockEnv::FindEntry(std::string_view, uint8_t, DirEntry*) {
  return kFileNotFound;
}
int ClockEnv::ChangeDir(std::string_view) {
  return kPathNotFound;
}
std::string ClockEnv::CurrentDir() {
  return "/";
}
// The name comes back unchanged: a relative one is not joined to the "/" of CurrentDir.
std::string ClockEnv::FullPath(std::string_view name) {
  return std::string(name);
}
int ClockEnv::SetAttributes(std::string_view, uint8_t) {
  return kFileNotFound;
}
int ClockEnv::OpenFile(std::string_view, uint8_t, FileHandle*) {
  return kFileNotFound;
}
int ClockEnv::CreateFile(std::string_view, FileHandle*) {
  return kAccessDenied;
}
int ClockEnv::CloseFile(FileHandle) {
  return kFileNotOpen;
}
int ClockEnv::ReadAt(FileHandle, uint64_t, void*, uint32_t, uint32_t*) {
  return kFileNotOpen;
}
int ClockEnv::WriteAt(FileHandle, uint64_t, const void*, uint32_t, uint32_t*) {
  return kFileNotOpen;
}
int ClockEnv::FileSize(FileHandle, uint64_t*) {
  return kFileNotOpen;
}
int ClockEnv::Truncate(FileHandle, uint64_t) {
  return kFileNotOpen;
}
int ClockEnv::Sync(FileHandle) {
  return kFileNotOpen;
}
int ClockEnv::RenameFile(std::string_view, std::string_view) {
  return kFileNotFound;
}
int ClockEnv::DeleteFile(std::string_view) {
  return kFileNotFound;
}
int ClockEnv::LockRange(FileHandle, uint64_t, uint64_t, uint32_t) {
  return kFileNotOpen;
}
int ClockEnv::UnlockRange(FileHandle, uint64_t, uint64_t) {
  return kFileNotOpen;
}
std::string ClockEnv::ErrorMessage(int) {
  return std::string();
}

// Days of the week count from Sunday as 0. All four pointers are written without a test, so none
// may be null.
void ClockEnv::Today(int* year, int* month, int* day, int* day_of_week) {
  *year = 2003;
  *month = 6;
  *day = 15;
  *day_of_week = 0;
}

uint64_t ClockEnv::LargestFreeBlock() {
  return 0;
}

}  // namespace velmora::fuzzing
