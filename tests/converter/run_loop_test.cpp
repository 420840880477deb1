// The run loop: search pattern, directories, several tables and file specs, failures per table.
#include "converter/run_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "converter/exit_codes.h"
#include "converter/file_names.h"
#include "converter/text_output.h"
#include "platform/cmdline.h"
#include "platform/runtime.h"
#include "platform/wildcard.h"
#include "tests/converter/conversion_fixture.h"
#include "tests/support/fault_env.h"

namespace velmora::testing {
namespace {

// Specs as the run loop takes them (TypedPath first): on POSIX "\\" typed in an argument
// separates like "/", and ":" is an ordinary character.
TEST(FileNames, PatternAndDirectoryText) {
  struct Case {
    const char* spec;
    const char* pattern;
    const char* dir;
  };
  // A spec loses the extension after its last separator, if it has one, and gets .dbf in its
  // place; in A.B\C the dot belongs to the directory, so it stays. The directory text drops its
  // closing slash, except here for / and ../, which keep it.
  const Case cases[] = {
      {"DATA", "DATA.dbf", ""},
      {"X:\\ANY\\PATH\\*.DBF", "X:/ANY/PATH/*.dbf", "X:/ANY/PATH"},
      {"*.*", "*.dbf", ""},
      {"", ".dbf", ""},
      {"/*.DBF", "/*.dbf", "/"},
      {"..\\*.DBF", "../*.dbf", "../"},
      {"C:X", "C:X.dbf", ""},
      {"A.B\\C", "A.B/C.dbf", "A.B"},
      {"SUB/CUST.XYZ", "SUB/CUST.dbf", "SUB"},
      {"/TMP/D/*.DBF", "/TMP/D/*.dbf", "/TMP/D"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.spec);
    EXPECT_EQ(SearchPattern(TypedPath(k.spec)), k.pattern);
    EXPECT_EQ(DirectoryText(SearchPattern(TypedPath(k.spec))), k.dir);
  }
}

using RunLoopTest = ConversionTest;

// Table with one text field of width 5 and one record. Run without /noid, the record comes out as
// values (0,'...'), the 0 being the key column.
DbfBuilder OneField(const std::string& value) {
  DbfBuilder t;
  t.Field("V", 'C', 5);
  t.Record({value});
  return t;
}

TEST_F(RunLoopTest, TablesOfASubDirectoryGetTheirOutputThere) {
  for (const char* spec : {"sub/*.dbf", "SUB\\*.DBF"}) {
    SCOPED_TRACE(spec);
    // Output of the first spec must not satisfy the checks for the second, so the directory is
    // made anew.
    std::filesystem::remove_all(dir_ / "SUB");
    ASSERT_EQ(mkdir((dir_ / "SUB").c_str(), 0755), 0);
    for (const char* name : {"A", "B", "C"})
      Write(std::string("SUB/") + name + ".DBF", OneField(name));
    // A run can leave the process in the directory of its last table, so a relative spec needs
    // this step back first.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    ASSERT_EQ(Run({spec}).code, 0);
    for (const char* name : {"A", "B", "C"}) {
      EXPECT_NE(Read(std::string("SUB/") + name + ".Sql").find(std::string("values (0,'") + name),
                std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "A.Sql"));
  }
}

TEST_F(RunLoopTest, RelativeDirectoryOfEverySpecFromTheStart) {
  ASSERT_EQ(mkdir((dir_ / "SUB").c_str(), 0755), 0);
  Write("SUB/A.DBF", OneField("a"));
  Write("SUB/B.DBF", OneField("b"));
  // Both specs count from the starting directory. If the run stayed in SUB after the first table,
  // the second would be sought as SUB/SUB/B.DBF and not be found.
  ASSERT_EQ(Run({"SUB/A.DBF", "SUB/B.DBF"}).code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "SUB/A.Sql"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "SUB/B.Sql"));
  EXPECT_EQ(console().transcript().find("Error converting"), std::string::npos);
}

TEST_F(RunLoopTest, UpperCasedAbsolutePathStillFindsTheTable) {
  ASSERT_EQ(mkdir((dir_ / "data").c_str(), 0755), 0);
  Write("data/cust.dbf", OneField("c"));
  ASSERT_EQ(Run({dir_ / "data/cust.dbf", "/noid"}).code, 0);
  // The script and the table named in it carry the lower-case name found on disk, not the
  // upper-cased spec.
  EXPECT_NE(Read("data/cust.Sql").find("insert into cust values ('c');"), std::string::npos);
}

TEST_F(RunLoopTest, SpecWithoutOrWithOtherExtensionFindsTheTable) {
  Write("CUSTOMER.DBF", OneField("x"));
  for (const char* spec : {"customer", "CUSTOMER.XYZ"}) {
    SCOPED_TRACE(spec);
    std::filesystem::remove(dir_ / "CUSTOMER.Sql");
    ASSERT_EQ(Run({spec}).code, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "CUSTOMER.Sql"));
  }
}

