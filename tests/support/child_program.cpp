/*
 * Starts a program with fork and execv, feeds its input through a pipe and collects its output in
 * console.out. A Child owns the process and the pipe's write end until Finish closes the pipe,
 * reaps the process and reads the file back; the destructor calls Finish if the process was not
 * yet reaped. RunChild joins both steps, and WaitForBytes lets a test wait for a file to fill.
 */
#include "tests/support/child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/dbf_builder.h"

namespace velmora::testing {

std::string ProgramPath(bool os2) {
  const char* os2_path = std::getenv("VELMORA_OS2_BIN");
  if (os2 && os2_path != nullptr && *os2_path != 0) return os2_path;
  const char* path = std::getenv("VELMORA_BIN");
  if (path == nullptr) return "";
  if (!os2) return path;
  const std::string windows = path;
  // "/b/velmora" gives "/b/velmora-os2". Without a slash, npos + 1 wraps to 0 and the bare name
  // remains.
  return windows.substr(0, windows.rfind('/') + 1) + "velmora-os2";
}

Child::Child(const std::string& dir, const std::vector<std::string>& args, uint64_t file_limit,
             const std::string& program)
    : dir_(dir) {
  const std::string bin = program;
  const std::string out = dir + "/console.out";
  std::vector<std::string> argv_text = {bin};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argv_text, which must not change from here until execv.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The file is opened before chdir because a relative dir would no longer lead to it
    // afterwards.
    if (fd < 0 || chdir(dir.c_str()) != 0) _exit(127);
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it, not as this process (below) ignores it
    if (file_limit > 0) {
      signal(SIGXFSZ, SIG_DFL);  // killing: the program has to turn it off itself
      const rlimit limit{file_limit, file_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    dup2(fds[0], 0);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fds[0]);
    // If the program kept this write end, it would never see the end of its own input.
    close(fds[1]);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  close(fds[0]);
  input_ = fds[1];
  signal(SIGPIPE, SIG_IGN);  // a child that ended does not take the test with it
}

Child::~Child() {
  if (pid_ > 0) Finish();
}

void Child::Keys(const std::string& keys) {
  if (input_ >= 0 && write(input_, keys.data(), keys.size()) < 0) {
    // the child has gone; Finish reports how it ended
  }
}

ChildResult Child::Finish() {
  ChildResult result;
  if (input_ >= 0) close(input_);
  input_ = -1;
  if (pid_ <= 0) return result;
  int status = 0;
  waitpid(pid_, &status, 0);
  // A second Finish then returns the default result instead of waiting again.
  pid_ = -1;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.output = ReadFileText(dir_ + "/console.out");
  return result;
}

ChildResult RunChild(const std::string& dir, const std::vector<std::string>& args,
                     uint64_t file_limit, const std::string& program) {
  Child child(dir, args, file_limit, program);
  return child.Finish();
}

bool WaitForBytes(const std::string& path, double seconds) {
  // The steady clock ignores changes of the system time. With 0 seconds the file is not looked at.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace velmora::testing
