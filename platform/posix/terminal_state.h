// The terminal settings of the process while it runs: keys are read one by one without echo
// (non-canonical mode) and the start settings come back on every way of ending: Restore from
// Halt, a normal exit, and the signals that end a process (AddEndingSignals), after which the
// process dies by the signal's default action. The same handlers remove the temporary files still
// held (held_temporaries.h) first. A signal that was ignored at start stays ignored.
#pragma once

#include <signal.h>

namespace velmora {

// Puts the terminal on `fd` in key mode and remembers its settings (no-op when `fd` is no terminal
// or key mode is already on). `ansi_fd`: the descriptor on which colours are used, reset on the
// way out; -1 for none.
void EnterKeyMode(int fd, int ansi_fd);
// Adds to `set` the signals that end the process and get the handler: SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGABRT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM and the other timers, SIGXCPU, SIGIO,
// SIGPWR and the real-time signals.
void AddEndingSignals(sigset_t* set);
// Installs the handlers of the ending signals (once; EnterKeyMode does it too).
void InstallEndingSignalHandlers();
// Puts back the remembered settings; safe to call again and from a signal handler.
void RestoreTerminal();
// Whether key mode is on.
bool InKeyMode();

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null when they were closed), so that no
// file the program opens takes the place of standard input or output.
void EnsureStandardDescriptors();

}  // namespace velmora