// Names never clash: each table file found is read from its own file into outputs of its own
// name. Files: a table (".DBF", ".dbf") holds one record with its value, and a memo field when a
// memo file (".DBT", ".dbt") of its name is given, whose one memo holds that file's value.
TEST_F(RunLoopTest, EveryTableFileIsReadIntoOutputsOfItsOwnName) {
  struct File {
    const char* path;
    const char* value;
  };
  struct Case {
    const char* label;
    std::vector<File> files;
    std::vector<std::string> args;
    std::vector<File> outputs;  // output, text it holds
  };
  const Case cases[] = {
      {"two cases of one name",
       {{"cust.dbf", "lower"}, {"CUST.DBF", "upper"}},
       {"*.dbf"},
       {{"cust.Sql", "values (0,'lower')"}, {"CUST.Sql", "values (0,'upper')"}}},
      {"the name as typed first",
       {{"cust.dbf", "lower"}, {"CUST.DBF", "upper"}},
       {"cust.dbf"},
       {{"cust.Sql", "values (0,'lower')"}}},
      {"the memo file of the same case first",
       {{"memo.dbf", "t"}, {"memo.dbt", "from memo.dbt"}, {"MEMO.DBT", "from MEMO.DBT"}},
       {"memo.dbf"},
       {{"memo.Sql", "'from memo.dbt'"}}},
      {"the memo file of the other case",
       {{"memo.dbf", "t"}, {"MEMO.DBT", "from MEMO.DBT"}},
       {"memo.dbf"},
       {{"memo.Sql", "'from MEMO.DBT'"}}},
      {"directories of two cases",
       {{"old/T.DBF", "old"}, {"Old/T.DBF", "Old"}},
       {"old/t.dbf", "Old/T.DBF"},
       {{"old/T.Sql", "values (0,'old')"}, {"Old/T.Sql", "values (0,'Old')"}}},
      {"a name less its last extension only",
       {{"MY.DATA.DBF", "dotted"}, {"MY.DBF", "plain"}},
       {"*.DBF", "/dump"},
       {{"MY.DATA.Dmp", "0\tdotted"},
        {"MY.DATA.Sql", "'MY.DATA.Dmp' into table `MY.DATA` "},
        {"MY.Dmp", "0\tplain"}}},
      {"a colon is part of the name",
       {{"A:B.DBF", "colon"}},
       {"A:B.DBF"},
       {{"A:B.Sql", "insert into `A:B` values (0,'colon')"}}},
      {"a backslash that the search delivered is part of the name",
       {{"M\\N.DBF", "back"}, {"Z.DBF", "next"}},
       {"*.DBF"},
       {{"M\\N.Sql", "values (0,'back')"}, {"Z.Sql", "values (0,'next')"}}},
      {"a file name's control characters and blanks at its end are no part of the table name",
       {{"T\rX.DBF", "cr"}, {"B .DBF", "blank"}},
       {"*.DBF"},
       {{"T\rX.Sql", "insert into T_X values (0,'cr')"},
        {"B .Sql", "insert into B values (0,'blank')"}}},
      {"a UTF-8 file name in the output's code page",
       {{"M\xC3\x9CLLER.DBF", "utf8"}},
       {"*.DBF"},
       {{"M\xC3\x9CLLER.Sql", "insert into `M\xDCLLER` values (0,'utf8')"}}},
      {"a file name that is no UTF-8 read in the ANSI code page",
       {{"M\xDCLLER.DBF", "latin"}},
       {"*.DBF", "/utf8"},
       {{"M\xDCLLER.Sql", "insert into `M\xC3\x9CLLER` values (0,'latin')"}}},
      {"a typed backslash separates",
       {{"SUB/T.DBF", "sub"}},
       {"SUB\\T.DBF"},
       {{"SUB/T.Sql", "values (0,'sub')"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::remove_all(entry.path());
    }
    for (const File& f : k.files) {
      const std::filesystem::path path = dir_ / f.path;
      std::filesystem::create_directories(path.parent_path());
      const std::string stem = path.stem().string();
      const std::string ext = path.extension().string();
      if (ext == ".dbt" || ext == ".DBT") {
        DbtBuilder memo;
        memo.Add(f.value);
        WriteFileBytes(path.string(), memo.Build());
        continue;
      }
      const bool has_memo = std::any_of(k.files.begin(), k.files.end(), [&](const File& m) {
        const std::filesystem::path p = dir_ / m.path;
        return p.parent_path() == path.parent_path() &&
               SameNameIgnoringCase(p.stem().string(), stem) &&
               (p.extension() == ".dbt" || p.extension() == ".DBT");
      });
      DbfBuilder t(has_memo ? 0x83 : 0x03);
      if (has_memo) {
        t.Field("M", 'M', 10).Record({"1"});
      } else {
        t.Field("V", 'C', 10).Record({f.value});
      }
      WriteFileBytes(path.string(), t.Build());
    }
    const RunResult r = Run(k.args);
    EXPECT_EQ(r.code, 0) << console().transcript();
    for (const File& out : k.outputs) {
      EXPECT_NE(ReadFileText(dir_ / out.path).find(out.value), std::string::npos)
          << out.path << ": " << ReadFileText(dir_ / out.path);
    }
  }
}

TEST_F(RunLoopTest, NoMatchShowsTheSpecInRedThenTheUsage) {
  RunResult r = Run({"nothere.dbf"});
  EXPECT_TRUE(r.halted);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(console().Written(12), "cannot open file \xAFNOTHERE.DBF\xAE\r\n");
  EXPECT_NE(console().transcript().find("\xAE\r\nusage:\r\n"), std::string::npos);

  // With no spec there is nothing to report in red, and the usage comes first.
  r = Run({});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(console().Written(12), "");
  EXPECT_EQ(console().transcript().substr(0, 8), "usage:\r\n");
}

TEST_F(RunLoopTest, EverySpecInTurnAndNoUsageWhenOneMatched) {
  Write("A.DBF", OneField("a"));
  Write("B.DBF", OneField("b"));
  // The missing spec in the middle costs its own red line and nothing more; the usage is for runs
  // in which no spec matched.
  RunResult r = Run({"a.dbf", "nope.dbf", "b.dbf"});
  EXPECT_FALSE(r.halted);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "A.Sql"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "B.Sql"));
  EXPECT_EQ(console().Written(12), "cannot open file \xAFNOPE.DBF\xAE\r\n");
  EXPECT_EQ(console().transcript().find("usage:"), std::string::npos);
}

