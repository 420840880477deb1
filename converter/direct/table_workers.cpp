// Tables loaded at once, each by a process of its own: a forked copy of the run that converts one
// table. Its console is a plain-line screen whose lines go through a pipe to the run, which shows
// them together when the table is done, so that the tables' lines never mix. A second pipe stands
// for the worker's keys: a byte on it, or its end (the run is gone), reads as Esc, so that the
// worker drops what its load made before it ends. Workers run in a process group of their own, so
// that a terminal's Ctrl+C ends the run, and through the pipe's end, the workers.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "converter/direct/worker_process.h"
#include "converter/direct_load.h"
#include "converter/exit_codes.h"
#include "platform/console.h"
#include "platform/plain_screen.h"
#include "platform/posix/terminal_state.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr int kEsc = 27;
constexpr int kPollMs = 50;
// What ends a worker's lines in its pipe: the byte 0 and its exit code, "F" in front of the number
// of a fatal run-time error.
constexpr char kTrailer = '\0';

bool g_in_worker = false;

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// The console of a worker: plain lines gathered for the run, and keys from the run's pipe.
class TWorkerConsole final : public Console {
 public:
  TWorkerConsole(int out_fd, int keys_fd)
      : out_fd_(out_fd),
        keys_fd_(keys_fd),
        screen_([this](std::string_view line) { lines_ += line; }) {}

  void ClearScreen() override { screen_.ClearScreen(); }
  void SetColor(uint8_t) override {}
  void GotoXY(int column, int row) override { screen_.GotoXY(column, row); }
  int WhereY() override { return screen_.WhereY(); }
  int WhereX() override { return screen_.WhereX(); }
  void ClearToEndOfRow() override { screen_.ClearToEndOfRow(); }
  void Write(std::string_view text) override { screen_.Write(text); }
  // Asked for every record: the pipe is looked at every so many calls.
  bool KeyPressed() override {
    if (!stopped_ && ++calls_ % 256 == 0) {
      pollfd p{keys_fd_, POLLIN, 0};
      stopped_ = poll(&p, 1, 0) > 0;
    }
    return stopped_;
  }
  int ReadKey() override { return kEsc; }
  bool InputEnded() override { return true; }
  void Delay(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void Beep() override {}
  void Flush() override {
    screen_.Flush();
    WriteAll(out_fd_, lines_);
    lines_.clear();
  }
  void Restore() override { Flush(); }

 private:
  int out_fd_;
  int keys_fd_;
  PlainScreen screen_;
  std::string lines_;
  uint32_t calls_ = 0;
  bool stopped_ = false;
};

}  // namespace

bool InWorkerProcess() {
  return g_in_worker;
}

struct TTableWorkers::State {
  struct Worker {
    pid_t pid;
    int lines_fd;  // read end of the worker's console lines
    int keys_fd;   // write end of its keys
    std::string name;
    std::string lines;
  };
  size_t most = 1;
  std::vector<Worker> running;
  size_t failed = 0;
  int32_t fatal = 0;  // the number of a fatal run-time error a worker ended with
  bool aborted = false;
  int row = 3;  // the console row of the line that names the tables under way

  [[noreturn]] void RunWorker(int lines_fd, int keys_fd, const std::function<bool()>& convert);
  void ShowUnderWay();
  // Waits until a worker ends and shows its lines; Esc asks every worker to stop.
  void WaitForOne();
  void Ended(Worker& worker, int status);
  void StopAll();
};

void TTableWorkers::State::RunWorker(int lines_fd, int keys_fd,
                                     const std::function<bool()>& convert) {
  g_in_worker = true;
  // The run's own ending signals put its terminal back: here they end the process plainly.
  sigset_t ending;
  sigemptyset(&ending);
  AddEndingSignals(&ending);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&ending, sig) == 1) signal(sig, SIG_DFL);
  }
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  setpgid(0, 0);
  for (const Worker& w : running) {
    close(w.lines_fd);
    close(w.keys_fd);
  }
  if (const int null = open("/dev/null", O_RDONLY); null >= 0) dup2(null, 0);
  TWorkerConsole console(lines_fd, keys_fd);
  SetConsole(&console);
  SetHeldText(nullptr);
  std::string trailer(1, kTrailer);
  try {
    trailer += std::to_string(convert() ? kExitDone : kExitTableFailed);
  } catch (const ProgramEnd& end) {
    trailer += (end.fatal ? "F" : "") + std::to_string(end.code);
  } catch (...) {
    trailer += std::to_string(kExitTableFailed);
  }
  console.Flush();
  WriteAll(lines_fd, trailer);
  _exit(0);
}

