// A table on disk as the engine reads it and as python3-dbf and python3-dbfread read it, in the
// one text form of read_table_lib.py, so that a write test can check that what the engine says
// it wrote is what other readers find.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/dbf_table.h"
#include "tests/engine/table_ptr.h"

namespace velmora::testing {

inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) out += "(failed)";
  return out;
}

inline bool HavePythonModule(const char* module) {
  return std::system(("/usr/bin/python3 -c 'import " + std::string(module) + "' >/dev/null 2>&1")
                         .c_str()) == 0;
}

// The table Dbf (a path with its extension) as Lib ("dbf" or "dbfread") reads it; Memo names the
// memo file of a 0x8B table.
inline std::string LibView(const std::string& lib, const std::string& dbf,
                           const std::string& memo = "") {
  return RunCommand("/usr/bin/python3 " VELMORA_SOURCE_DIR "/tests/engine/read_table_lib.py " +
                    lib + " '" + dbf + "' '" + memo + "' 2>&1");
}

inline std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The table Name (a path without extension) as the engine reads it, in the same form: the record
// count, then each record that is not deleted, its memo lines joined by "|"; a number field that
// is blank or full of "*" holds no number ("-").
inline std::string EngineView(const std::string& name) {
  TablePtr t(TDbfTable::Create(name));
  t->Activate();
  std::string out = "H\t" + std::to_string(t->NumRecs) + "\n";
  for (int32_t n = 1; n <= t->NumRecs; ++n) {
    t->Go(n);
    if (t->Deleted) continue;
    out += "R";
    for (int32_t i = 1; i <= t->NumFields; ++i) {
      const TFieldDesc& d = t->Fields[i - 1];
      std::string value = Trimmed(t->GetRaw(i));
      if (d.Type == 'M') {
        t->Memo->LoadMemo(std::atoi(value.c_str()));
        value.clear();
        for (int32_t j = 0; j < t->Memo->LineCount(); ++j) {
          std::string line;
          t->Memo->GetLine(j, line);
          value += (j > 0 ? "|" : "") + line;
        }
      } else if (d.Type == 'N' && value.find_first_not_of('*') == std::string::npos) {
        value = "-";  // blank, or a field full of "*": no number
      }
      out += "\t" + value;
    }
    out += "\n";
  }
  return out;
}

}  // namespace velmora::testing
