// Runs the built program as a child process in a directory: the program path from VELMORA_BIN,
// the console output collected from a file. Start/Finish split a run so that a test can act
// while the child works (send keys through its input pipe, send a signal).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testing {

// The path of the program, "" when VELMORA_BIN is not set. With Os2 the OS/2 program:
// VELMORA_OS2_BIN, else velmora-os2 beside the other.
std::string ProgramPath(bool os2 = false);

struct ChildResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  int signal = 0;      // the signal that ended it, else 0
  std::string output;  // stdout and stderr
};

class Child {
 public:
  // Starts Program in Dir; its input is a pipe the test writes to (Keys), output goes to
  // Dir/console.out. A File_limit above 0 caps the size of every file the program writes (a
  // write beyond it fails as on a full disk).
  Child(const std::string& dir, const std::vector<std::string>& args, uint64_t file_limit = 0,
        const std::string& program = ProgramPath());
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void Keys(const std::string& keys);
  // Closes the input (no more keys) and waits for the end.
  ChildResult Finish();

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int input_ = -1;
};

// Starts, closes the input at once, and waits.
ChildResult RunChild(const std::string& dir, const std::vector<std::string>& args,
                     uint64_t file_limit = 0, const std::string& program = ProgramPath());

// Waits up to Seconds until the file Path exists and holds at least one byte.
bool WaitForBytes(const std::string& path, double seconds);

}  // namespace velmora::testing
