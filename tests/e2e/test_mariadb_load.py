#!/usr/bin/python3
"""Converts dBase tables with velmora and loads the scripts and dumps into a private database
server, the way a user does it, then reads every row back and compares it byte for byte with
what the source table holds.

    test_mariadb_load.py --velmora PATH --velmora-os2 PATH [unittest options]
"""
import datetime
import itertools
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import dbase_files as dbf_io  # noqa: E402
import expected_values as ev  # noqa: E402
from dbase_files import Field, Record  # noqa: E402
from mariadb_fixture import Server, ident, literal, run_tests  # noqa: E402

RUN_TIMEOUT = 60
PROGRAMS = {}
SERVER = Server()
_counter = itertools.count(1)


setUpModule = SERVER.start
tearDownModule = SERVER.stop


# ---- source tables -------------------------------------------------------------------------

def customers(directory):
    """dBase III table with memo, written by python3-dbf; the first record is deleted."""
    import dbf
    path = os.path.join(directory, "CUSTOMER.DBF")
    table = dbf.Table(path, "NAME C(20); CITY C(15); BALANCE N(10,2); VISITS N(5,0); "
                      "PHONE N(10,0); SINCE D; ACTIVE L; NOTES M", dbf_type="db3",
                      codepage="cp850")
    table.open(dbf.READ_WRITE)
    for row in [
        ("Gone Ltd", "Nowhere", 99.99, 1, 1, datetime.date(2001, 11, 11), True, "Closed."),
        ("Smith", "Springfield", 1234.5, 12, 5551234567, datetime.date(1999, 1, 31), True,
         "Pays on time.\r\nPrefers letters to calls."),
        ("O'Brien", "Dublin", -7.25, -3, 0, None, False, ""),
        ("Müller", "München", 0, 0, 9876543210, datetime.date(2004, 2, 29), None,
         'Straße 5 "Hinterhaus"\r\nC:\\DATA\\MÜLLER\r\n\r\nlast line'),
        ("Also gone", "", 1, 2, 3, None, False, "x"),
        ("  Lead and trail  ", "   ", 0.5, 99999, 9999999999, datetime.date(2026, 12, 22),
         True, "A long memo line " * 8),
    ]:
        table.append(row)
    for n in (0, 4):
        with table[n] as record:
            dbf.delete(record)
    table.close()
    return "CUSTOMER.DBF"


def specials(directory):
    """Values that only a byte-level writer can store: quotes, backslashes, CR LF, NUL, TAB,
    byte 26, OEM letters, logical Y/N/?, an unknown type F, numbers of 10 to 20 digits."""
    fields = [Field("TEXT", "C", 40), Field("FLAG", "L", 1), Field("AMOUNT", "N", 8, 2),
              Field("BIG", "N", 18), Field("HUGE", "N", 20), Field("SMALL", "N", 9),
              Field("RATIO", "F", 8, 3), Field("DAY", "D", 8)]
    records = [
        Record([b"O'Brien \"Jr\" C:\\DATA\\", b"T", b"12.5", b"123456789012345678",
                b"12345678901234567890", b"-7", b"3.142", b"19991231"]),
        Record([b"  line1\r\nline2\0x\x1ay  ", b"y", b"1.2E3", b"-99999999999999999", b"",
                b"999999999", b"-0.500", b""]),
        Record([b"\t\0 lead and trail \t\0", b"N", b"1,5", b"1", b"-1", b"0", b"", b"20000229"]),
        Record([b"M\x81ller \x84 Stra\xe1e a\tb \x9a\x94\x82", b"n", b"-0.01", b"", b"0", b"",
                b"1.5", b"20261222"]),
        Record([b"    ", b"?", b"", b"", b"", b"", b"", b""]),
        Record([b"deleted", b"Y", b"1", b"1", b"1", b"1", b"1", b"19990101"], deleted=True),
        Record([b"t", b"t", b"0.00", b"1000000000", b"9999999999999999999", b"-1", b"0",
                b"20100101"]),
        Record([b"f", b"f", b"-12.34", b"0", b"1", b"1", b"1", b"20100102"]),
        Record([b"blank", b" ", b"99999.99", b"1", b"1", b"1", b"1", b"20100103"]),
    ]
    dbf_io.write_table(os.path.join(directory, "SPECIALS.DBF"), 0x03, fields, records)
    return "SPECIALS.DBF"


