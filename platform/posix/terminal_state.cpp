#include "platform/posix/terminal_state.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/held_temporaries.h"

namespace velmora {

namespace {

termios g_saved;
volatile sig_atomic_t g_key_mode = 0;
volatile sig_atomic_t g_ansi_output = 0;
int g_ansi_fd = -1;
int g_fd = -1;

void OnEndingSignal(int sig) {
  RemoveHeldTemporaries();
  RestoreTerminal();
  // SA_RESETHAND put the default action back; SA_NODEFER lets it act at once.
  raise(sig);
}

}  // namespace

// The signals whose default action ends the process and that arrive from outside (a user, the
// shell, a closed pipe, a timer), the real-time ones included. The faults (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGTRAP, SIGSYS) are left to their default action; what such an end leaves
// behind a later run removes (Env::RemoveEndedTemporaries).
void AddEndingSignals(sigset_t* set) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
                  SIGVTALRM, SIGPROF, SIGXCPU, SIGIO}) {
    sigaddset(set, sig);
  }
#ifdef SIGPWR
  sigaddset(set, SIGPWR);
#endif
#ifdef SIGSTKFLT
  sigaddset(set, SIGSTKFLT);
#endif
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(set, sig);
#endif
}

void InstallEndingSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  sigset_t ending;
  sigemptyset(&ending);
  AddEndingSignals(&ending);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&ending, sig) != 1) continue;
    struct sigaction old {};
    // A signal ignored at start stays ignored, one handled already (a tool's) stays its own.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &sa, nullptr);
  }
  std::atexit(RestoreTerminal);
}

void EnterKeyMode(int fd, int ansi_fd) {
  if (ansi_fd >= 0) {
    g_ansi_fd = ansi_fd;
    g_ansi_output = 1;
    InstallEndingSignalHandlers();
  }
  if (g_key_mode || !isatty(fd) || tcgetattr(fd, &g_saved) != 0) return;
  termios keys = g_saved;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_iflag &= ~static_cast<tcflag_t>(ICRNL);  // Enter reads as 13
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  g_fd = fd;
  InstallEndingSignalHandlers();
  if (tcsetattr(fd, TCSANOW, &keys) == 0) g_key_mode = 1;
}

void RestoreTerminal() {
  // Only async-signal-safe calls here.
  if (g_key_mode) {
    tcsetattr(g_fd, TCSANOW, &g_saved);
    g_key_mode = 0;
  }
  if (g_ansi_output) {
    static const char kReset[] = "\x1b[0m";
    ssize_t ignored = write(g_ansi_fd, kReset, sizeof kReset - 1);
    (void)ignored;
    g_ansi_output = 0;
  }
}

bool InKeyMode() {
  return g_key_mode != 0;
}

void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Going upwards, open normally returns the very descriptor that was missing; dup2 and close
    // serve only when it returns another.
    if (fcntl(fd, F_GETFD) != -1) continue;
    int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

}  // namespace velmora
