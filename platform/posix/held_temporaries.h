// The temporary files of a POSIX process that a signal must not leave behind. PosixEnv holds
// each temporary it creates, that is, keeps its path on a list here, until it is renamed or
// deleted, and a signal that ends the process (SIGINT, SIGTERM, SIGPIPE ...; see
// terminal_state.h) removes every file still on the list before the process dies, however many
// there are.
#pragma once

#include <signal.h>

#include <string>

namespace velmora {

// Puts the file at `path` (absolute) on the list. Called with the ending signals blocked, so that
// no signal falls between the file's creation and its entry on the list.
void HoldTemporary(const std::string& path);
// Takes `path` off the list, if it is there.
void ReleaseTemporary(const std::string& path);
// Removes every file on the list (async-signal-safe; for the signal handler).
void RemoveHeldTemporaries();

// Blocks the signals that end the process for the calling thread while it lives.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked();
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t saved_;  // the thread's signal mask before
};

}  // namespace velmora