// No temporary file of an output is left in Dir.
void ExpectNoTemporary(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos) << entry.path();
  }
}

// A write that fails or falls short (a full disk) fails its table only, with the reason: the
// earlier outputs of that table stay byte for byte, no temporary file is left, the next table
// is converted, and the run ends with kExitTableFailed.
TEST_F(RunLoopTest, WriteFailureFailsThatTableOnly) {
  Write("A.DBF", OneField("a"));
  Write("B.DBF", OneField("b"));
  struct Case {
    std::vector<std::string> args;
    int fail_write;
    bool short_write;
    const char* reason;
  };
  const Case cases[] = {
      {{"A", "B"}, 1, false, "cannot write A.Sql: disk full"},
      {{"A", "B"}, 1, true, "cannot write A.Sql: disk full"},
      // The script, which names the dump's parts, is written behind them.
      {{"A", "B", "/dump"}, 1, false, "cannot write A.Dmp: disk full"},
      {{"A", "B", "/dump"}, 1, true, "cannot write A.Dmp: disk full"},
      {{"A", "B", "/dump"}, 2, true, "cannot write A.Sql: disk full"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fail_write + 10 * k.short_write);
    WriteFileBytes(dir_ / "A.Sql", {'o', 'l', 'd', '\r', '\n'});
    WriteFileBytes(dir_ / "A.Dmp", {'d', 'm', 'p'});
    FaultEnv env(DefaultEnv());
    if (k.short_write) {
      env.ShortWriteNth(k.fail_write, 1);
    } else {
      env.FailNth(EnvCall::kWriteAt, k.fail_write, reDiskFull);
    }
    SetEnv(&env);
    RunResult r = Run(k.args);
    SetEnv(nullptr);
    EXPECT_FALSE(r.halted);
    EXPECT_EQ(r.code, kExitTableFailed);
    const std::string& out = console().transcript();
    EXPECT_NE(out.find("Directory: " + CurrentDirectory() +
                       "\r\nError converting A: " + std::string(k.reason) + "\r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("done!"), out.rfind("done!"));  // B only
    EXPECT_NE(Read("B.Sql").find("flush tables;"), std::string::npos);
    EXPECT_EQ(Read("A.Sql"), "old\r\n");
    EXPECT_EQ(Read("A.Dmp"), "dmp");
    ExpectNoTemporary(dir_);
  }
}

// A table whose header cannot describe it fails alone, with the reason: its earlier script stays,
// the other tables of the wildcard run are converted, and the run ends with kExitTableFailed.
// A file that is no table at all still ends the run (run-time error 1001).
TEST_F(RunLoopTest, DamagedHeaderFailsThatTableOnly) {
  Write("A.DBF", OneField("a"));
  Write("C.DBF", OneField("c"));
  const Bytes good = OneField("b").Build();
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  Case cases[] = {
      {"type byte", good, "field 1 V has the type byte 0x90 of no dBase dialect"},
      {"header length", good, "header length 5000 beyond the file's 72 bytes"},
      {"short header", Bytes(good.begin(), good.begin() + 20), "fewer than 32 header bytes"},
  };
  cases[0].bytes[32 + 11] = 0x90;
  cases[1].bytes[8] = 5000 & 0xFF;
  cases[1].bytes[9] = 5000 >> 8;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WriteFileBytes(dir_ / "B.DBF", k.bytes);
    WriteFileBytes(dir_ / "B.Sql", {'o', 'l', 'd', '\r', '\n'});
    std::filesystem::remove(dir_ / "A.Sql");
    std::filesystem::remove(dir_ / "C.Sql");
    RunResult r = Run({"*"});
    EXPECT_FALSE(r.run_error);
    EXPECT_EQ(r.code, kExitTableFailed);
    const std::string& out = console().transcript();
    EXPECT_NE(out.find("Error converting B: opening B.DBF: not a dBase table (" +
                       std::string(k.reason) + ")\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(Read("A.Sql").find("insert into A"), std::string::npos);
    EXPECT_NE(Read("C.Sql").find("insert into C"), std::string::npos);
    EXPECT_EQ(Read("B.Sql"), "old\r\n");
    ExpectNoTemporary(dir_);
  }

  Bytes no_table = good;
  no_table[0] = 0x42;
  WriteFileBytes(dir_ / "B.DBF", no_table);
  RunResult r = Run({"B"});
  EXPECT_TRUE(r.run_error);
  EXPECT_EQ(r.code, 1001);
}

// A symbolic link, a FIFO or a link to a device at an output's name is replaced by the output,
// never written through; the link's target keeps its bytes and its permissions.
TEST_F(RunLoopTest, LinkOrFifoAtAnOutputNameIsReplacedNotWrittenThrough) {
  ASSERT_EQ(mkdir((dir_ / "data").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir_ / "elsewhere").c_str(), 0755), 0);
  Write("data/T.DBF", OneField("t"));
  const std::string victim = dir_ / "elsewhere/victim.txt";
  WriteFileBytes(victim, {'v'});
  // Setting the mode explicitly gives a known value to compare after the run, so a change of
  // permissions shows.
  ASSERT_EQ(chmod(victim.c_str(), 0444), 0);
  struct Case {
    std::vector<std::string> args;
    const char* link_target;  // of data/T.Sql
    bool fifo_dump;           // data/T.Dmp is a FIFO
  };
  // The relative target of a link counts from the directory the link lies in, here data, not from
  // the current one.
  const Case cases[] = {
      {{"data/T", "/dump"}, "../elsewhere/victim.txt", true},
      {{"data/T"}, "/dev/null", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.link_target);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);  // the run before ended in data
    // Removes the link itself and not its target, so the victim is still there for the next case.
    std::filesystem::remove(dir_ / "data/T.Sql");
    std::filesystem::remove(dir_ / "data/T.Dmp");
    std::filesystem::create_symlink(k.link_target, dir_ / "data/T.Sql");
    if (k.fifo_dump) {
      // Opening a FIFO for writing normally waits for a reader, so a run that wrote through it
      // would hang rather than fail.
      ASSERT_EQ(mkfifo((dir_ / "data/T.Dmp").c_str(), 0644), 0);
    }
    ASSERT_EQ(Run(k.args).code, 0) << console().transcript();
    // symlink_status looks at the name itself; is_regular_file on the path would follow a link and
    // accept the victim.
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(dir_ / "data/T.Sql")));
    EXPECT_NE(Read("data/T.Sql").find("create table T"), std::string::npos);
    if (k.fifo_dump) {
      EXPECT_TRUE(
          std::filesystem::is_regular_file(std::filesystem::symlink_status(dir_ / "data/T.Dmp")));
      EXPECT_EQ(Read("data/T.Dmp"), "0\tt\r\n");
    }
    EXPECT_EQ(ReadFileText(victim), "v");
    struct stat st;
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
  }
}