MEMOS = [
    None,
    b"",
    b"one line",
    b"first\r\nsecond\r\n\r\nfourth\r\n",
    b"O'Brien \"q\" C:\\x \x81\x84\xe1 tab\there nul\0end",
    b"one\x8d\ntwo and one-\x8d\nthree",
    b"word " * 30,
    b"0123456789" * 60,
]


def memo_table(version, name):
    def build(directory):
        fields = [Field("NUM", "N", 3), Field("NOTE", "M", 10), Field("TITLE", "C", 10)]
        records = [Record([b"%d" % i, memo, b"t%d" % i], deleted=(i == 3))
                   for i, memo in enumerate(MEMOS)]
        dbf_io.write_table(os.path.join(directory, name + ".DBF"), version, fields, records)
        return name + ".DBF"
    return build


def odd_names(directory):
    """Field names that are reserved words, not plain identifiers, or the key column's name."""
    fields = [Field(n, "C", 6) for n in (b"SELECT", b"ORDER", b"KEY", b"AS", b"1ST", b"A`B",
                                         b"\x9aBER", b"NAME$", b"MY FIELD", b"_X",
                                         b"OddNamesId", b"DESC")]
    records = [Record([b"v%d" % i for i in range(len(fields))]),
               Record([b"w%d" % i for i in range(len(fields))])]
    dbf_io.write_table(os.path.join(directory, "ODDNAMES.DBF"), 0x03, fields, records)
    return "ODDNAMES.DBF"


def empty(directory):
    dbf_io.write_table(os.path.join(directory, "EMPTY.DBF"), 0x03,
                       [Field("NAME", "C", 10), Field("DAY", "D", 8)], [])
    return "EMPTY.DBF"


def named(file_name):
    def build(directory):
        fields = [Field("NAME", "C", 10), Field("QTY", "N", 4)]
        records = [Record([b"a'b", b"1"]), Record([b"c;d", b"2"])]
        dbf_io.write_table(os.path.join(directory, file_name), 0x03, fields, records)
        return file_name
    return build


# ---- running the program and the client ----------------------------------------------------

class Options:
    def __init__(self, args):
        upper = [a.upper() for a in args]
        self.args = args
        self.add_id = not any(a.startswith("/NOID") for a in upper)
        self.dump = any(a.startswith("/DUMP") for a in upper)
        self.keep_deleted = any(a.startswith("/KEEPDEL") for a in upper)
        self.not_null = not any(a.startswith("/NONULL") for a in upper)
        db = [a[3:] for a in args if a.upper().startswith("/DB")]  # as typed, on POSIX
        self.db = db[-1] if db else None
        cps = [a[3:] for a in upper if a.startswith("/CP")]
        self.cp = cps[-1] if cps else None


def converter_for(profile, options):
    """The program and what the server must hold of OEM text read back in latin1: the Windows
    program converts 850 to 1252; the OS/2 program translates only when /CP asks for 1004 or
    1252, and says otherwise that its text is cp850, which the server converts."""
    return PROGRAMS["win" if profile == "win" else "os2"], ev.oem_to_ansi


def new_directory():
    return tempfile.mkdtemp(prefix="case", dir=SERVER.root)


def run_velmora(program, directory, table_arg, args):
    return subprocess.run([program, table_arg] + list(args), cwd=directory,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT)


def create_database(name):
    SERVER.query(b"CREATE DATABASE " + ident(name) + b" CHARACTER SET latin1")


def failing_lines(script_path, stderr):
    """The script lines the client names in its error messages, for the failure report."""
    with open(script_path, "rb") as fh:
        lines = fh.read().split(b"\r\n")
    shown = []
    for number in re.findall(r"at line (\d+)", stderr):
        n = int(number)
        if 0 < n <= len(lines):
            shown.append("line %d: %r" % (n, lines[n - 1][:300]))
    return "\n".join(shown)


