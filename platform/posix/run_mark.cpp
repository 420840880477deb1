#include "platform/posix/run_mark.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace velmora {

namespace {

struct Machine {
  pid_t read_by = 0;   // the process that read it (a forked child may have moved namespace)
  bool known = false;  // the boot id and the namespace were read
  std::string digits;  // 16 hexadecimal digits
};

// The first line of the file at `path`, "" when it cannot be read.
std::string FirstLine(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[128];
  const ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  if (n <= 0) return "";
  std::string line(buf, static_cast<size_t>(n));
  return line.substr(0, line.find('\n'));
}

const Machine& ThisMachine() {
  static Machine machine;
  if (machine.read_by == getpid()) return machine;
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  const std::string boot = FirstLine("/proc/sys/kernel/random/boot_id");
  char ns[64] = {};
  const ssize_t ns_len = readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
  // FNV-1a, 64 bits, over the three parts with a separator no part holds.
  uint64_t hash = 14695981039346656037ull;
  for (const std::string_view part :
       {std::string_view(host), std::string_view(boot),
        std::string_view(ns, ns_len > 0 ? static_cast<size_t>(ns_len) : 0)}) {
    for (const char c : part) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    hash = (hash ^ 0) * 1099511628211ull;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  machine.read_by = getpid();
  machine.known = !boot.empty() && ns_len > 0;
  machine.digits = digits;
  return machine;
}

std::string MarkOf(const std::string& machine, pid_t pid) {
  char text[32];
  std::snprintf(text, sizeof text, "%s-%lx", machine.c_str(), static_cast<unsigned long>(pid));
  return text;
}

// A process that exists (EPERM: one of another user) is running; only ESRCH says it ended.
bool Running(pid_t pid) {
  return kill(pid, 0) == 0 || errno != ESRCH;
}

// Parses all of `text` as a number in `base`; false when anything else is there.
template <typename Number>
bool ParseAll(std::string_view text, int base, Number* value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// A temporary that an ended run of this machine left.
struct Left {
  std::string name;
  pid_t pid;
  uint32_t serial;
};

// The names in the directory `dir_fd` that end in a mark with `machine`'s digits, a process id that
// no process has, and a serial number.
std::vector<Left> ReadLeft(int dir_fd, const std::string& machine) {
  std::vector<Left> left;
  DIR* d = fdopendir(fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  if (d == nullptr) return left;
  const std::string start = ".~" + machine + "-";
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    const size_t at = name.rfind(start);
    if (at == std::string_view::npos) continue;
    const std::string_view rest = name.substr(at + start.size());  // "PID-SERIAL"
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos) continue;
    long pid = 0;
    uint32_t serial = 0;
    if (!ParseAll(rest.substr(0, dash), 16, &pid) || pid <= 0 || pid > INT_MAX ||
        !ParseAll(rest.substr(dash + 1), 10, &serial) || Running(static_cast<pid_t>(pid))) {
      continue;
    }
    left.push_back({std::string(name), static_cast<pid_t>(pid), serial});
  }
  closedir(d);
  return left;
}

}  // namespace

std::string RunMark() {
  return MarkOf(ThisMachine().digits, getpid());
}

void RemoveEndedRunTemporaries(const std::string& beside) {
  const Machine& machine = ThisMachine();
  if (!machine.known) return;
  const size_t slash = beside.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : beside.substr(0, slash + 1);
  const std::string bare = slash == std::string::npos ? beside : beside.substr(slash + 1);
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (dir_fd < 0) return;
  if (fstat(dir_fd, &st) != 0) {
    close(dir_fd);
    return;
  }
  // A run writes many outputs into one directory: it reads the directory once, and what an ended
  // run left that no output of this run has claimed yet waits here.
  static std::map<std::pair<dev_t, ino_t>, std::vector<Left>> left_in;
  auto [at, fresh] = left_in.try_emplace({st.st_dev, st.st_ino});
  if (fresh) at->second = ReadLeft(dir_fd, machine.digits);
  std::vector<Left>& left = at->second;
  for (auto it = left.begin(); it != left.end();) {
    // Exactly the name such a run gives a temporary of `beside`, nothing that merely looks alike;
    // and the process is looked for again, as its id may have been given out since the reading.
    if (TemporaryName(bare, MarkOf(machine.digits, it->pid), it->serial) != it->name) {
      ++it;
      continue;
    }
    if (!Running(it->pid)) unlinkat(dir_fd, it->name.c_str(), 0);
    it = left.erase(it);
  }
  close(dir_fd);
}

}  // namespace velmora