// A directory at the dump's name fails the table, and the earlier script stays.
TEST_F(RunLoopTest, DumpNotCreatableFailsTheTableAndKeepsTheEarlierScript) {
  Write("A.DBF", OneField("a"));
  WriteFileBytes(dir_ / "A.Sql", {'o', 'l', 'd'});
  // A plain file cannot take the place of a directory, so the dump fails however much room the
  // disk has.
  ASSERT_EQ(mkdir((dir_ / "A.Dmp").c_str(), 0755), 0);
  RunResult r = Run({"A", "/dump"});
  EXPECT_FALSE(r.halted);
  EXPECT_EQ(r.code, kExitTableFailed);
  EXPECT_NE(console().transcript().find("Error converting A: cannot create A.Dmp: "),
            std::string::npos);
  // Nothing hinders the script itself here, so the old bytes show that a new script does not take
  // its name when the dump cannot be made.
  EXPECT_EQ(Read("A.Sql"), "old");
  ExpectNoTemporary(dir_);
}

// The process's standard output, into a file while the object lives.
class CapturedOutput {
 public:
  explicit CapturedOutput(std::string path) : path_(std::move(path)), saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~CapturedOutput() { Restore(); }
  // Standard output back as it was; what was written meanwhile.
  std::string Release() {
    Restore();
    return ReadFileText(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }

  std::string path_;
  int saved_;
};

// A console whose key test at record N raises a table's failure, or reads an Esc.
class FailingAt : public TestConsole {
 public:
  FailingAt(int record, bool esc) : record_(record), esc_(esc) {}
  bool KeyPressed() override {
    if (++tests_ != record_) return false;
    if (!esc_) Raise(reDiskReadError, "cannot read A.DBF: disk read error");
    return true;
  }
  int ReadKey() override { return 27; }

