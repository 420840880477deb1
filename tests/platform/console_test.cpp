// The POSIX console: keys from a pipe, plain output without escapes, the ANSI screen model, and
// the terminal put back on every way of ending (run under a pseudo-terminal).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>

#include "gtest/gtest.h"
#include "platform/codepage_tables.h"
#include "platform/posix/ansi_screen.h"
#include "platform/posix/posix_console.h"
#include "platform/runtime.h"

namespace velmora {
namespace {

// Checks the console by exact bytes and key codes, first over plain pipes, then on an in-memory
// screen, and last on real pseudo-terminals. In the screen tests, writes and colours change a
// model, and Draw returns the escape text that brings a terminal up to date with it. The
// pseudo-terminal tests fork: the child installs a console and draws, while the parent reads the
// master side, waits for known text before it acts, and reaps the child before judging how it
// ended. The pipe helper owns both descriptors and marks a closed end with -1, so its destructor
// cannot close a number the system has since reused.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  int r() const { return fds[0]; }
  int w() const { return fds[1]; }
  void CloseRead() { Close(0); }
  void CloseWrite() { Close(1); }
  void Close(int i) {
    if (fds[i] >= 0) close(fds[i]);
    fds[i] = -1;
  }
  // Reads to end of file, which a pipe reports only when every write end is closed. The caller
  // must call CloseWrite first, or this blocks once the data runs out.
  std::string ReadAll() {
    std::string s;
    char buf[512];
    ssize_t n;
    while ((n = read(r(), buf, sizeof buf)) > 0) s.append(buf, n);
    return s;
  }
};

TEST(ConsoleKeys, PipedBytesAreKeysThenInputEndsWithoutBlocking) {
  Pipe in, out;
  ASSERT_EQ(write(in.w(), "a\x1b[A", 4), 4);  // on a pipe an escape sequence is just bytes
  // With the write end closed, the pipe holds four bytes followed by end of file. InputEnded must
  // stay false until the last of them has been read.
  in.CloseWrite();
  PosixConsole con(in.r(), out.w());
  ASSERT_TRUE(con.KeyPressed());
  EXPECT_FALSE(con.InputEnded());
  EXPECT_EQ(con.ReadKey(), 'a');
  EXPECT_EQ(con.ReadKey(), 27);
  EXPECT_EQ(con.ReadKey(), '[');
  EXPECT_EQ(con.ReadKey(), 'A');
  EXPECT_TRUE(con.InputEnded());
  EXPECT_FALSE(con.KeyPressed());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(con.ReadKey(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(ConsoleKeys, OpenSilentPipeNeitherBlocksNorEnds) {
  Pipe in, out;
  PosixConsole con(in.r(), out.w());
  // The write end is still open, so the pipe is empty but not at its end. A KeyPressed that waited
  // for data would hang here, and one that took an empty pipe for a closed one would fail the
  // check below.
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(con.KeyPressed());
  EXPECT_FALSE(con.InputEnded());
}

TEST(ConsoleKeys, DevNullAndClosedInputHaveEnded) {
  Pipe out;
  int null_in = open("/dev/null", O_RDONLY);
  PosixConsole from_null(null_in, out.w());
  EXPECT_TRUE(from_null.InputEnded());
  close(null_in);
  PosixConsole from_closed(null_in, out.w());  // a descriptor that is no longer open
  EXPECT_TRUE(from_closed.InputEnded());
  EXPECT_EQ(from_closed.ReadKey(), 0);
}

TEST(ConsolePlain, OutputIsPlainLinesWithoutEscapes) {
  Pipe in, out;
  {
    PosixConsole con(in.r(), out.w());
    EXPECT_FALSE(con.DrawsOnTerminal());
    con.ClearScreen();
    con.SetColor(14);
    con.Write("velmora 0.75\r\n\r\n");
    con.SetColor(12);
    con.Write("cannot open file \xAFX\xAE\r\n");
    con.SetColor(7);
    con.Beep();
    con.GotoXY(1, 5);
    con.Write("usage:");
    con.Delay(1);
    con.Flush();
  }
  out.CloseWrite();
  // The clear, the colours, the beep and the cursor move leave no bytes, and 0xAF and 0xAE pass
  // through untranslated. The last line was written without a line break, yet one stands after
  // "usage:" once the console is gone.
  EXPECT_EQ(out.ReadAll(), "velmora 0.75\r\ncannot open file \xAFX\xAE\r\nusage:\r\n");
}

TEST(AnsiScreen, DrawsColoursPositionsAndOnlyChanges) {
  AnsiScreen screen(80, 25, CodePageTable(850));
  screen.ClearScreen();
  screen.SetColor(14);
  screen.Write("ab\r\n");
  screen.SetColor(12);
  screen.Write("\xAF");
  std::string first = screen.Draw();
  // The first drawing clears the terminal, then sends one positioned run for each row in use.
  // Colour 14 becomes 93 and colour 12 becomes 91. The end resets the colour and leaves the cursor
  // at row 2, column 2, just after the single character written there.
  EXPECT_EQ(first,
            "\x1b[0m\x1b[2J"
            "\x1b[1;1H\x1b[0;93;40mab"
            "\x1b[2;1H\x1b[0;91;40m\xC2\xBB"  // 175 in 850 is U+00BB
            "\x1b[0m\x1b[2;2H");
  EXPECT_FALSE(screen.Dirty());

  // GotoXY takes the column first, the reverse of the escape sequence: (2, 1) is drawn as 1;2 and
  // (20, 3) as 3;20.
  screen.GotoXY(2, 1);
  screen.SetColor(7);
  screen.ClearToEndOfRow();
  screen.GotoXY(20, 3);
  std::string second = screen.Draw();
  EXPECT_EQ(second.find("\x1b[2J"), std::string::npos);
  // The 17 bytes are 6 for the cursor move, 10 for the colour and 1 for the blank that replaces
  // "b". The "a" in column 1 did not change, so it is not sent again.
  EXPECT_EQ(second.substr(0, 17), "\x1b[1;2H\x1b[0;37;40m ");  // only row 1 from column 2 on
  EXPECT_EQ(second.find("ab"), std::string::npos);
  EXPECT_EQ(second.substr(second.size() - 7), "\x1b[3;20H");
}

TEST(AnsiScreen, WrapsAtLastColumnAndScrollsAtLastRow) {
  AnsiScreen screen(4, 2, nullptr);
  // On four columns "abcd" fills row 1 and "ef" wraps to row 2, which leaves the cursor in column
  // 3. The next line break is on the last row, so "abcd" scrolls away, "ef" moves up and "xy"
  // takes row 2.
  screen.Write("abcdef");
  EXPECT_EQ(screen.WhereY(), 2);
  EXPECT_EQ(screen.WhereX(), 3);
  screen.Write("\r\nxy");
  EXPECT_EQ(screen.WhereY(), 2);  // scrolled
  std::string drawn = screen.Draw();
  EXPECT_NE(drawn.find("ef"), std::string::npos);
  EXPECT_NE(drawn.find("xy"), std::string::npos);
  EXPECT_EQ(drawn.find("abcd"), std::string::npos);
}

TEST(AnsiScreen, WithoutColoursWritesNoColourSequence) {
  AnsiScreen screen(80, 25, CodePageTable(850), /*colors=*/false);
  screen.ClearScreen();
  screen.SetColor(14);
  screen.Write("ab\r\n");
  screen.SetColor(12);
  screen.Write("cd");
  // Even the resets before the clear and at the end are gone, while the cursor moves stay.
  EXPECT_EQ(screen.Draw(), "\x1b[2J\x1b[1;1Hab\x1b[2;1Hcd\x1b[2;3H");
}

TEST(PosixConsole, TermAndNoColorChooseTheDrawing) {
  struct Case {
    const char* term;
    const char* no_color;
    bool screen;
    bool colors;
  };
  // The two answers are independent: "dumb" turns off the screen but not the colours, and a
  // non-empty NO_COLOR does the reverse. An unset TERM still gets the screen.
  const Case cases[] = {
      {"xterm", nullptr, true, true}, {nullptr, nullptr, true, true},
      {"dumb", nullptr, false, true}, {"xterm", "1", true, false},
      {"xterm", "", true, true},  // an empty NO_COLOR asks for nothing
      {"dumb", "yes", false, false},
  };
  for (const Case& c : cases) {
    const TerminalDrawing d = ChooseTerminalDrawing(c.term, c.no_color);
    EXPECT_EQ(d.screen, c.screen) << (c.term ? c.term : "-") << " "
                                  << (c.no_color ? c.no_color : "-");
    EXPECT_EQ(d.colors, c.colors) << (c.term ? c.term : "-") << " "
                                  << (c.no_color ? c.no_color : "-");
  }
}

// Under a pseudo-terminal: a child that uses the console, ended in the given way.
enum class Ending { kSigterm, kSigint, kHaltAfterKeys };

// The flags start as false so that a run given up early, because the child never got ready, fails
// the expectations of the test.
struct PtyRun {
  bool key_mode_while_running = false;
  bool restored_after = false;
  int status = 0;
};

// True only in line mode with echo, the state a terminal has outside key mode. On Linux, asking
// the master side reports the settings that the child changes on its own side.
bool Canonical(int fd) {
  termios t{};
  return tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

// Gathers output until the marker is in it. The search covers all text gathered so far, so a
// marker split between two reads is found. The result is false after five seconds or when reading
// fails, as it does on Linux once the child is gone. Polling in steps of 100 ms keeps the deadline
// in force while the terminal is silent.
bool ReadUntil(int fd, const std::string& marker, std::string* seen) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (seen->find(marker) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen->append(buf, n);
  }
  return true;
}

PtyRun RunUnderPty(Ending ending) {
  PtyRun run;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    auto* con = new PosixConsole(STDIN_FILENO, STDOUT_FILENO);
    SetConsole(con);
    con->ClearScreen();
    con->Write("ready");
    con->Flush();
    if (ending != Ending::kHaltAfterKeys) {
      // pause returns after a handled signal, so the loop leaves the signal itself as the only way
      // for the child to end.
      for (;;) pause();
    }
    int a = con->ReadKey(), b = con->ReadKey(), c = con->ReadKey();
    // The keys were read in order of arrival, as declarators are initialised from left to right.
    // Code 27 comes out only if all three match; otherwise it is 1.
    std::exit(RunProgram([&] { return a == 0 && b == 'A' && c == 27 ? 27 : 1; }).code);
  }
  std::string seen;
  if (pid < 0 || !ReadUntil(master, "ready", &seen)) {
    if (pid > 0) kill(pid, SIGKILL);
    return run;
  }
  run.key_mode_while_running = !Canonical(master);
  if (ending == Ending::kHaltAfterKeys) {
    EXPECT_EQ(write(master, "\x1b[A", 3), 3);  // a cursor key: 0 then 'A'
    // The gap lets the cursor sequence be taken by itself, so that the next escape arrives alone
    // and has to be read as key 27.
    usleep(50000);
    EXPECT_EQ(write(master, "\x1b", 1), 1);
  } else {
    kill(pid, ending == Ending::kSigterm ? SIGTERM : SIGINT);
  }
  ReadUntil(master, "\x1b[0m\x1b[0m", &seen);  // drain until the child is gone
  waitpid(pid, &run.status, 0);
  // This must follow waitpid, since the child restores the terminal while it is ending, and must
  // precede the close, which gives up the terminal being asked.
  run.restored_after = Canonical(master);
  close(master);
  return run;
}

// What a child that draws coloured text on a pseudo-terminal writes, with TERM and NO_COLOR
// as given (nullptr: unset), up to its end.
std::string DrawnUnderPty(const char* term, const char* no_color) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // The variables are set after the fork, so they change only in the child, and before the
    // console exists.
    term ? setenv("TERM", term, 1) : unsetenv("TERM");
    no_color ? setenv("NO_COLOR", no_color, 1) : unsetenv("NO_COLOR");
    auto* con = new PosixConsole(STDIN_FILENO, STDOUT_FILENO);
    SetConsole(con);
    con->ClearScreen();
    con->SetColor(14);
    con->Write("ready\r\n");
    con->SetColor(12);
    con->Write("set");
    // The child never calls Flush, so the drawing has to reach the terminal as part of ending the
    // program.
    std::exit(RunProgram([] { return 0; }).code);
  }
  std::string seen;
  if (pid < 0) return seen;
  ReadUntil(master, "\x01", &seen);  // everything, until the child is gone
  waitpid(pid, nullptr, 0);
  close(master);
  return seen;
}

TEST(ConsoleTerminal, NoColorAndDumbTerminal) {
  // Matches only sequences that end in "m", so cursor moves and clears do not count as colour. The
  // first run below shows that the pattern does find colour when it is there.
  const std::regex color("\x1b\\[[0-9;]*m");
  const std::string plain = DrawnUnderPty("xterm", nullptr);
  EXPECT_TRUE(std::regex_search(plain, color)) << plain;
  const std::string no_color = DrawnUnderPty("xterm", "1");
  EXPECT_NE(no_color.find("ready"), std::string::npos) << no_color;
  EXPECT_NE(no_color.find("\x1b[2;1H"), std::string::npos) << no_color;  // still positioned
  EXPECT_FALSE(std::regex_search(no_color, color)) << no_color;
  const std::string dumb = DrawnUnderPty("dumb", nullptr);
  EXPECT_NE(dumb.find("ready\r"), std::string::npos) << dumb;  // a plain line
  EXPECT_EQ(dumb.find('\x1b'), std::string::npos) << dumb;
}

TEST(ConsoleTerminal, KeyModeOnlyWhileRunningOnEveryEnding) {
  struct Case {
    Ending ending;
    int signal;  // 0: normal exit with code
    int code;
  } cases[] = {{Ending::kSigterm, SIGTERM, 0},
               {Ending::kSigint, SIGINT, 0},
               {Ending::kHaltAfterKeys, 0, 27}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ending));
    PtyRun run = RunUnderPty(c.ending);
    EXPECT_TRUE(run.key_mode_while_running);
    EXPECT_TRUE(run.restored_after);
    if (c.signal) {
      // The child must die of the signal itself. Restoring the terminal and then exiting with a
      // code would fail here.
      ASSERT_TRUE(WIFSIGNALED(run.status));
      EXPECT_EQ(WTERMSIG(run.status), c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(run.status));
      EXPECT_EQ(WEXITSTATUS(run.status), c.code);
    }
  }
}

}  // namespace
}  // namespace velmora
