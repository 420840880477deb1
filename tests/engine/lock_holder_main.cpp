// A second process for the table lock tests: opens a table through the work areas and takes one
// of its locks, or appends records, so that the test process meets another opener.
//
//   velmora_lock_holder TABLE MODE [ARG] [--os2] [--for MS]
//
// TABLE is the table's name without ".DBF". Modes that take a lock write the lock result on
// stdout ("1" obtained, "0" not) and then hold it until stdin closes, or for MS milliseconds
// with --for; then they let go and end with exit code 0:
//   record N    the record lock of record N (LockRecord after Go(N))
//   append      the append lock (LockAppend)
//   header      the 8 header bytes, as the header rewrite locks them
//   table       the whole-table lock (LockTable)
//   runerror N  the record lock of record N, then a fatal run-time error 217 while it is held
//   appendmany COUNT TAG
//               appends COUNT records, field 1 holding TAG and field 2 the number 1..COUNT,
//               writes "done" and ends; a failure ends it with its run-time error number
// --os2 runs with the OS/2 profile, whose lock requests wait up to a second.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/block_file.h"
#include "engine/dbf_table.h"
#include "engine/work_areas.h"
#include "platform/exit_status.h"
#include "platform/profile.h"
#include "platform/runtime.h"

namespace {

using namespace velmora;

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void HoldUntilTold(int for_ms) {
  if (for_ms >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(for_ms));
    return;
  }
  char b;
  while (read(0, &b, 1) > 0) {
  }
}

int Hold(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string table_name = argv[1];
  const std::string mode = argv[2];
  std::string arg = argc > 3 ? argv[3] : "";
  std::string tag = argc > 4 ? argv[4] : "";
  int for_ms = -1;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--os2") == 0) SetProfileForTesting(&kOs2Profile);
    if (std::strcmp(argv[i], "--for") == 0 && i + 1 < argc) for_ms = std::atoi(argv[i + 1]);
  }

  SetProgramArguments(argc, argv);
  StartEngine();
  UseTable(table_name);
  TDbfTable* t = CurrentTable();
  if (!t) return 3;

  if (mode == "appendmany") {
    const int count = std::atoi(arg.c_str());
    for (int i = 1; i <= count; ++i) {
      t->BlankRecord();
      t->PutRaw(1, tag);
      t->PutNumber(2, i);
      t->AppendRecord();
    }
    Say("done");
    Halt(0);
  }

  bool got = false;
  if (mode == "record" || mode == "runerror") {
    t->Go(std::atoi(arg.c_str()));
    got = t->LockRecord();
  } else if (mode == "append") {
    got = t->LockAppend();
  } else if (mode == "table") {
    got = t->LockTable();
  } else if (mode == "header") {
    got = LockBytes(t->Handle, 0, 8) == 0;
  } else {
    return 2;
  }
  Say(got ? "1" : "0");
  if (mode == "runerror") RunError(217, "lock holder");
  HoldUntilTold(for_ms);
  if (mode == "header") {
    UnlockBytes(t->Handle, 0, 8);
  } else {
    t->ReleaseLock();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return ExitStatusFor(RunProgram([&] { return Hold(argc, argv); }).code);
}
