#include "platform/posix/posix_console.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/codepage_tables.h"
#include "platform/posix/errno_map.h"
#include "platform/posix/terminal_state.h"
#include "platform/runtime.h"

namespace velmora {

namespace {
constexpr int64_t kDrawIntervalMs = 33;
}

TerminalDrawing ChooseTerminalDrawing(const char* term, const char* no_color) {
  TerminalDrawing drawing;
  drawing.screen = term == nullptr || std::strcmp(term, "dumb") != 0;
  drawing.colors = no_color == nullptr || *no_color == 0;
  return drawing;
}

PosixConsole::PosixConsole(int in_fd, int out_fd)
    : out_fd_(out_fd),
      plain_([this](std::string_view line) { Put(line); }),
      keys_(in_fd, isatty(in_fd) != 0),
      in_fd_(in_fd),
      input_is_terminal_(isatty(in_fd) != 0) {
  const TerminalDrawing drawing =
      ChooseTerminalDrawing(std::getenv("TERM"), std::getenv("NO_COLOR"));
  if (isatty(out_fd) && drawing.screen) {
    winsize ws{};
    int width = 80, height = 25;
    if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      width = ws.ws_col;
      height = ws.ws_row;
    }
    screen_ = std::make_unique<AnsiScreen>(width, height, CodePageTable(VELMORA_OEM_CODEPAGE),
                                           drawing.colors);
  }
  EnterKeyMode(in_fd, screen_ != nullptr && drawing.colors ? out_fd : -1);
}

void PosixConsole::Put(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(out_fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the console has no place to report its own failure
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PosixConsole::DrawNow() {
  if (!screen_) return;
  if (screen_->Dirty()) Put(screen_->Draw());
  last_draw_ms_ = CoarseMillis();
  frame_due_ = false;
}

void PosixConsole::MaybeDraw() {
  if (polled_ ? frame_due_ : CoarseMillis() - last_draw_ms_ >= kDrawIntervalMs) DrawNow();
}

bool PosixConsole::WantsRedraw() {
  const int64_t now = CoarseMillis();
  if (!screen_) {
    // Plain lines are handed out only when the cursor leaves a row: the text is kept fresh by
    // time all the same, for a row that is left by a failure.
    if (now - last_refresh_ms_ < kDrawIntervalMs) return false;
    last_refresh_ms_ = now;
    return true;
  }
  polled_ = true;
  frame_due_ = now - last_draw_ms_ >= kDrawIntervalMs;
  return frame_due_;
}

void PosixConsole::ClearScreen() {
  if (!screen_) return plain_.ClearScreen();
  screen_->ClearScreen();
  MaybeDraw();
}

void PosixConsole::SetColor(uint8_t attr) {
  if (screen_) screen_->SetColor(attr);
}

void PosixConsole::GotoXY(int column, int row) {
  if (!screen_) return plain_.GotoXY(column, row);
  screen_->GotoXY(column, row);
}

int PosixConsole::WhereY() {
  return screen_ ? screen_->WhereY() : plain_.WhereY();
}
int PosixConsole::WhereX() {
  return screen_ ? screen_->WhereX() : plain_.WhereX();
}

void PosixConsole::ClearToEndOfRow() {
  if (!screen_) return plain_.ClearToEndOfRow();
  screen_->ClearToEndOfRow();
  MaybeDraw();
}

void PosixConsole::Write(std::string_view text) {
  if (!screen_) return plain_.Write(text);
  screen_->Write(text);
  MaybeDraw();
}

bool PosixConsole::KeyPressed() {
  if (screen_) MaybeDraw();
  return keys_.KeyPressed();
}

int PosixConsole::ReadKey() {
  DrawNow();
  return keys_.ReadKey();
}

bool PosixConsole::InputEnded() {
  return keys_.InputEnded();
}

void PosixConsole::Delay(uint32_t ms) {
  DrawNow();
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void PosixConsole::Beep() {
  if (!screen_) {
    // Plain lines go to a file or a pipe: the bell goes to the terminal of whoever is asked
    // for a key, when there is one (the input itself, or, when that is open for reading only,
    // the process's terminal).
    if (!input_is_terminal_ || write(in_fd_, "\a", 1) == 1) return;
    const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    const ssize_t ignored = write(fd, "\a", 1);
    (void)ignored;
    close(fd);
    return;
  }
  DrawNow();
  Put("\a");
}

void PosixConsole::Flush() {
  if (!screen_) return plain_.Flush();
  DrawNow();
}

void PosixConsole::Restore() {
  Flush();
  // The shell's prompt comes on a line of its own.
  if (screen_ && !line_ended_ && screen_->WhereX() > 1) Put("\r\n");
  line_ended_ = true;
  RestoreTerminal();
}

namespace {
bool g_on_standard_error = false;
}

void PutConsoleOnStandardError() {
  g_on_standard_error = true;
}

int WriteStandardOutput(std::string_view bytes) {
  // A reader that has gone raises SIGPIPE for the write: held back and taken, so that the
  // write fails with EPIPE instead of ending the process.
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  int rc = 0;
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      rc = n < 0 ? RunErrorFromErrno(errno, IoKind::kWrite) : reDiskFull;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (rc != 0 && !sigismember(&old, SIGPIPE)) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &none) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return rc;
}

Console* DefaultConsole() {
  static PosixConsole* console = [] {
    EnsureStandardDescriptors();
    auto* made =
        new PosixConsole(STDIN_FILENO, g_on_standard_error ? STDERR_FILENO : STDOUT_FILENO);
    // A run that ends without Halt still hands out its last line and restores the terminal.
    std::atexit([] { DefaultConsole()->Restore(); });
    return made;
  }();
  return console;
}

}  // namespace velmora
