// FoxPro and Visual FoxPro tables written by another library (python3-dbf, driven by
// write_foxpro_interop_tables.py), read through the procedural interface and compared with
// what python3-dbfread reads from them, and with the NULLs python3-dbf reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/foxpro_format.h"
#include "engine/memo_file.h"
#include "engine/memo_file_fpt.h"
#include "engine/short_text.h"
#include "engine/work_areas.h"
#include "platform/runtime.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/dbf_builder.h"

namespace velmora {
namespace {

// The kind decides how the text is read: "num" holds a decimal number, "day" two decimal numbers
// with a blank between them, "text" and "bytes" hold hex digits, and for "null" the text is not
// looked at.
struct Expected {
  std::string kind, text;
};
struct ExpectedTable {
  std::string name;
  std::vector<std::vector<Expected>> records;
};

// Takes two digits at a time, so "4142" gives "AB". An odd last digit is dropped, and a pair that
// does not start with a hex digit makes std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A T line opens a table, an R line a record in the latest table, a V line adds a value to the
// latest record. The order matters, since back() needs an R before its V and a T before its R, and
// an empty line has no p[0]. A file that cannot be opened gives no tables, which the test's count
// check catches.
std::vector<ExpectedTable> ReadExpected(const std::string& path) {
  std::vector<ExpectedTable> tables;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> p;
    std::stringstream parts(line);
    for (std::string part; std::getline(parts, part, '\t');) p.push_back(part);
    if (p[0] == "T") tables.push_back({p.at(1), {}});
    if (p[0] == "R") tables.back().records.emplace_back();
    // getline yields no part after a closing tab, so a V line with an empty value has two parts
    // only; the size check turns that into empty text.
    if (p[0] == "V") tables.back().records.back().push_back({p.at(1), p.size() > 2 ? p[2] : ""});
  }
  return tables;
}

// Takes both sink interfaces so that one type serves MemoReadText and MemoReadBytes; the pieces
// are joined in the order they arrive.
struct Collect final : TMemoByteSink, TMemoTextSink {
  void Bytes(std::string_view piece) override { all += piece; }
  void Text(std::string_view piece) override { all += piece; }
  std::string all;
};

// The value of field I as the libraries give it: text without the trailing blanks and NULs
// dbfread strips, T or F (or nothing) for a logical, the memo's stored text or bytes.
std::string EngineText(int32_t i) {
  const char type = FieldType(i);
  // Returns before the trimming below, so a memo keeps its trailing blanks.
  if (IsMemoFileType(type)) {
    Collect memo;
    MemoReadText(i, memo);
    return memo.all;
  }
  std::string s = FieldString(i);
  if (type == 'L')
    return TextIsTrue(s) ? "T" : (s == "F" || s == "f" || s == "N" || s == "n") ? "F" : "";
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string EngineBytes(int32_t i) {
  if (!IsMemoFileType(FieldType(i))) return FieldString(i);
  Collect memo;
  MemoReadBytes(i, memo);
  return memo.all;
}

class FoxProInteropTest : public testing::ScriptTablesTest {
 protected:
  // The base class runs the script in SetUp, so EXPECTED.TXT and its tables are in dir_ before the
  // test body starts.
  FoxProInteropTest() : ScriptTablesTest("write_foxpro_interop_tables.py", "dbf, dbfread") {}
};

TEST_F(FoxProInteropTest, ValuesAndNullsAsTheLibrariesReadThem) {
  const auto tables = ReadExpected(dir_ / "EXPECTED.TXT");
  ASSERT_EQ(tables.size(), 3u);
  for (const ExpectedTable& table : tables) {
    SCOPED_TRACE(table.name);
    UseTable(dir_ / table.name);
    size_t k = 0;
    // k counts the records visited: the check inside the loop stops a table with too many before
    // the index goes out of range, the one after the loop finds a table with too few.
    for (GoTop(); !AtEof(); Skip(1), ++k) {
      ASSERT_LT(k, table.records.size());
      const std::vector<Expected>& record = table.records[k];
      ASSERT_EQ(static_cast<size_t>(FieldCount()), record.size());
      for (int32_t i = 1; i <= FieldCount(); ++i) {
        const Expected& want = record[static_cast<size_t>(i) - 1];
        SCOPED_TRACE("record " + std::to_string(k + 1) + " field " + FieldName(i));
        // For the kind "null" this is the whole comparison, as no branch below handles it.
        EXPECT_EQ(FieldIsNull(i), want.kind == "null");
        if (want.kind == "num") {
          EXPECT_DOUBLE_EQ(static_cast<double>(FieldNumber(i)),
                           std::strtod(want.text.c_str(), nullptr));
        } else if (want.kind == "day") {
          const std::string stored = FieldString(i);
          // Through uint32_t, so that a value with its top bit set compares as the positive number
          // the script wrote, not as a negative one.
          const int64_t day = static_cast<uint32_t>(StoredInt32(stored.substr(0, 4)));
          const int64_t ms = static_cast<uint32_t>(StoredInt32(stored.substr(4, 4)));
          EXPECT_EQ(std::to_string(day) + " " + std::to_string(ms), want.text);
        } else if (want.kind == "text") {
          EXPECT_EQ(EngineText(i), FromHex(want.text));
        } else if (want.kind == "bytes") {
          EXPECT_EQ(EngineBytes(i), FromHex(want.text));
        }
      }
    }
    EXPECT_EQ(k, table.records.size());
  }
}

}  // namespace
}  // namespace velmora