void TTableWorkers::State::ShowUnderWay() {
  Console& con = Con();
  con.GotoXY(1, row);
  con.ClearToEndOfRow();
  if (running.empty()) return;
  std::string text = "loading";
  for (const Worker& w : running) text += " " + w.name;
  if (text.size() > 79) text = text.substr(0, 76) + "...";
  con.Write(text);
}

void TTableWorkers::State::WaitForOne() {
  for (;;) {
    std::vector<pollfd> fds;
    for (const Worker& w : running) fds.push_back({w.lines_fd, POLLIN, 0});
    const int ready = poll(fds.data(), fds.size(), kPollMs);
    for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      Worker& w = running[i];
      char buffer[4096];
      const ssize_t n = read(w.lines_fd, buffer, sizeof buffer);
      if (n > 0) {
        w.lines.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      int status = 0;
      while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
      }
      Ended(w, status);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      ShowUnderWay();
      return;
    }
    Console& con = Con();
    if (!aborted && con.KeyPressed() && con.ReadKey() == kEsc) StopAll();
  }
}

void TTableWorkers::State::Ended(Worker& w, int status) {
  close(w.lines_fd);
  close(w.keys_fd);
  const size_t end = w.lines.rfind(kTrailer);
  std::string lines = w.lines.substr(0, end);
  int32_t code = kExitTableFailed;
  bool ended_fatally = false;
  if (end == std::string::npos) {
    lines += "Error converting " + w.name + ": its process ended" +
             (WIFSIGNALED(status) ? " by signal " + std::to_string(WTERMSIG(status)) : "") + "\r\n";
  } else {
    std::string text = w.lines.substr(end + 1);
    ended_fatally = text.starts_with("F");
    code = std::stoi(ended_fatally ? text.substr(1) : text);
  }
  Console& con = Con();
  con.GotoXY(1, row);
  con.ClearToEndOfRow();
  con.Write(lines);
  if (con.WhereX() != 1) con.Write("\r\n");
  row = con.WhereY();
  if (ended_fatally) {
    if (fatal == 0) fatal = code;
  } else if (code == kExitAborted) {
    aborted = true;
  } else if (code != kExitDone) {
    ++failed;
  }
}

void TTableWorkers::State::StopAll() {
  aborted = true;
  for (const Worker& w : running) WriteAll(w.keys_fd, std::string(1, static_cast<char>(kEsc)));
}

TTableWorkers::TTableWorkers(size_t most) : state_(std::make_unique<State>()) {
  state_->most = most == 0 ? 1 : most;
  Con().GotoXY(1, 2);
  Con().Write("press <Esc> to abort");
}

TTableWorkers::~TTableWorkers() {
  // A run that ends early: every worker stops and drops what its load made.
  for (const State::Worker& w : state_->running) close(w.keys_fd);
  for (State::Worker& w : state_->running) {
    close(w.lines_fd);
    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void TTableWorkers::Run(const std::string& name, const std::function<bool()>& convert) {
  State& s = *state_;
  while (s.running.size() >= s.most) s.WaitForOne();
  if (s.fatal != 0 || s.aborted) return;  // no table is begun after either
  int lines[2] = {-1, -1};
  int keys[2] = {-1, -1};
  pid_t pid = -1;
  int error = 0;
  if (pipe(lines) != 0 || pipe(keys) != 0) {
    error = errno;
  } else {
    pid = fork();
    error = errno;
    if (pid == 0) {
      close(lines[0]);
      close(keys[1]);
      s.RunWorker(lines[1], keys[0], convert);
    }
  }
  for (int fd : {lines[1], keys[0]}) {
    if (fd >= 0) close(fd);
  }
  if (pid < 0) {
    for (int fd : {lines[0], keys[1]}) {
      if (fd >= 0) close(fd);
    }
    Console& con = Con();
    con.GotoXY(1, s.row);
    con.ClearToEndOfRow();
    con.Write("Error converting " + name + ": cannot start its process: " + std::strerror(error) +
              "\r\n");
    s.row = con.WhereY();
    ++s.failed;
    s.ShowUnderWay();
    return;
  }
  s.running.push_back({pid, lines[0], keys[1], name, ""});
  s.ShowUnderWay();
}

size_t TTableWorkers::Finish() {
  State& s = *state_;
  while (!s.running.empty()) s.WaitForOne();
  s.ShowUnderWay();
  if (s.fatal != 0) Halt(s.fatal);
  if (s.aborted) {
    Con().Write("Aborted by user!\r\n");
    Halt(kExitAborted);
  }
  return s.failed;
}

}  // namespace velmora