 private:
  int record_;
  bool esc_;
  int tests_ = 0;
};

// The script on standard output is the script a file would get, table after table; nothing is
// written beside the tables. A table that fails after part of its script went out ends its part
// with the statement the server refuses, behind its last whole record; one that fails before
// any went out leaves nothing of itself in the stream.
TEST_F(RunLoopTest, ScriptOnStandardOutput) {
  DbfBuilder a;
  a.Field("N", 'N', 6).Field("T", 'C', 200);
  for (int i = 0; i < 3000; ++i) a.Record({std::to_string(i), std::string(200, 'x')});
  Write("A.DBF", a);
  Write("B.DBF", OneField("b"));
  const std::vector<std::string> modes[] = {{}, {"/ext"}};
  for (const std::vector<std::string>& mode : modes) {
    SCOPED_TRACE(mode.empty() ? "script" : "/ext");
    std::vector<std::string> args = {"A", "B"};
    args.insert(args.end(), mode.begin(), mode.end());
    ASSERT_EQ(Run(args).code, 0);
    const std::string script_a = Read("A.Sql");
    const std::string script_b = Read("B.Sql");
    std::filesystem::remove(dir_ / "A.Sql");
    std::filesystem::remove(dir_ / "B.Sql");
    args.insert(args.end(), {"/out", "-"});
    const std::string kEnd =
        "\r\nSIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'velmora: table A failed, its rows are "
        "not all here';\r\n";
    struct Case {
      const char* label;
      int fail_at;  // the record whose key test fails (0: none)
      bool esc;
      int code;
      bool part_of_a;  // the stream holds part of A
      bool b;          // and then B
    };
    const Case cases[] = {
        {"whole", 0, false, kExitDone, false, true},
        {"failed after part went out", 2500, false, kExitTableFailed, true, true},
        {"failed before any went out", 1, false, kExitTableFailed, false, true},
        {"Esc after part went out", 2500, true, kExitAborted, true, false},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.label);
      CapturedOutput captured(dir_ / "stdout");
      const int code = Run(std::make_unique<FailingAt>(k.fail_at, k.esc), args).code;
      const std::string stream = captured.Release();
      std::filesystem::remove(dir_ / "stdout");
      EXPECT_EQ(code, k.code) << console().transcript();
      if (k.fail_at == 0) {
        EXPECT_EQ(stream, script_a + script_b);
      } else if (!k.part_of_a) {
        EXPECT_EQ(stream, script_b);
      } else {
        const size_t end = stream.find(kEnd);
        ASSERT_NE(end, std::string::npos);
        EXPECT_GT(end, TTextOutput::kBufferSize);
        // Behind the last whole record that went out.
        EXPECT_EQ(script_a.compare(0, end, stream, 0, end), 0);
        EXPECT_TRUE(script_a.substr(0, end).ends_with(mode.empty() ? "x');\r\n" : "x')"));
        EXPECT_EQ(stream.substr(end + kEnd.size()), k.b ? script_b : "");
      }
      EXPECT_FALSE(std::filesystem::exists(dir_ / "A.Sql"));
      EXPECT_FALSE(std::filesystem::exists(dir_ / "B.Sql"));
      ExpectNoTemporary(dir_);
    }
  }
}