class LoadTest(unittest.TestCase):
    maxDiff = None

    def convert(self, build, args, profile="win", directory=None):
        """Builds a table, converts it, loads the output; returns the database, table name and
        what the source table holds."""
        options = Options(args)
        program, convert = converter_for(profile, options)
        directory = directory or new_directory()
        file_name = build(directory)
        done = run_velmora(program, directory, file_name, args)
        self.assertEqual(done.returncode, 0, "velmora %s %s: %s" % (file_name, args, done.stdout))
        self.assertIn(b"done!", done.stdout)
        table = os.fsencode(os.path.splitext(file_name)[0])
        script = os.path.join(directory, os.fsdecode(table) + ".Sql")
        self.assertTrue(os.path.isfile(script), "no script " + script)
        if options.dump:
            self.assertTrue(os.path.isfile(os.path.join(directory, os.fsdecode(table) + ".Dmp")))
        if options.db:
            database = options.db.encode()
            create_database(database)
            rc, err = SERVER.load(script)
        else:
            database = b"e2e_%d" % next(_counter)
            create_database(database)
            rc, err = SERVER.load(script, database.decode())
        self.assertEqual((rc, err), (0, ""), failing_lines(script, err))
        _, fields, records = dbf_io.read_table(os.path.join(directory, file_name))
        return database, table, fields, records, options, convert

    def check_loaded(self, database, table, fields, records, options, convert):
        self.assertEqual(table_names(database), [table])
        expected_cols = ev.columns(table, fields, options.add_id, options.not_null, convert)
        got_cols = SERVER.query(
            b"SELECT HEX(CONVERT(COLUMN_NAME USING latin1)), DATA_TYPE, IS_NULLABLE FROM "
            b"information_schema.COLUMNS WHERE TABLE_SCHEMA = " + literal(database) +
            b" AND TABLE_NAME = " + literal(table) + b" ORDER BY ORDINAL_POSITION")
        got_cols = [(bytes.fromhex(n.decode()), t.decode(), nl.decode()) for n, t, nl in got_cols]
        self.assertEqual([c[0] for c in got_cols], [c[0] for c in expected_cols])
        for got, want in zip(got_cols, expected_cols):
            if want[1] is not None:
                self.assertEqual(got[1], want[1], "type of column %r" % want[0])
            self.assertEqual(got[2], want[2], "nullability of column %r" % want[0])
        names = [c[0] for c in expected_cols]
        select = b", ".join(b"HEX(CONVERT(CONCAT(" + ident(n) + b") USING latin1))" for n in names)
        order = b" ORDER BY " + ident(names[0]) if options.add_id else b""
        got = SERVER.query(b"SELECT 'r', " + select + b" FROM " + ident(database) + b"." +
                           ident(table) + order)
        got_rows = [[bytes.fromhex(v.decode()) for v in row[1:]] for row in got]
        want_rows = ev.rows(fields, records, convert, options.add_id, options.keep_deleted)
        self.assertEqual(got_rows, want_rows)

    def convert_and_check(self, build, args, profile="win"):
        self.check_loaded(*self.convert(build, args, profile))


def table_names(database):
    rows = SERVER.query(b"SELECT HEX(CONVERT(TABLE_NAME USING latin1)) FROM "
                        b"information_schema.TABLES WHERE TABLE_SCHEMA = " + literal(database))
    return sorted(bytes.fromhex(r[0].decode()) for r in rows)


def database_names():
    return sorted(r[0] for r in SERVER.query(b"SHOW DATABASES"))


# ---- the tests -----------------------------------------------------------------------------

