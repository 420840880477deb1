// Command line, defaults and usage text.
#include "converter/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/direct_load.h"
#include "converter/table_code_page.h"
#include "converter/version.h"
#include "platform/codepage.h"
#include "platform/current_code_page.h"
#include "platform/profile.h"
#include "platform/runtime.h"
#include "tests/support/test_console.h"

namespace velmora {
namespace {

// Runs ParseCommandLine over Args as if they were the program's arguments.
void ParseArgs(const std::vector<std::string>& args) {
  // The vector stands for argv, so the program's name comes first and the arguments begin at index
  // 1, where a real command line has them.
  std::vector<std::string> storage = {"velmora"};
  storage.insert(storage.end(), args.begin(), args.end());
  // The pointers are taken only after storage has its final size. A later insertion could move the
  // strings and leave argv pointing at freed memory.
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  // The closing null pointer follows the convention for argv. It is not counted, since the count
  // passed below is that of storage.
  argv.push_back(nullptr);
  SetProgramArguments(static_cast<int>(storage.size()), argv.data());
  // Starts every call from the defaults, so that nothing an earlier case set is carried over. The
  // default code page depends on the profile, so a test that wants another profile has to set it
  // before it calls ParseArgs.
  SetDefaults();
  // This can end in a ProgramEnd exception, for a help option or an unknown source page. Config()
  // then keeps what was read before that argument.
  ParseCommandLine();
}

// Takes back the profile a test has set, even after a failed assertion, so that the next test does
// not run under it. The settings are not reset here, because the tests set the defaults
// themselves, mostly through ParseArgs.
class ConfigTest : public ::testing::Test {
 protected:
  void TearDown() override { SetProfileForTesting(nullptr); }
};

TEST_F(ConfigTest, DefaultCodePageFollowsProfile) {
  SetProfileForTesting(&kOs2Profile);
  SetDefaults();
  const int32_t process = ProcessCodePage();
  // A process code page of 0 means there is none to go by, and the country's page takes its place.
  EXPECT_EQ(Config().CodePage, process != 0 ? process : CountryCodePage());
  EXPECT_EQ(Config().CodePage, CurrentCodePage());
}

// One command line and the settings expected after all of its arguments are read. A row with no
// arguments shows the defaults: 1, 1, 1, 0, 0 for the switches and a blank for the lock.
struct ArgCase {
  std::vector<std::string> args;
  std::string file_spec;
  std::string db_name;
  int add_id, add_drop, not_null, keep_deleted, dump;
  // The upper-case letter of the mode, 'R' or 'W', or a blank for no lock.
  char lock;
  int32_t code_page;  // -99: the default
};

// Several rows depend on how loosely options match. Text behind a complete switch is ignored, so
// /NOIDS acts as /noid, and /lockwr takes only its first letter, W. A value that cannot be used
// leaves the earlier one in place: /lockx keeps R, and /cpabc keeps 850. A "$" marks a hexadecimal
// number, so /cp$352 is 3*256 + 5*16 + 2 = 850. An argument that begins with "-" is a file spec.
TEST_F(ConfigTest, CommandLineCases) {
  // Longer than a file spec may be: of the 300 letters the first 255 are kept, in upper case.
  const std::string long_arg(300, 'a');
  const std::vector<ArgCase> cases = {
      {{}, "", "", 1, 1, 1, 0, 0, ' ', -99},
      {{"cust.dbf"}, "CUST.DBF", "", 1, 1, 1, 0, 0, ' ', -99},
      {{"a.dbf", "b.dbf"}, "B.DBF", "", 1, 1, 1, 0, 0, ' ', -99},
      {{"-noid"}, "-NOID", "", 1, 1, 1, 0, 0, ' ', -99},
      {{"/noid", "/dump", "/nodrop", "/nonull", "/keepdel"}, "", "", 0, 0, 0, 1, 1, ' ', -99},
      {{"/NOIDS"}, "", "", 0, 1, 1, 0, 0, ' ', -99},
      {{"/NoDrop"}, "", "", 1, 0, 1, 0, 0, ' ', -99},
      {{"/nodropx"}, "", "", 1, 0, 1, 0, 0, ' ', -99},
      {{"/lockr", "/lockx"}, "", "", 1, 1, 1, 0, 0, 'R', -99},
      {{"/lockr", "/lockw"}, "", "", 1, 1, 1, 0, 0, 'W', -99},
      {{"/lock"}, "", "", 1, 1, 1, 0, 0, ' ', -99},
      {{"/lockwr"}, "", "", 1, 1, 1, 0, 0, 'W', -99},
      {{"/dbsales"}, "", "sales", 1, 1, 1, 0, 0, ' ', -99},  // POSIX: as typed
      {{"/DBSales"}, "", "Sales", 1, 1, 1, 0, 0, ' ', -99},
      {{"/dbsales", "/db"}, "", "", 1, 1, 1, 0, 0, ' ', -99},
      {{"/dumpdb"}, "", "", 1, 1, 1, 0, 1, ' ', -99},  // /DUMP is tested before /DB
      {{"/cp850"}, "", "", 1, 1, 1, 0, 0, ' ', 850},
      {{"/cp$352"}, "", "", 1, 1, 1, 0, 0, ' ', 850},
      {{"/cp 1004 "}, "", "", 1, 1, 1, 0, 0, ' ', 1004},
      {{"/cp850", "/cpabc"}, "", "", 1, 1, 1, 0, 0, ' ', 850},
      {{"/cp850", "/cp"}, "", "", 1, 1, 1, 0, 0, ' ', 850},
      {{"/unknown", "/x"}, "", "", 1, 1, 1, 0, 0, ' ', -99},
      {{long_arg}, std::string(255, 'A'), "", 1, 1, 1, 0, 0, ' ', -99},
      {{"d\xe4ta.dbf"}, "D\xe4TA.DBF", "", 1, 1, 1, 0, 0, ' ', -99},  // only ASCII is upper-cased
  };
  for (const ArgCase& k : cases) {
    std::string label;
    // Cut to 20 characters an argument, so that the one of 300 letters does not flood the trace.
    for (const std::string& a : k.args) label += a.substr(0, 20) + " ";
    SCOPED_TRACE(label);
    ParseArgs(k.args);
    const TConfig& c = Config();
    EXPECT_EQ(c.FileSpec, k.file_spec);
    EXPECT_EQ(c.DbName, k.db_name);
    EXPECT_EQ(c.AddId, k.add_id);
    EXPECT_EQ(c.AddDrop, k.add_drop);
    EXPECT_EQ(c.NotNull, k.not_null);
    EXPECT_EQ(c.KeepDeleted, k.keep_deleted);
    EXPECT_EQ(c.Dump, k.dump);
    EXPECT_EQ(c.LockMode, k.lock);
    // No row expects a real page of -99, so the value can stand for the default, which is asked
    // for here because it depends on the machine and the profile.
    EXPECT_EQ(c.CodePage, k.code_page == -99 ? KeyboardCodePage() : k.code_page);
  }
}

TEST_F(ConfigTest, IndexOptions) {
  ParseArgs({"/index"});
  EXPECT_EQ(Config().Indexes, 1);
  // Without a name behind it the option adds no empty entry to the list.
  EXPECT_TRUE(Config().IndexFiles.empty());
  // The file names keep the case they are typed in, and none is a file spec.
  ParseArgs({"/indexCust.Ntx", "/NOINDEX", "/INDEXb.idx"});
  // /NOINDEX only clears the switch. The files named before and after it are still collected, in
  // the order given.
  EXPECT_EQ(Config().Indexes, 0);
  EXPECT_EQ(Config().IndexFiles, (std::vector<std::string>{"Cust.Ntx", "b.idx"}));
  EXPECT_EQ(Config().FileSpecs, std::vector<std::string>{});
}

// /null changes two settings, setting Nulls and clearing NotNull, while /nonull clears NotNull
// alone. The rows check all four settings, so that an option which touches a neighbour's setting
// shows up.
TEST_F(ConfigTest, NullExtendedAndFlushOptions) {
  struct Case {
    std::vector<std::string> args;
    int nulls, not_null, extended, flush;
  };
  const Case cases[] = {
      {{}, 0, 1, 0, 1},
      {{"/null"}, 1, 0, 0, 1},  // nullable columns, as with /nonull
      {{"/NULLX", "/Ext"}, 1, 0, 1, 1},
      {{"/nonull"}, 0, 0, 0, 1},  // not taken for /NULL
      {{"/noflush", "/extended"}, 0, 1, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    ParseArgs(k.args);
    EXPECT_EQ(Config().Nulls, k.nulls);
    EXPECT_EQ(Config().NotNull, k.not_null);
    EXPECT_EQ(Config().Extended, k.extended);
    EXPECT_EQ(Config().Flush, k.flush);
  }
}

// 0 is a valid value, so it cannot also mark a bad one. A negative number, letters or nothing
// behind /txn leave the earlier value, which is why the last row stays at 8.
TEST_F(ConfigTest, TransactionBoundInMegabytes) {
  const std::pair<std::vector<std::string>, uint32_t> cases[] = {
      {{}, 100},
      {{"/txn16"}, 16},
      {{"/TXN0"}, 0},  // no bound
      {{"/txn8", "/txn-1", "/txnabc", "/txn"}, 8},
  };
  for (const auto& [args, megabytes] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ParseArgs(args);
    EXPECT_EQ(Config().TransactionMB, megabytes);
  }
}

// Zero and negative counts are passed over just like text that is no number, so the 4 given first
// survives all four arguments behind it.
TEST_F(ConfigTest, DirectLoadAndConnections) {
  struct Case {
    std::vector<std::string> args;
    int direct;
    uint32_t connections;
  };
  const Case cases[] = {
      {{}, 0, 1},
      {{"/Direct", "/conn4"}, 1, 4},
      {{"/conn4", "/conn0", "/conn-2", "/connx", "/conn"}, 0, 4},  // no readable count
      {{"/dbdirect"}, 0, 1},                                       // a database name
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    ParseArgs(k.args);
    EXPECT_EQ(Config().Direct, k.direct);
    EXPECT_EQ(Config().Connections, k.connections);
  }
  // Once the server is known, either form of the rows goes in bounded transactions.
  ParseArgs({"/direct", "/dump"});
  // The call overrides what the command line chose: /dump had set Dump, and false clears it again.
  // Extended is switched on in both cases, since it is what brings the bounded transactions.
  SetDirectRows(false);
  EXPECT_EQ(Config().Dump, 0);
  EXPECT_EQ(Config().Extended, 1);
  SetDirectRows(true);
  EXPECT_EQ(Config().Dump, 1);
  EXPECT_EQ(Config().Extended, 1);
}

// InformationLines goes by the program's arguments and not by the parsed settings, for which
// "--help" is just another file spec. An empty result means that the program goes on as usual.
TEST_F(ConfigTest, DashOptionsAskForUsageOrVersion) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;  // empty: nothing asked
  };
  const Case cases[] = {
      {{"--help"}, "usage:"},
      {{"a.dbf", "-h", "--version"}, "usage:"},  // the first one decides
      {{"--version"}, "velmora " + std::string(kVersion)},
      {{"-V", "/noid"}, "velmora " + std::string(kVersion)},
      {{"-H", "--HELP", "-v", "a.dbf"}, ""},  // only the exact spellings
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    ParseArgs(k.args);  // the program's arguments; they read as file specs there
    const std::vector<std::string> lines = InformationLines();
    EXPECT_EQ(lines.empty() ? "" : lines.front(), k.first_line);
    if (k.first_line == "usage:") {
      EXPECT_EQ(lines, UsageLines());
    } else if (!k.first_line.empty()) {
      // The version is a single line, whereas help has to give the full usage text, not only its
      // first line.
      EXPECT_EQ(lines.size(), 1u);
    }
  }
}

TEST_F(ConfigTest, CodePageValues) {
  // The value is an integer as the engine reads one (its forms are tested there), with bytes
  // of code 32 and below around it ignored.
  const std::vector<std::pair<std::string, std::optional<int32_t>>> cases = {
      {"850", 850},       {"$ff", 255},          {"\t 437\r", 437},      {"\x01-$10\x1F", -16},
      {"", std::nullopt}, {" \t", std::nullopt}, {"85 0", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    // An empty optional means that the text is no number, so that 0 and negative values remain
    // results of their own. In "\x01-$10\x1F" the control characters at both ends fall away, and
    // -$10 is -16. The blank inside "85 0" is not skipped, so that text is refused.
    EXPECT_EQ(ParseCodePageValue(text), expected);
  }
}

TEST_F(ConfigTest, PathArgumentIsASpecNotAnOption) {
  // On POSIX an absolute path begins with "/" but names a file.
  ParseArgs({"/tmp/some/cust.dbf", "/noid"});
  // The directories are upper-cased along with the file name, as in any other spec.
  EXPECT_EQ(Config().FileSpec, "/TMP/SOME/CUST.DBF");
  EXPECT_EQ(Config().AddId, 0);
}

// 0 means that no page was forced on the tables. The names are read as in a .cpg file, so
// ISO-8859-2 becomes 912, and UTF-8 is accepted with or without its hyphen.
TEST_F(ConfigTest, SourceCodePageNamedAsACpgFileNamesIt) {
  const std::pair<std::vector<std::string>, int32_t> cases[] = {
      {{}, 0},
      {{"/from1252"}, 1252},
      {{"/fromutf-8"}, kUtf8CodePage},
      {{"/FROMUTF8"}, kUtf8CodePage},
      {{"/fromcp866"}, 866},
      {{"/fromISO-8859-2"}, 912},
      {{"/from850", "/from1251"}, 1251},  // the last one counts
      {{"/from850", "/cp1004"}, 850},     // the output page is another option
  };
  for (const auto& [args, code_page] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ParseArgs(args);
    EXPECT_EQ(Config().SourceCodePage, code_page);
  }
}

// Unlike /cp or /txn, which ignore a value they cannot read, /from ends the program with code 1.
// That holds for a missing name too, and for a number with a letter behind it.
TEST_F(ConfigTest, SourceCodePageUnknownShowsUsage) {
  for (const char* option : {"/fromUTF-16", "/from", "/from437x"}) {
    SCOPED_TRACE(option);
    // A new console for each option, so that its transcript holds the output of this option alone.
    testing::TestConsole console;
    try {
      ParseArgs({"t.dbf", option});
      FAIL() << "no usage text";
    } catch (const ProgramEnd& e) {
      EXPECT_EQ(e.code, 1);
    }
    // Whatever stands before the usage text must be exactly this one line, with the option spelled
    // as it was typed.
    EXPECT_EQ(console.transcript().substr(0, console.transcript().find("usage:")),
              "no known code page: " + std::string(option) + "\r\n");
  }
}

// The output directory: behind the option or as the next argument, whatever that argument is;
// "-" is standard output.
TEST_F(ConfigTest, OutputDirectory) {
  // The expected directory, file specs and target of the script. The directory keeps its case,
  // while the specs are upper-cased. With several /out options the last one counts, so "-"
  // followed by "x" no longer means standard output.
  struct Case {
    std::vector<std::string> args;
    std::string out_dir;
    std::vector<std::string> specs;
    bool to_standard_output;
  };
  const Case cases[] = {
      {{"a.dbf"}, "", {"A.DBF"}, false},
      {{"a.dbf", "/out", "Conv"}, "Conv", {"A.DBF"}, false},
      {{"/OUT", "/tmp/x", "a.dbf"}, "/tmp/x", {"A.DBF"}, false},
      {{"/outSub", "a.dbf"}, "Sub", {"A.DBF"}, false},
      {{"a.dbf", "/out", "-"}, "-", {"A.DBF"}, true},
      {{"/out-", "a.dbf"}, "-", {"A.DBF"}, true},
      {{"/out", "/noid"}, "/noid", {}, false},  // the next argument, even an option's text
      {{"/out", "-", "/out", "x"}, "x", {}, false},
      {{"a.dbf", "/out"}, "", {"A.DBF"}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    ParseArgs(k.args);
    EXPECT_EQ(Config().OutDir, k.out_dir);
    EXPECT_EQ(Config().FileSpecs, k.specs);
    // Still the default in the row where "/noid" follows /out: the text was used up as the
    // directory and not read as an option as well.
    EXPECT_EQ(Config().AddId, 1);
    EXPECT_EQ(ScriptToStandardOutput(Config()), k.to_standard_output);
    // The same question answered from the arguments instead of the settings. Both answers must
    // agree in every row.
    EXPECT_EQ(ArgumentsSendScriptToStandardOutput(), k.to_standard_output);
  }
}

// FileSpecs collects all specs, whatever options stand between them, while FileSpec holds only the
// last one.
TEST_F(ConfigTest, EverySpecIsKeptInOrder) {
  ParseArgs({"a.dbf", "/dump", "b.dbf"});
  EXPECT_EQ(Config().FileSpecs, (std::vector<std::string>{"A.DBF", "B.DBF"}));
  EXPECT_EQ(Config().FileSpec, "B.DBF");
}

// The text for the Windows profile without direct loading. The usage test below adds lines by
// position, counting from both ends, so a change to the first four lines or the last five must be
// matched by its offsets there.
const std::vector<std::string> kWindowsUsage = {
    "usage:",
    "velmora <dbffile> [/noid] [/nodrop] [/nonull] [/lockx] [/dump]",
    "          [/db<dbname>] [/null] [/ext] [/noflush] [/utf8] [/txn<MB>]",
    "          [/from<cp>] [/out <dir>] [/noindex] [/index<file>]",
    "",
    "parameters included in [] are optional, all parameters are not case sensitive",
    "",
    "/noid   : do not add an extra ID field for primary key",
    "/nodrop : a 'drop table if exists ... ' will NOT be added on top of the script",
    "/nonull : a 'not null' will NOT be added",
    "/lockx  : x = r -> add 'lock tables <tblname> read'",
    "        : x = w -> add 'lock tables <tblname> write'",
    "/dump   : creates a dump file instead of a SQL script",
    "/keepdel: also add deleted dBase records",
    "/db<dbname> : adds a 'use dbname;' on top of the script",
    "/null   : blank dates, numbers and logical values are written as NULL",
    "/ext    : rows in multi-row inserts, committed in large batches (fast loading)",
    "/noflush: no 'flush tables' on top of the script (it needs RELOAD)",
    "/utf8   : write the text as UTF-8 (else 8-bit, in the output code page)",
    "/txn<MB>: at most MB megabytes of rows a transaction with /ext, a dump file with",
    "          /dump (default 100, 0: no limit)",
    "/from<cp>: read every table in code page cp, whatever it declares",
    "           (1252, 850, 866, UTF-8, ISO-8859-1, CP1251 ...)",
    "/out <dir> : write the outputs into dir instead of beside the table",
    "/out -  : write the script to standard output (the screen to standard error)",
    "/noindex: do not create the indexes of the table's index files",
    "/index<file> : read this .ndx, .ntx or .idx file for the table (repeatable)",
    "",
    "examples:",
    "   velmora mydbf.dbf",
    "or velmora x:\\any\\path\\*.dbf /cp1004 /nonull /dbmydb",
    "or velmora mydbf.dbf /out - | mariadb mydb",
};

// Ends every line with CR LF, the last one too, so that the result can be compared with a
// console's whole transcript.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST_F(ConfigTest, UsageTextOfBothProfilesAndExitCode) {
  // A program that can load directly names those options too.
  std::vector<std::string> windows = kWindowsUsage;
  if (DirectLoadBuilt()) {
    // Index 4 is the blank line behind the syntax lines, so the new line becomes the last of them.
    windows.insert(windows.begin() + 4, "          [/direct] [/conn<N>]");
    // The last five lines are the blank one and the examples, so the descriptions go in just above
    // that blank line.
    windows.insert(windows.end() - 5,
                   {"/direct : load each table into the server of the client option files",
                    "          (~/.my.cnf, [client]) instead of writing files",
                    "/conn<N>: with /direct, load up to N tables at once, each over its own",
                    "          connection"});
  }
  // Copied after the lines for direct loading are in, so both profiles have them and the /cpXXXX
  // line comes last among the descriptions.
  std::vector<std::string> os2 = windows;
  os2[1] += " [/cpXXXX]";
  os2.insert(os2.end() - 5, "/cpXXXX : convert the output to codepage XXXX (Wind*ws=1004)");
  const std::pair<const Profile*, std::vector<std::string>> cases[] = {{&kWindowsProfile, windows},
                                                                       {&kOs2Profile, os2}};
  for (const auto& [profile, lines] : cases) {
    SCOPED_TRACE(profile->name);
    SetProfileForTesting(profile);
    testing::TestConsole console;
    try {
      ShowUsage();
      // Reached only if ShowUsage returns. It has to leave by ProgramEnd, which carries the exit
      // code.
      FAIL() << "ShowUsage returned";
    } catch (const ProgramEnd& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(console.transcript(), Joined(lines));
    EXPECT_EQ(console.beeps(), 1);
  }
}

// ParseCommandLine itself acts on these spellings, in contrast to "--help" and "-h", which it
// takes for file specs.
TEST_F(ConfigTest, HelpStopsReadingArguments) {
  for (const char* help : {"/?", "/h", "/HELP"}) {
    SCOPED_TRACE(help);
    testing::TestConsole console;
    try {
      ParseArgs({"b.dbf", help, "/noid"});
      FAIL() << "no usage text";
    } catch (const ProgramEnd& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(Config().AddId, 1);  // the argument behind it was not read
    EXPECT_EQ(console.transcript().substr(0, 8), "usage:\r\n");
  }
}

}  // namespace
}  // namespace velmora
