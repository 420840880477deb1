/*
 * Feeds index files, table headers and a database container to their readers as bytes in memory
 * and compares what comes back. Fixture loads a file whole, Read picks the format from the file's
 * name, and Describe turns each tag into one line of text. Since a test holds the bytes itself, it
 * can cut or overwrite a copy before reading it, and damage needs no files of its own. The index
 * and database readers report trouble in a problems list, so the damage tests check both what was
 * still read and that a loss is explained.
 */
#include "engine/index_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/byte_order.h"

namespace velmora {
namespace {

// The files of index_files/: real ones from packages and those make_index_files.py writes.
std::string Fixture(const std::string& name) {
  // Binary mode keeps every byte as stored. A file that cannot be opened fails the expectation,
  // and the test goes on with an empty string.
  std::ifstream in(VELMORA_SOURCE_DIR "/tests/engine/index_files/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

IndexFileKind KindOf(const std::string& name) {
  // Set to zero so that a name the lookup rejects still returns a defined value after the failure
  // is recorded.
  IndexFileKind kind{};
  EXPECT_TRUE(IndexKindOfName(name, &kind)) << name;
  return kind;
}

// "BASE" is the name given to a tag whose file stores none: ndx-num.ndx gives "BASE: field1",
// while desc.ntx brings its own name, DESCNAME.
IndexFileContents Read(const std::string& bytes, const std::string& name, bool vfp = false) {
  return ReadIndexFile(KindOf(name), MemoryBytes(bytes), vfp, "BASE");
}

// A tag in one line, so that a table of expected tags reads as the files say them.
std::string Describe(const IndexTag& t) {
  // The parts come in a fixed order, filter, unique, descending, candidate, and the expected
  // strings must keep to it, as in "BASE: UPPER(name) unique descending".
  std::string s = t.name + ": " + t.key;
  if (!t.filter.empty()) s += " for " + t.filter;
  if (t.unique) s += " unique";
  if (t.descending) s += " descending";
  if (t.candidate) s += " candidate";
  return s;
}

// Keeps the order in which the reader found the tags, so comparing two lists checks that order
// too.
std::vector<std::string> Describe(const IndexFileContents& c) {
  std::vector<std::string> out;
  for (const IndexTag& t : c.tags) out.push_back(Describe(t));
  return out;
}

struct FileCase {
  std::string file;
  // Whether the index is read as belonging to a Visual FoxPro table; orders.cdx is listed with
  // both values.
  bool vfp;
  std::vector<std::string> tags;
};

TEST(IndexFilesTest, EveryFixtureGivesItsTags) {
  const std::vector<FileCase> cases = {
      // Written by the programs of their formats.
      {"rooms.cdx",
       false,
       {"AUDIO: roomname for TRIM(UPPER(facility))==\"AUDIO\"", "FACILITY: facility",
        "FILM: roomname for TRIM(UPPER(facility))==\"FILM\"",
        "MAIN: roomname for TRIM(UPPER(facility))==\"MAIN\"", "ROOMNAME: roomname"}},
      {"ndx-char.ndx", false, {"BASE: v1"}},
      {"ndx-num.ndx", false, {"BASE: field1"}},
      {"ndx-date.ndx", false, {"BASE: field1"}},
      {"ntx-char.ntx", false, {"BASE: ntx_char->v1"}},
      // Hand-made.
      {"orders.cdx",
       true,
       {"BIG: cust_id for amount > 100", "CUST_ID: cust_id candidate",
        "MIXED: cust_id+STR(amount,10,2) unique", "NAME: UPPER(customer_n)",
        "ODATE: DTOS(order_date) descending", "REGION: UPPER(region) candidate",
        "TRIMMED: ALLTRIM(customer_n)"}},
      // The candidate bit means something in Visual FoxPro files only.
      {"orders.cdx",
       false,
       {"BIG: cust_id for amount > 100", "CUST_ID: cust_id",
        "MIXED: cust_id+STR(amount,10,2) unique", "NAME: UPPER(customer_n)",
        "ODATE: DTOS(order_date) descending", "REGION: UPPER(region)",
        "TRIMMED: ALLTRIM(customer_n)"}},
      {"people.mdx",
       false,
       {"NAME: NAME", "CITYNAME: UPPER(CITY)+NAME descending", "BORN: BORN unique",
        "BONN: NAME for CITY = 'Bonn'"}},
      {"desc.ntx", false, {"DESCNAME: LEFT(NAME,8) for CITY <> 'Ulm' unique descending"}},
      {"compact.idx", false, {"BASE: UPPER(name) unique descending"}},
      {"plain.idx", false, {"BASE: city for !DELETED()"}},
  };
  for (const FileCase& c : cases) {
    const IndexFileContents contents = Read(Fixture(c.file), c.file, c.vfp);
    EXPECT_EQ(Describe(contents), c.tags) << c.file;
    // The message is built only when the expectation fails, that is when problems has an entry, so
    // front() is not called on an empty list.
    EXPECT_TRUE(contents.problems.empty()) << c.file << ": " << contents.problems.front();
  }
}

// Every fixture cut at every length, and every byte of its headers flipped: the reader stays
// within the bytes it was given (the sanitizer build sees any read past them), never names a
// tag without a key, and a shorter file never gives a tag the whole file lacks.
TEST(IndexFilesTest, DamagedFilesGiveWhatCanBeRead) {
  for (const char* name : {"rooms.cdx", "orders.cdx", "people.mdx", "ndx-char.ndx", "ntx-char.ntx",
                           "desc.ntx", "compact.idx", "plain.idx"}) {
    const std::string whole = Fixture(name);
    // The count from the undamaged file is the upper limit for every cut below.
    const size_t whole_count = Read(whole, name).tags.size();
    // Steps byte by byte through the first 2048 bytes and then by 64, which keeps the number of
    // reads down for long files. The first cut, 0, is an empty file.
    for (size_t cut = 0; cut < whole.size(); cut += cut < 2048 ? 1 : 64) {
      const std::string part = whole.substr(0, cut);
      const IndexFileContents c = Read(part, name);
      EXPECT_LE(c.tags.size(), whole_count) << name << " cut at " << cut;
      for (const IndexTag& t : c.tags) EXPECT_FALSE(t.key.empty()) << name << " cut at " << cut;
      // Tags may get lost in a cut file, but not silently: fewer tags than the whole file gives
      // must come with at least one problem.
      if (c.tags.size() < whole_count) {
        EXPECT_FALSE(c.problems.empty()) << name << " cut at " << cut;
      }
    }
    for (size_t at = 0; at < std::min<size_t>(whole.size(), 2048); ++at) {
      std::string bad = whole;
      // Inverts all eight bits, so 0x03 becomes 0xFC. The number of tags is not compared here,
      // since a changed byte may alter it either way; only a tag without a key is an error.
      bad[at] = static_cast<char>(~bad[at]);
      for (const IndexTag& t : Read(bad, name).tags) EXPECT_FALSE(t.key.empty()) << name << at;
    }
  }
}

TEST(IndexFilesTest, BrokenStructuresAreNamed) {
  struct Case {
    std::string what;
    std::string file;
    // Where the bytes are overwritten. 1024 + 8 is the right sibling of the directory leaf, 1024 +
    // 2 its key count, and 1024 + 24 the place of BIG's tag header.
    size_t at;
    // Numbers are low byte first: 00 04 00 00 is 1024, the leaf itself, and 00 F0 FF is 16773120.
    // The tag table of people.mdx counts in blocks of 512 bytes, so 00 01 is block 256, byte
    // 131072.
    std::vector<uint8_t> bytes;
    // How many tags must survive: a bad header costs only its own tag (6 of 7, 3 of 4), while a
    // directory that cannot be read costs them all.
    size_t tags;
    // A part of the first problem reported; later ones are not looked at.
    std::string problem;
  };
  // orders.cdx: directory leaf at 1024, tag headers from 1536 every 1536 bytes, BIG first.
  const std::vector<Case> cases = {
      {"a directory leaf that is its own right sibling",
       "orders.cdx",
       1024 + 8,
       {0x00, 0x04, 0x00, 0x00},
       7,
       "returns to its node at byte 1024"},
      {"a tag header past the end",
       "orders.cdx",
       1024 + 24,
       {0x00, 0xF0, 0xFF},
       6,
       "header of tag BIG at byte 16773120 lies past the end"},
      {"a directory node past the end",
       "orders.cdx",
       0,
       {0x00, 0x00, 0x01, 0x00},
       0,
       "tag directory node at byte 65536 lies past the end"},
      {"more directory keys than the leaf holds",
       "orders.cdx",
       1024 + 2,
       {0xFF, 0x00},
       0,
       "bad entry layout"},
      {"no compound header", "orders.cdx", 14, {0x20}, 0, "no compound index header"},
      {"more tags than a production index holds",
       "people.mdx",
       28,
       {200, 0},
       4,
       "tag count 200 is more than the 48"},
      {"a tag table entry pointing past the end",
       "people.mdx",
       544 + 32,
       {0x00, 0x01},
       3,
       "header of tag CITYNAME at byte 131072 lies past the end"},
      {"no production index header", "people.mdx", 0, {3}, 0, "version byte 3"},
      {"no index signature", "desc.ntx", 0, {0x00}, 0, "signature 0"},
  };
  for (const Case& c : cases) {
    std::string bytes = Fixture(c.file);
    // Overwrites in place, so the file keeps its length and only the named structure is wrong. The
    // cast to char keeps the bit pattern of values above 127.
    for (size_t i = 0; i < c.bytes.size(); ++i) bytes[c.at + i] = static_cast<char>(c.bytes[i]);
    const IndexFileContents contents = Read(bytes, c.file);
    EXPECT_EQ(contents.tags.size(), c.tags) << c.what;
    // Must stop the test on failure, because the next check calls front() on the list.
    ASSERT_FALSE(contents.problems.empty()) << c.what;
    EXPECT_NE(contents.problems.front().find(c.problem), std::string::npos)
        << c.what << ": " << contents.problems.front();
  }
}

TEST(IndexFilesTest, TableHeaderAnnouncesIndexAndDatabase) {
  struct Case {
    std::string file;
    uint8_t version;
    bool production;
    // The database container the table header names, empty for a table that belongs to none.
    // sales.dbc is a table file itself and is read the same way.
    std::string database;
  };
  for (const Case& c : std::vector<Case>{{"orders.dbf", 0x30, true, "sales.dbc"},
                                         {"rooms.dbf", 0x03, true, ""},
                                         {"ndx-char.dbf", 0x03, false, ""},
                                         {"sales.dbc", 0x30, true, ""}}) {
    const std::string bytes = Fixture(c.file);
    // Declared inside the loop, so nothing read for one file can pass for a result of the next.
    TableIndexHeader h;
    ASSERT_TRUE(ReadTableIndexHeader(MemoryBytes(bytes), &h)) << c.file;
    EXPECT_EQ(h.version, c.version) << c.file;
    EXPECT_EQ(h.production_index, c.production) << c.file;
    EXPECT_EQ(h.database, c.database) << c.file;
  }
  TableIndexHeader h;
  // Six bytes: the version byte 0x30 is a good one, but the header after it is too short, and the
  // reader must refuse it instead of returning half a header.
  EXPECT_FALSE(ReadTableIndexHeader(MemoryBytes("\x30short"), &h));
}

TEST(IndexFilesTest, DatabaseGivesLongNamesOfItsTable) {
  const std::string dbc = Fixture("sales.dbc");
  const std::string dct = Fixture("sales.dct");
  const MemoryBytes memo(dct);

  DatabaseContents orders = ReadDatabaseTable(MemoryBytes(dbc), &memo, "data/ORDERS.DBF");
  // Stops here if the table is not found, since the names below would then mean nothing.
  ASSERT_TRUE(orders.found);
  EXPECT_EQ(orders.table.long_name, "customer_orders");
  EXPECT_EQ(orders.table.primary_tag, "CUST_ID");
  // Names of any length, in field order. customer_name is longer than the ten characters a table
  // header has room for, which is why the keys of orders.cdx say customer_n.
  EXPECT_EQ(orders.table.field_names,
            (std::vector<std::string>{"cust_id", "customer_name", "order_date", "amount",
                                      "sales_region"}));
  EXPECT_TRUE(orders.problems.empty());

  // A second table in the same container: it must get its own field and not those of
  // customer_orders, and its primary tag stays empty.
  DatabaseContents other = ReadDatabaseTable(MemoryBytes(dbc), &memo, "other.dbf");
  ASSERT_TRUE(other.found);
  EXPECT_EQ(other.table.field_names, std::vector<std::string>{"not_ours"});
  EXPECT_EQ(other.table.primary_tag, "");

  // A table the container does not list is simply not found, even with the memo file at hand.
  EXPECT_FALSE(ReadDatabaseTable(MemoryBytes(dbc), &memo, "missing.dbf").found);
  // Without its memo file the container has no paths: a table is known by its long name.
  EXPECT_TRUE(ReadDatabaseTable(MemoryBytes(dbc), nullptr, "customer_orders.dbf").found);
  EXPECT_FALSE(ReadDatabaseTable(MemoryBytes(dbc), nullptr, "orders.dbf").found);

  // A memo block past the end of the memo file is a table without properties.
  std::string cut_memo = dct.substr(0, 600);
  const MemoryBytes short_memo(cut_memo);
  EXPECT_FALSE(ReadDatabaseTable(MemoryBytes(dbc), &short_memo, "orders.dbf").found);

  // The container cut at every length short of the whole. A table that is no longer found must
  // leave a problem that says why, and one that is found may have lost fields but cannot have more
  // than its five.
  for (size_t cut = 0; cut < dbc.size(); ++cut) {
    const DatabaseContents c =
        ReadDatabaseTable(MemoryBytes(dbc.substr(0, cut)), &memo, "orders.dbf");
    if (!c.found) {
      EXPECT_FALSE(c.problems.empty()) << "cut at " << cut;
    }
    EXPECT_LE(c.table.field_names.size(), 5u);
  }
}

}  // namespace
}  // namespace velmora
