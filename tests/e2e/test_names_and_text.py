#!/usr/bin/python3
"""Names and text as real tables carry them, loaded into a private database server: clashing,
empty and reserved names, long table names, and the tables' own code pages. Rows are read back
as Unicode and compared with what python3-dbfread reads from the same file, decoded with the
table's code page.

    test_names_and_text.py --velmora PATH --velmora-os2 PATH [unittest options]
"""
import codecs
import itertools
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import dbase_files as dbf_io  # noqa: E402
from dbase_files import Field, Record  # noqa: E402
from mariadb_fixture import Server, ident, literal, run_tests  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
PROGRAMS = {}
SERVER = Server()
_counter = itertools.count(1)


setUpModule = SERVER.start
tearDownModule = SERVER.stop


def new_directory():
    return tempfile.mkdtemp(prefix="names", dir=SERVER.root)


def run_velmora(program, directory, table_arg, args):
    return subprocess.run([program, table_arg] + list(args), cwd=directory,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)


def client(database=None, charset="latin1"):
    """The client as a user starts it, with the character set of the connection it asks for."""
    cmd = [c for c in SERVER.client_command(database)
           if not c.startswith("--default-character-set=")]
    return cmd + ["--default-character-set=" + charset]


def sql(text, database=None, charset="utf8mb4"):
    done = subprocess.run(client(database, charset) + ["--batch", "--raw", "--skip-column-names"],
                          input=text.encode("utf-8"), capture_output=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError("query failed: %r\n%s" % (text, done.stderr.decode("utf-8", "replace")))
    return [line.split(b"\t") for line in done.stdout.split(b"\n") if line]


def new_database(charset):
    name = "nt_%d" % next(_counter)
    sql("CREATE DATABASE %s CHARACTER SET %s" % (name, charset))
    return name


def q(name):
    return "`" + name.replace("`", "``") + "`"


def columns_of(database, table):
    rows = sql("SELECT HEX(COLUMN_NAME) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '%s'"
               " AND TABLE_NAME = '%s' ORDER BY ORDINAL_POSITION" % (database, table))
    return [bytes.fromhex(r[0].decode()).decode("utf-8") for r in rows]


def rows_of(database, table, columns):
    """Every row as Unicode texts, in the order of the key column (the first)."""
    select = ", ".join("HEX(CONVERT(%s USING utf8mb4))" % q(c) for c in columns)
    got = sql("SELECT %s FROM %s.%s ORDER BY %s" % (select, database, q(table), q(columns[0])))
    return [[bytes.fromhex(v.decode()).decode("utf-8") for v in row] for row in got]


def dbfread_rows(path, encoding):
    """What python3-dbfread reads: each visible record's values, trimmed as velmora trims."""
    from dbfread import DBF
    table = DBF(path, encoding=encoding, recfactory=lambda items: [v for _, v in items],
                char_decode_errors="strict")
    return [[v.strip(" \t\r\n\0") if isinstance(v, str) else v for v in rec] for rec in table]


class Converted:
    """A table converted with velmora and loaded, the way the README says."""

    def __init__(self, case, build, args, db_charset="latin1", program="win",
                 client_charset="latin1"):
        self.directory = new_directory()
        self.file_name = build(self.directory)
        done = run_velmora(PROGRAMS[program], self.directory, self.file_name, args)
        case.assertEqual(done.returncode, 0, done.stdout)
        case.assertIn(b"done!", done.stdout)
        self.base = os.path.splitext(self.file_name)[0]
        self.script = os.path.join(self.directory, self.base + ".Sql")
        self.database = new_database(db_charset)
        with open(self.script, "rb") as fh:
            loaded = subprocess.run(client(self.database, client_charset), stdin=fh,
                                    capture_output=True, cwd=self.directory, timeout=120)
        case.assertEqual((loaded.returncode, loaded.stderr), (0, b""), self.failing_lines(loaded))

    def failing_lines(self, loaded):
        with open(self.script, "rb") as fh:
            lines = fh.read().split(b"\r\n")
        return "\n".join("line %s: %r" % (n, lines[int(n) - 1][:200])
                         for n in re.findall(rb"at line (\d+)", loaded.stderr))

    def tables(self):
        return [bytes.fromhex(r[0].decode()).decode("utf-8") for r in sql(
            "SELECT HEX(TABLE_NAME) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '%s'"
            % self.database)]


# ---- names ---------------------------------------------------------------------------------

NAME_FIELDS = [b"AS", b"AS_", b"FID", b"fid", b"", b"NAME  ", b"AB\0XYZ", b"   "]
# What the server must show: AS becomes AS_; the later of two names the server takes
# for one gets a suffix; an empty name is FIELD and its number; blanks and what follows a NUL
# are no part of a name.
NAME_COLUMNS = ["AS_", "AS__2", "FID", "fid_2", "FIELD5", "NAME", "AB", "FIELD8"]


def clashing_names(directory):
    fields = [Field(n, "C", 4) for n in NAME_FIELDS]
    records = [Record([b"v%d" % i for i in range(len(fields))]),
               Record([b"w%d" % i for i in range(len(fields))])]
    dbf_io.write_table(os.path.join(directory, "NAMES.DBF"), 0x03, fields, records)
    return "NAMES.DBF"


def named(file_name):
    def build(directory):
        fields = [Field("NAME", "C", 10), Field("QTY", "N", 4)]
        dbf_io.write_table(os.path.join(directory, file_name), 0x03, fields,
                           [Record([b"a'b", b"1"]), Record([b"c", b"2"])])
        return file_name
    return build


# Control characters in field names: the server refuses a name that ends in TAB, CR, LF, VT or
# FF; every control character becomes "_", before the clashes are settled.
CONTROL_FIELDS = [b"TAB\t", b"CR\r", b"LF\n", b"MID\x01X", b"DEL\x7f", b"LF_"]
CONTROL_COLUMNS = ["TAB_", "CR_", "LF_", "MID_X", "DEL_", "LF__2"]


def control_names(file_name):
    def build(directory):
        fields = [Field(n, "C", 4) for n in CONTROL_FIELDS]
        dbf_io.write_table(os.path.join(os.fsencode(directory), file_name), 0x03, fields,
                           [Record([b"v%d" % i for i in range(len(fields))])])
        return os.fsdecode(file_name)
    return build


class NamesLoad(unittest.TestCase):
    maxDiff = None

    def test_control_characters_and_file_name_encodings(self):
        # (file name, options, database, the table's name in the server)
        cases = [(b"CTRL\rX.DBF", [], "latin1", "CTRL_X"),
                 (b"LF\n.DBF", ["/dump"], "latin1", "LF_"),
                 (b"TAB\t.DBF", ["/utf8"], "utf8mb4", "TAB_"),
                 (b"BLANK .DBF", [], "latin1", "BLANK"),
                 ("MÜLLER.DBF".encode("utf-8"), [], "latin1", "MÜLLER"),
                 ("MÜLLER.DBF".encode("utf-8"), ["/utf8"], "utf8mb4", "MÜLLER"),
                 ("MÜLLER.DBF".encode("latin-1"), ["/utf8"], "utf8mb4", "MÜLLER"),
                 ("MÜLLER.DBF".encode("latin-1"), ["/dump"], "latin1", "MÜLLER")]
        for file_name, args, db_charset, table in cases:
            with self.subTest(file_name, args=args):
                done = Converted(self, control_names(file_name), args, db_charset)
                self.assertEqual(done.tables(), [table])
                self.assertEqual(columns_of(done.database, table), [table + "ID"] + CONTROL_COLUMNS)
                got = rows_of(done.database, table, CONTROL_COLUMNS)
                self.assertEqual(got, [["v%d" % i for i in range(len(CONTROL_COLUMNS))]])

    def test_clashing_and_empty_names(self):
        for args in ([], ["/dump"], ["/noid"]):
            with self.subTest(args=args):
                done = Converted(self, clashing_names, args)
                key = [] if "/noid" in args else ["NAMESID"]
                self.assertEqual(columns_of(done.database, "NAMES"), key + NAME_COLUMNS)
                want = dbfread_rows(os.path.join(done.directory, "NAMES.DBF"), "cp1252")
                got = rows_of(done.database, "NAMES", key + NAME_COLUMNS)
                self.assertEqual([r[len(key):] for r in got], want)

    def test_table_names(self):
        long_name = "T" * 30 + "_" + "L" * 39  # 70 characters
        for file_name, table in [("VALUE.DBF", "VALUE"), ("value.dbf", "value"),
                                 (long_name + ".DBF", long_name[:64])]:
            for args in ([], ["/dump"], ["/lockw"], ["/lockw", "/dump"]):
                with self.subTest(file_name, args=args):
                    done = Converted(self, named(file_name), args)
                    self.assertEqual(done.tables(), [table])
                    key = (table[:62] if len(table) > 62 else table) + "ID"
                    self.assertEqual(columns_of(done.database, table), [key, "NAME", "QTY"])
                    self.assertEqual(rows_of(done.database, table, ["NAME", "QTY"]),
                                     [["a'b", "1"], ["c", "2"]])
            self.assertTrue(os.path.exists(os.path.join(done.directory,
                                                        os.path.splitext(file_name)[0] + ".Sql")))


class KeywordsInEveryStatement(unittest.TestCase):
    """Measures every keyword of the server, bare, as the table name of each statement the
    script writes and as a column name: the words it refuses somewhere are exactly the words
    tools/reserved_words.txt (and so converter/reserved_words.h) lists."""

    def test_refused_words_are_the_quoted_ones(self):
        words = [r[0].decode() for r in sql("SELECT WORD FROM information_schema.KEYWORDS")]
        self.assertGreater(len(words), 600)
        plain = [w for w in words if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_$]*", w)]
        directory = new_directory()
        with open(os.path.join(directory, "ONE.Dmp"), "wb") as fh:
            fh.write(b"1\r\n")
        lines, owner = ["SET default_storage_engine=MEMORY;"], {}
        for w in plain:
            for statement in [
                    "create table %s (a int);", "insert into %s values (1);",
                    "lock tables %s write;", "unlock tables;", "lock tables %s read;",
                    "unlock tables;",
                    "load data local infile 'ONE.Dmp' into table %s character set latin1 "
                    "fields terminated by '\\t' lines terminated by '\\r\\n';",
                    "drop table if exists %s;", "drop table if exists `%s`;",
                    "create table c (%s int);", "drop table if exists c;"]:
                lines.append(statement.replace("%s", w))
                owner[len(lines)] = w
        database = new_database("latin1")
        done = subprocess.run(client(database) + ["--force"], input="\n".join(lines).encode(),
                              capture_output=True, cwd=directory, timeout=300)
        refused = {owner[int(n)].upper()
                   for n in re.findall(rb"ERROR \d+ \(\w+\) at line (\d+)", done.stderr)}
        self.assertIn("VALUE", refused)  # "insert into VALUE values" reads VALUE as VALUES
        with open(os.path.join(ROOT, "tools", "reserved_words.txt")) as fh:
            listed = {w.strip().upper() for w in fh if w.strip() and not w.startswith("#")}
        self.assertEqual(sorted(refused - listed), [], "refused but not quoted")
        self.assertEqual(sorted(listed - refused), [], "quoted but taken bare")
        with open(os.path.join(ROOT, "converter", "reserved_words.h")) as fh:
            header = set(re.findall(r'^    "([A-Z0-9_$]+)",$', fh.read(), re.M))
        self.assertEqual(header, listed, "reserved_words.h is generated from the list")


# ---- code pages ----------------------------------------------------------------------------

def measured_oem_to_ansi():
    """The 850 -> 1252 bytes of the Windows call, as platform/oem_to_ansi_tables.cpp holds them."""
    with open(os.path.join(ROOT, "platform", "oem_to_ansi_tables.cpp")) as fh:
        text = fh.read()
    body = text.split("kOem850ToAnsi1252[256] = {", 1)[1].split("};", 1)[0]
    values = [int(v, 16) for v in re.findall(r"0x([0-9A-F]{2})", body)]
    assert len(values) == 256
    return bytes(values)


def windows_1252_codec():
    """Code page 1252 as Windows reads it, and as the server's latin1 holds it: the bytes the page
    leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are the control characters of their numbers,
    where Python's cp1252 has no character."""
    def char(b):
        try:
            return bytes([b]).decode("cp1252")
        except UnicodeDecodeError:
            return chr(b)
    decoding = "".join(char(b) for b in range(256))
    encoding = codecs.charmap_build(decoding)
    info = codecs.CodecInfo(
        name="windows_1252_c1",
        encode=lambda text, errors="strict": codecs.charmap_encode(text, errors, encoding),
        decode=lambda data, errors="strict": codecs.charmap_decode(data, errors, decoding))
    codecs.register(lambda name: info if name == "windows_1252_c1" else None)
    return "windows_1252_c1"


CP1252 = windows_1252_codec()


def text_table(file_name, encoding, driver, cpg, names, rows):
    """A table of C fields whose names and values are Unicode texts stored in Encoding, with
    language-driver byte Driver and, when Cpg is given, a .cpg file saying it."""
    def build(directory):
        fields = [Field(n.encode(encoding), "C", 16) for n in names]
        records = [Record([v.encode(encoding) for v in row]) for row in rows]
        path = os.path.join(directory, file_name)
        dbf_io.write_table(path, 0x03, fields, records)
        with open(path, "r+b") as fh:
            fh.seek(29)
            fh.write(bytes([driver]))
        if cpg:
            with open(os.path.splitext(path)[0] + ".cpg", "w") as fh:
                fh.write(cpg + "\n")
        return file_name
    return build


# (table, python codec of its text, the table's files)
CODE_PAGE_TABLES = [
    ("LDID57", "cp1252", text_table("LDID57.DBF", "cp1252", 0x57, None, ["NAME", "CITY"], [
        ["México", "Müller € Œuvre"], ["Ñandú", "naïve – “quoted”"]])),
    ("LDID64", "cp852", text_table("LDID64.DBF", "cp852", 0x64, None, ["ŁÓDŹ", "TEXT"], [
        ["Łódź", "Příliš žluťoučký"], ["kůň ─┼─", "Gdańsk ő"]])),
    ("UTFCPG", "utf-8", text_table("UTFCPG.DBF", "utf-8", 0x57, "UTF-8", ["NAME", "TEXT"], [
        ["México", "Ελληνικά"], ["Москва", "✓ ok ─"]])),
    ("UNDEF1252", CP1252, text_table("UNDEF1252.DBF", CP1252, 0x57, None, ["NAME", "TEXT"], [
        ["a\x81b\x8dc\x8fd", "\x90\x9d \u20ac \u0152"], ["\x81", "plain"]])),
    ("OEM850", "cp850", text_table("OEM850.DBF", "cp850", 0x00, None, ["NAME", "TEXT"], [
        ["Müller ÄÖÜ", "─│┌┐ ░ ß"], ["O'Brien \\", "plain"]])),
]


def written(text, codec, program, args):
    """The characters the output holds of a table text (decoded from Codec)."""
    if "/utf8" in args:
        return text
    if program == "os2":  # with /cp850: the OS/2 program writes code page 850
        return text if codec == "cp850" else text.encode("cp850", "replace").decode("cp850")
    if codec == "cp850":  # no declared code page: OEM to ANSI as the Windows call does
        return bytes(OEM_TO_ANSI[b] for b in text.encode("cp850")).decode(CP1252)
    return text.encode(CP1252, "replace").decode(CP1252)


OEM_TO_ANSI = measured_oem_to_ansi()


class CodePagesLoad(unittest.TestCase):
    """Each table in its own code page, script and dump, 8-bit and /utf8 output, into latin1
    and utf8mb4 databases, loaded by a client whose own character set is utf8mb4: the script's
    SET NAMES, the table's character set and the load statement's decide, and every text
    arrives as the table holds it, or as the output's code page can hold it, whatever the
    database's own character set."""
    maxDiff = None

    def check(self, table, codec, build, args, db_charset, program="win"):
        done = Converted(self, build, args, db_charset, program, client_charset="utf8mb4")
        from dbfread import DBF
        path = os.path.join(done.directory, done.file_name)
        names = DBF(path, encoding=codec).field_names
        want_columns = [table + "ID"] + [written(n, codec, program, args) for n in names]
        self.assertEqual(columns_of(done.database, table), want_columns)
        want = [[written(v, codec, program, args) for v in row]
                for row in dbfread_rows(path, codec)]
        got = rows_of(done.database, table, want_columns)
        self.assertEqual([r[1:] for r in got], want)
        with open(done.script, "rb") as fh:
            head = fh.read().split(b"flush tables;", 1)[0]
        charset = b"utf8mb4" if "/utf8" in args else (b"cp850" if program == "os2" else b"latin1")
        self.assertIn(b"\r\n\r\n/*!40101 SET NAMES " + charset + b" */;\r\n/*!40101 SET @OLD_SQL_MODE",
                      head)

    def test_windows_program(self):
        for table, codec, build in CODE_PAGE_TABLES:
            for args, db_charset in [([], "latin1"), (["/dump"], "latin1"), ([], "utf8mb4"),
                                     (["/dump"], "utf8mb4"), (["/utf8"], "utf8mb4"),
                                     (["/utf8", "/dump"], "utf8mb4")]:
                with self.subTest(table, args=args, db=db_charset):
                    self.check(table, codec, build, args, db_charset)

    def test_os2_program(self):
        for table, codec, build in CODE_PAGE_TABLES:
            for args, db_charset in [(["/cp850"], "latin1"), (["/cp850", "/dump"], "utf8mb4"),
                                     (["/utf8"], "utf8mb4")]:
                with self.subTest(table, args=args, db=db_charset):
                    self.check(table, codec, build, args, db_charset, program="os2")


def main():
    run_tests(PROGRAMS)


if __name__ == "__main__":
    main()