class ConvertedTablesLoad(LoadTest):
    """Each table and option set: the script (or script and dump) loads without an error and
    gives back every visible record exactly."""

    CASES = [
        ("dBase III with memo", customers, []),
        ("dBase III with memo", customers, ["/dump"]),
        ("dBase III with memo", customers, ["/keepdel", "/noid", "/dump"]),
        ("dBase III with memo", customers, ["/KEEPDEL", "/NONULL"]),
        ("dBase III with memo", customers, ["/lockw", "/nodrop"]),
        ("dBase III with memo", customers, ["/lockw", "/dump"]),
        ("special values", specials, []),
        ("special values", specials, ["/dump"]),
        ("special values", specials, ["/dump", "/keepdel", "/nonull"]),
        ("memo 0x83", memo_table(0x83, "MEMO3"), []),
        ("memo 0x83", memo_table(0x83, "MEMO3"), ["/dump", "/keepdel"]),
        ("memo 0x8B", memo_table(0x8B, "MEMO4"), []),
        ("memo 0x8B", memo_table(0x8B, "MEMO4"), ["/dump"]),
        ("odd field names", odd_names, []),
        ("odd field names", odd_names, ["/dump"]),
        ("empty table", empty, []),
        ("empty table", empty, ["/dump"]),
        ("empty table", empty, ["/lockw"]),
        ("empty table", empty, ["/lockw", "/dump"]),
        ("quote in the table name", named("O'HARA.DBF"), []),
        ("quote in the table name", named("O'HARA.DBF"), ["/dump"]),
        ("blank in the table name", named("MY TABLE.DBF"), ["/dump"]),
    ]

    def test_windows_program(self):
        for label, build, args in self.CASES:
            with self.subTest(label, args=args):
                self.convert_and_check(build, args)

    def test_read_lock_is_written_as_asked(self):
        # "/lockr" writes "lock tables T read;" before the data, as its usage line says. The
        # server refuses to write a table the session holds for reading (ERROR 1099): the load
        # stops there with that error, loudly, and the table stays empty.
        for args in (["/lockr", "/noid"], ["/lockr", "/dump"]):
            with self.subTest(args=args):
                directory = new_directory()
                file_name = customers(directory)
                done = run_velmora(PROGRAMS["win"], directory, file_name, args)
                self.assertEqual(done.returncode, 0)
                table = os.path.splitext(file_name)[0]
                script = os.path.join(directory, table + ".Sql")
                with open(script, "rb") as fh:
                    self.assertIn(b"lock tables " + table.encode() + b" read;\r\n", fh.read())
                database = b"e2e_%d" % next(_counter)
                create_database(database)
                rc, err = SERVER.load(script, database.decode())
                self.assertNotEqual(rc, 0)
                self.assertIn("ERROR 1099", err)

    def test_os2_program(self):
        for label, build, args in [
            ("special values", specials, ["/cp1004"]),
            ("special values", specials, ["/dump"]),
            ("memo 0x8B", memo_table(0x8B, "MEMO4"), ["/cp1004", "/dump"]),
            ("memo 0x83", memo_table(0x83, "MEMO3"), []),
        ]:
            with self.subTest(label, args=args):
                self.convert_and_check(build, args, profile="os2")

    def test_use_statement_selects_the_database(self):
        # /DB names the database as typed; the client is started without a database.
        for args in (["/dbe2e_use_script"], ["/DBE2E_USE_DUMP", "/dump"]):
            with self.subTest(args=args):
                loaded = self.convert(specials, args)
                self.assertEqual(loaded[0], args[0][3:].encode())
                self.check_loaded(*loaded)

    def test_hostile_table_file_name(self):
        # The file name reads like a statement; it must become one quoted table name.
        for args in ([], ["/dump"]):
            with self.subTest(args=args):
                for victim in (b"Y", b"y"):
                    if victim not in database_names():
                        create_database(victim)
                before = database_names()
                loaded = self.convert(named("X;DROP DATABASE Y.DBF"), args)
                self.assertEqual(table_names(loaded[0]), [b"X;DROP DATABASE Y"])
                self.assertEqual(database_names(), sorted(before + [loaded[0]]))
                self.check_loaded(*loaded)


class ServerKeywordsAsFieldNames(LoadTest):
    """Every keyword the server knows that fits a field name (10 characters) names a field;
    the converter must quote exactly where needed, so every create succeeds and every column
    exists under its name."""

    def test_every_keyword_names_a_column(self):
        words = [r[0] for r in SERVER.query(
            b"SELECT WORD FROM information_schema.KEYWORDS WHERE CHAR_LENGTH(WORD) <= 10 "
            b"ORDER BY WORD")]
        self.assertGreater(len(words), 400)
        directory = new_directory()
        chunks = [words[i:i + 255] for i in range(0, len(words), 255)]
        for n, chunk in enumerate(chunks, 1):
            fields = [Field(w, "C", 1) for w in chunk]
            dbf_io.write_table(os.path.join(directory, "KW%d.DBF" % n), 0x03, fields,
                               [Record([b"x"] * len(fields))])
        for args in ([], ["/dump"]):
            with self.subTest(args=args):
                # One run over a wildcard converts every table.
                done = run_velmora(PROGRAMS["win"], directory, "KW*.DBF", args)
                self.assertEqual(done.returncode, 0, done.stdout)
                self.assertEqual(done.stdout.count(b"done!"), len(chunks), done.stdout)
                for n in range(1, len(chunks) + 1):
                    build = (lambda d, n=n: "KW%d.DBF" % n)
                    self.check_loaded(*self.convert_existing(directory, build, args))

    def convert_existing(self, directory, build, args):
        """Loads the output of a conversion that has already run in directory."""
        options = Options(args)
        file_name = build(directory)
        table = os.fsencode(os.path.splitext(file_name)[0])
        script = os.path.join(directory, os.fsdecode(table) + ".Sql")
        database = b"e2e_%d" % next(_counter)
        create_database(database)
        rc, err = SERVER.load(script, database.decode())
        self.assertEqual((rc, err), (0, ""), failing_lines(script, err))
        _, fields, records = dbf_io.read_table(os.path.join(directory, file_name))
        return database, table, fields, records, options, ev.oem_to_ansi


def main():
    run_tests(PROGRAMS)


if __name__ == "__main__":
    main()
