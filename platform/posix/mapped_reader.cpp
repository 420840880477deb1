#include "platform/posix/mapped_reader.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/posix/errno_map.h"

namespace velmora {

namespace {

// The copy out of a window that is under way, or nullptr. A SIGBUS while it is set jumps back
// to GuardedCopy; any other SIGBUS goes to the action that was in force before ours.
thread_local sigjmp_buf* volatile t_copy_guard = nullptr;
struct sigaction g_previous_bus {};

void OnBusError(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* guard = t_copy_guard) {
    t_copy_guard = nullptr;
    siglongjmp(*guard, 1);
  }
  if (g_previous_bus.sa_flags & SA_SIGINFO) {
    if (g_previous_bus.sa_sigaction) g_previous_bus.sa_sigaction(sig, info, context);
    return;
  }
  if (g_previous_bus.sa_handler == SIG_IGN) return;
  if (g_previous_bus.sa_handler != SIG_DFL) {
    g_previous_bus.sa_handler(sig);
    return;
  }
  // The default action: returning re-runs the faulting access, which now ends the process.
  signal(SIGBUS, SIG_DFL);
}

void InstallBusHandler() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_sigaction = OnBusError;
    // NODEFER: the jump out of the handler leaves SIGBUS unblocked without saving the mask, so
    // that a guarded copy costs no system call.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGBUS, &sa, &g_previous_bus) == 0;
  }();
  (void)installed;
}

// Copies `n` bytes out of a mapping; false when the mapping faulted (the file was cut).
bool GuardedCopy(void* dst, const char* src, size_t n) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return false;
  t_copy_guard = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, src, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_copy_guard = nullptr;
  return true;
}

uint64_t PageSize() {
  static const uint64_t size = [] {
    long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<uint64_t>(n) : uint64_t{4096};
  }();
  return size;
}

std::vector<std::unique_ptr<MappedReader>>& Readers() {
  static std::vector<std::unique_ptr<MappedReader>> readers;
  return readers;
}

}  // namespace

MappedReader::~MappedReader() {
  Unmap();
}

void MappedReader::Unmap() {
  if (base_) munmap(const_cast<char*>(base_), window_len_);
  base_ = nullptr;
  window_len_ = 0;
}

void MappedReader::Forget() {
  Unmap();
  size_known_ = false;
}

int MappedReader::ReadDirect(uint64_t offset, void* buf, uint32_t count, uint32_t* got) {
  *got = 0;
  auto* at = static_cast<char*>(buf);
  while (*got < count) {
    ssize_t n = pread(fd_, at + *got, count - *got, static_cast<off_t>(offset + *got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return RunErrorFromErrno(errno, IoKind::kRead);
    if (n == 0) break;
    *got += static_cast<uint32_t>(n);
  }
  return 0;
}

bool MappedReader::RefreshSize() {
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  known_size_ = static_cast<uint64_t>(st.st_size);
  size_known_ = true;
  return true;
}

bool MappedReader::MapWindow(uint64_t offset) {
  Unmap();
  const uint64_t start = offset & ~(PageSize() - 1);
  void* p = mmap(nullptr, kWindowBytes, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(start));
  if (p == MAP_FAILED) {
    unmappable_ = true;
    return false;
  }
  InstallBusHandler();
  base_ = static_cast<const char*>(p);
  window_start_ = start;
  window_len_ = kWindowBytes;
  return true;
}

int MappedReader::Read(uint64_t offset, void* buf, uint32_t count, uint32_t* got) {
  *got = 0;
  if (unmappable_ || count > kLargestMappedRead) return ReadDirect(offset, buf, count, got);
  // The size is asked for only when the read reaches past what is known.
  if (!size_known_ || offset + count > known_size_) {
    if (!RefreshSize()) {
      unmappable_ = true;
      return ReadDirect(offset, buf, count, got);
    }
  }
  if (offset >= known_size_) return 0;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, known_size_ - offset));
  if (!base_ || offset < window_start_ || offset + n > window_start_ + window_len_) {
    if (!MapWindow(offset)) return ReadDirect(offset, buf, count, got);
  }
  if (GuardedCopy(buf, base_ + (offset - window_start_), n)) {
    *got = n;
    return 0;
  }
  // Cut under the mapping: the system says what is left.
  Forget();
  return ReadDirect(offset, buf, count, got);
}

MappedReader& ReaderFor(int fd) {
  auto& readers = Readers();
  const auto index = static_cast<size_t>(fd);
  if (index >= readers.size()) readers.resize(index + 1);
  if (!readers[index]) readers[index] = std::make_unique<MappedReader>(fd);
  return *readers[index];
}

void ForgetReader(int fd) {
  auto& readers = Readers();
  const auto index = static_cast<size_t>(fd);
  if (fd >= 0 && index < readers.size()) readers[index].reset();
}

void FileResized(int fd) {
  auto& readers = Readers();
  const auto index = static_cast<size_t>(fd);
  if (fd >= 0 && index < readers.size() && readers[index]) readers[index]->Forget();
}

}  // namespace velmora
