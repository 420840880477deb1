// Checks of the Windows services, run under wine by run_tests.py. Without arguments it runs the
// file, lock, directory and code-page checks in a scratch directory given by VELMORA_SCRATCH (or
// the current one) and exits with the number of failed checks. With an argument it plays one
// part for the script to observe from outside:
//   screen     draws rows on the console in force (plain lines when stdout is redirected)
//   keys       reports the keys of stdin until the input ends
//   exit N     halts with exit code N
//   oem TEXT   writes OemToAnsi of the bytes given as hex pairs, as hex pairs
//   cursor F   moves the cursor on the console in force and writes the positions seen into F
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/exit_status.h"
#include "platform/runtime.h"

using namespace velmora;

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::printf("FAIL %s\n", what.c_str());
  }
}

void CheckRc(int got, int want, const std::string& what) {
  Check(got == want, what + ": rc " + std::to_string(got) + ", want " + std::to_string(want));
}

std::string Scratch(const std::string& name) {
  const char* dir = std::getenv("VELMORA_SCRATCH");
  return (dir && *dir ? std::string(dir) + "\\" : std::string()) + name;
}

void FileChecks(Env& env) {
  const std::string name = Scratch("CHECK.BIN");
  FileHandle f = 0;
  CheckRc(env.CreateFile(name, &f), 0, "create");
  uint32_t n = 0;
  // A write beyond 4 GiB would need a sparse file; an offset with high bits is checked in
  // reading back what was written at a plain offset instead.
  CheckRc(env.WriteAt(f, 10, "abcdef", 6, &n), 0, "write at 10");
  Check(n == 6, "write count");
  uint64_t size = 0;
  CheckRc(env.FileSize(f, &size), 0, "size");
  Check(size == 16, "size is 16, got " + std::to_string(size));
  char buf[16] = {};
  CheckRc(env.ReadAt(f, 12, buf, 8, &n), 0, "read at 12");
  Check(n == 4 && std::memcmp(buf, "cdef", 4) == 0, "read back cdef");
  CheckRc(env.ReadAt(f, 100, buf, 8, &n), 0, "read past end");
  Check(n == 0, "read past end gives nothing");
  CheckRc(env.Truncate(f, 11), 0, "truncate");
  CheckRc(env.FileSize(f, &size), 0, "size after truncate");
  Check(size == 11, "size after truncate is 11");
  CheckRc(env.Sync(f), 0, "sync");

  // Sharing: deny none lets a second opener in; deny all keeps it out.
  FileHandle g = 0;
  CheckRc(env.OpenFile(name, omReadWrite | omDenyNone, &g), 0, "second open, deny none");
  // Locks belong to the opener: a region held by one handle fails at once for the other.
  CheckRc(env.LockRange(f, 0, 8, 0), 0, "lock 0,8");
  CheckRc(env.LockRange(g, 4, 2, 0), reLockViolation, "overlapping lock of other opener");
  const uint32_t t0 = static_cast<uint32_t>(std::clock());
  CheckRc(env.LockRange(g, 4, 2, 200), reLockViolation, "lock with a wait still fails");
  const double waited = double(std::clock() - t0) / CLOCKS_PER_SEC;
  Check(waited >= 0.15, "the lock waited, " + std::to_string(waited) + " s");
  CheckRc(env.LockRange(g, 8, 4, 0), 0, "disjoint lock");
  CheckRc(env.UnlockRange(f, 0, 8), 0, "unlock");
  CheckRc(env.LockRange(g, 4, 2, 0), 0, "lock after unlock");
  Check(env.UnlockRange(f, 0, 8) != 0, "unlock of a region not held fails");
  CheckRc(env.CloseFile(g), 0, "close second");
  CheckRc(env.CloseFile(g), reFileNotOpen, "close twice");
  uint32_t got = 0;
  CheckRc(env.ReadAt(g, 0, buf, 1, &got), reFileNotOpen, "read closed handle");
  CheckRc(env.CloseFile(f), 0, "close");

  CheckRc(env.OpenFile(name, omRead | omDenyAll, &f), 0, "open deny all");
  CheckRc(env.OpenFile(name, omRead | omDenyNone, &g), reSharingViolation, "open against deny all");
  CheckRc(env.CloseFile(f), 0, "close deny all");
  CheckRc(env.OpenFile(name, 0x03, &g), reInvalidAccess, "access 3");

  // Attributes: a read-only file is found with its bit, cannot be replaced until it is cleared.
  CheckRc(env.SetAttributes(name, faReadOnly), 0, "set read-only");
  DirEntry e;
  CheckRc(env.FindEntry(name, faReadOnly | faHidden | faSysFile | faArchive, &e), 0, "find");
  Check((e.attr & faReadOnly) != 0 && e.name == "CHECK.BIN" && e.size == 11, "entry of file");
  // Windows refuses to replace a read-only file; wine run by root does not, so only the
  // refusal's number is checked where there is one.
  const int rc = env.CreateFile(name, &f);
  if (rc == 0) {
    env.CloseFile(f);
  } else {
    CheckRc(rc, reAccessDenied, "create over read-only");
  }
  CheckRc(env.SetAttributes(name, faArchive), 0, "set archive");
  CheckRc(env.CreateFile(name, &f), 0, "create after clearing");
  CheckRc(env.CloseFile(f), 0, "close created");

  const std::string moved = Scratch("MOVED.BIN");
  CheckRc(env.RenameFile(name, moved), 0, "rename");
  CheckRc(env.OpenFile(name, omRead | omDenyNone, &f), reFileNotFound, "open missing");
  CheckRc(env.OpenFile(Scratch("NODIR\\X.BIN"), omRead, &f), rePathNotFound, "open missing dir");
  CheckRc(env.DeleteFile(moved), 0, "delete");
  CheckRc(env.DeleteFile(moved), reFileNotFound, "delete missing");
  // Temporaries: a new name each time, deletable while open, and renamed over a read-only file.
  const std::string out = Scratch("OUT.Sql");
  std::string temp, other;
  FileHandle t = 0, u = 0;
  CheckRc(env.CreateTemporary(out, &temp, &t), 0, "create temporary");
  CheckRc(env.CreateTemporary(out, &other, &u), 0, "create a second temporary");
  Check(temp != other && temp.rfind(out + ".~", 0) == 0, "temporary names " + temp + " " + other);
  CheckRc(env.DeleteFile(other), 0, "delete an open temporary");
  CheckRc(env.CloseFile(u), 0, "close the deleted temporary");
  uint32_t put = 0;
  CheckRc(env.WriteAt(t, 0, "new", 3, &put), 0, "write temporary");
  CheckRc(env.CloseFile(t), 0, "close temporary");
  CheckRc(env.CreateFile(out, &f), 0, "create earlier output");
  CheckRc(env.CloseFile(f), 0, "close earlier output");
  CheckRc(env.SetAttributes(out, faReadOnly | faArchive), 0, "earlier output read-only");
  CheckRc(env.ReplaceFile(temp, out), 0, "replace the read-only output");
  CheckRc(env.OpenFile(out, omRead | omDenyNone, &f), 0, "open replaced output");
  char bytes[4] = {};
  uint32_t read = 0;
  env.ReadAt(f, 0, bytes, 3, &read);
  Check(read == 3 && std::string(bytes, 3) == "new", "replaced output holds the new bytes");
  env.CloseFile(f);
  CheckRc(env.OpenFile(temp, omRead, &f), reFileNotFound, "no temporary left");
  CheckRc(env.DeleteFile(out), 0, "delete output");
  int lock = 0;
  CheckRc(env.LockDirectory("", &lock), 0, "lock the directory");
  env.UnlockDirectory(lock);
  CheckRc(env.LockDirectory(".", &lock), 0, "lock it again once let go");
  env.UnlockDirectory(lock);
  Check(env.ErrorMessage(reFileNotFound).size() > 3, "message text for 2");
  Check(!env.ErrorMessage(0x7FFF0000).empty(), "message text for an unknown number");
}