// With an output directory the outputs, and their temporaries, go there and nothing beside the
// table; a table of the same name from another directory does not replace the first one's.
TEST_F(RunLoopTest, OutputsIntoAnotherDirectory) {
  for (const char* sub : {"one", "two", "out"}) ASSERT_EQ(mkdir((dir_ / sub).c_str(), 0755), 0);
  Write("one/T.DBF", OneField("one"));
  Write("two/T.DBF", OneField("two"));
  Write("one/U.DBF", OneField("u"));
  RunResult r = Run({"one/*.DBF", "/dump", "/out", "out"});
  EXPECT_EQ(r.code, kExitDone) << console().transcript();
  EXPECT_EQ(Read("out/T.Dmp"), "0\tone\r\n");
  EXPECT_NE(Read("out/T.Sql").find("load data local infile 'T.Dmp'"), std::string::npos);
  EXPECT_EQ(Read("out/U.Dmp"), "0\tu\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "one"),
                          std::filesystem::directory_iterator()),
            2);

  std::filesystem::remove(dir_ / "out/T.Dmp");
  std::filesystem::remove(dir_ / "out/T.Sql");
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);  // the run before ended in one
  r = Run({"one/T.DBF", "two/T.DBF", "/out", "out"});
  EXPECT_EQ(r.code, kExitTableFailed);
  EXPECT_NE(Read("out/T.Sql").find("values (0,'one')"), std::string::npos);
  EXPECT_NE(console().transcript().find("Error converting T: cannot write T.Sql: this run wrote "
                                        "it for " +
                                        dir_.path() + "/one/T\r\n"),
            std::string::npos)
      << console().transcript();
  ExpectNoTemporary(dir_);
}

}  // namespace
}  // namespace velmora::testing