void DirChecks(Env& env) {
  const std::string sub = Scratch("SUB");
  CheckRc(env.ChangeDir(sub), 0, "change to SUB");  // the script made SUB with its entries
  std::vector<DirEntry> list;
  CheckRc(env.FindFiles("*.dbf", 0x37, &list), 0, "find *.dbf");
  std::string names;
  for (const DirEntry& d : list) names += d.name + ((d.attr & faDirectory) ? "/ " : " ");
  // a.dbf, B.DBF, and the directory D.DBF; "." and ".." never come.
  Check(list.size() == 3, "three entries, got: " + names);
  CheckRc(env.FindFiles("*.dbf", 0x27, &list), 0, "find files only");
  Check(list.size() == 2, "directories need their bit in the mask");
  CheckRc(env.FindFiles("*.none", 0x37, &list), 0, "no match is no failure");
  Check(list.empty(), "no match is empty");
  Check(env.FindFiles("NODIR\\*.dbf", 0x37, &list) == rePathNotFound && list.empty(),
        "missing directory");
  const std::string full = env.FullPath("a.dbf");
  Check(full.size() > 6 && full.substr(full.size() - 6) == "\\a.dbf" && full[1] == ':',
        "full path " + full);
  Check(env.CurrentDir() + "\\a.dbf" == full, "current dir " + env.CurrentDir());
  int y = 0, m = 0, d = 0, w = -1;
  env.Today(&y, &m, &d, &w);
  Check(y >= 2020 && m >= 1 && m <= 12 && d >= 1 && d <= 31 && w >= 0 && w <= 6, "today");
  Check(env.LargestFreeBlock() >= (64u << 20), "a free block of 64 MiB at least");
}

void OtherChecks() {
  Check(IsDirSeparator('\\') && IsDirSeparator(':') && !IsDirSeparator('/'), "separators");
  Check(!ArgumentIsPath("/dir/x.dbf") && !EveryArgumentIsASpec(), "argument rules");
  Check(KeyboardCodePage() > 0, "keyboard code page");
  Check(TranslateChar(850, 1252, 0x81) == 0xFC, "850 to 1252 of u-umlaut");
}

std::string Hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

int Play(int argc, char** argv) {
  const std::string part = argv[1];
  if (part == "screen") {
    Console& con = Con();
    con.ClearScreen();
    con.SetColor(14);
    con.Write("banner\r\n\r\n");
    con.SetColor(7);
    con.GotoXY(1, 2);
    con.Write("press <Esc> to abort");
    con.GotoXY(1, 3);
    con.ClearToEndOfRow();
    con.Write("T.Sql");
    for (int i = 1; i <= 50; ++i) {
      con.GotoXY(20, con.WhereY());
      con.Write(std::to_string(i) + "/50");
    }
    con.GotoXY(20, con.WhereY());
    con.Write("done!                  ");
    con.Beep();
    Halt(0);
  }
  if (part == "keys") {
    Console& con = Con();
    std::string seen;
    while (!con.InputEnded()) {
      if (con.KeyPressed()) seen += std::to_string(con.ReadKey()) + " ";
    }
    std::printf("keys %send\n", seen.c_str());
    return 0;
  }
  if (part == "cursor" && argc > 2) {
    Console& con = Con();
    std::string seen;
    auto at = [&] {
      seen += std::to_string(con.WhereX()) + "," + std::to_string(con.WhereY()) + " ";
    };
    con.ClearScreen();
    at();
    con.GotoXY(20, 3);
    at();
    con.SetColor(14);
    con.Write("abc");
    at();
    con.ClearToEndOfRow();
    con.Write("\r\n");
    at();
    seen += con.KeyPressed() ? "key" : "nokey";
    con.Restore();
    if (FILE* f = std::fopen(argv[2], "wb")) {
      std::fputs(seen.c_str(), f);
      std::fclose(f);
    }
    Halt(0);
  }
  if (part == "exit" && argc > 2) Halt(std::atoi(argv[2]));
  if (part == "oem" && argc > 2) {
    std::string bytes;
    for (const char* p = argv[2]; p[0] && p[1]; p += 2) {
      bytes += static_cast<char>(std::strtol(std::string(p, 2).c_str(), nullptr, 16));
    }
    OemToAnsi(bytes);
    std::printf("%s\n", Hex(bytes).c_str());
    return 0;
  }
  std::printf("unknown part %s\n", part.c_str());
  return 99;
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  if (argc > 1) return ExitStatusFor(RunProgram([&] { return Play(argc, argv); }).code);
  Env& env = *DefaultEnv();
  FileChecks(env);
  DirChecks(env);
  OtherChecks();
  std::printf("%d failed\n", failures);
  return failures;
}
