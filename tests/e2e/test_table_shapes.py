#!/usr/bin/python3
"""Tables whose headers have the shapes real writers give them, converted with velmora and
loaded into a private database server, script and dump: a header padded behind its terminator,
a table without fields, a table of 300 fields, a character field of 300 bytes stored as Clipper
stores it, and bytes behind the end mark. Every row is read back and compared with what
python3-dbfread reads from the same file, or with the values the fixture stored. And rows as
wide as dBase tables make them, every field full, in latin1 and utf8mb4 databases: they load
whole, as script, /ext script and dump.

    test_table_shapes.py --velmora PATH [unittest options]
"""
import itertools
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from dbase_files import Field, Record, write_table  # noqa: E402
from mariadb_fixture import Server, ident, run_tests  # noqa: E402

PROGRAMS = {}
SERVER = Server()
_counter = itertools.count(1)


setUpModule = SERVER.start
tearDownModule = SERVER.stop


def padded_header(directory):
    """Two fields, then behind the terminator a 263-byte area that is not blank (a damaged
    back-link): bytes that would read as seven more descriptors."""
    path = os.path.join(directory, "PADDED.DBF")
    write_table(path, 0x03, [Field(b"NAME", "C", 8), Field(b"QTY", "N", 4)],
                [Record([b"Ann", b"12"]), Record([b"Bob", b"-3"])])
    with open(path, "rb") as fh:
        data = bytearray(fh.read())
    data[97:97] = b"X" * 263
    struct.pack_into("<H", data, 8, 97 + 263)
    with open(path, "wb") as fh:
        fh.write(data)
    return "PADDED.DBF"


def no_fields(directory):
    write_table(os.path.join(directory, "NOFIELDS.DBF"), 0x03, [],
                [Record([]), Record([], deleted=True), Record([])])
    return "NOFIELDS.DBF"


def wide(directory):
    fields = [Field(b"F%d" % i, "N" if i % 2 else "C", 5) for i in range(1, 301)]
    records = [Record([b"%d" % (i * r) if i % 2 else b"r%d" % r for i in range(1, 301)])
               for r in (1, 2)]
    write_table(os.path.join(directory, "WIDE.DBF"), 0x03, fields, records)
    return "WIDE.DBF"


# The rows of the two fixtures below, as the bytes hold them.
LONG_ROWS = [["a" * 280 + "end", "53"], ["short", "7"]]
END_MARK_ROWS = [["one"], ["two"], ["three"]]


def long_char(directory):
    """C(300) stored as length 44 with decimals 1, then N(5): only the record length of 306
    tells the long reading from the short one."""
    header = struct.pack("<B3BIHH20x", 0x03, 124, 1, 1, 2, 32 + 64 + 1, 1 + 300 + 5)
    header += struct.pack("<11sc4xBB14x", b"NOTE", b"C", 44, 1)
    header += struct.pack("<11sc4xBB14x", b"QTY", b"N", 5, 0)
    records = b"".join(b" " + note.encode().ljust(300) + qty.encode().rjust(5)
                       for note, qty in LONG_ROWS)
    with open(os.path.join(directory, "LONGC.DBF"), "wb") as fh:
        fh.write(header + b"\r" + records + b"\x1a")
    return "LONGC.DBF"


def end_mark(directory):
    """Three records, the end mark, and 15 bytes more: a fourth record's worth."""
    path = os.path.join(directory, "ENDMARK.DBF")
    write_table(path, 0x03, [Field(b"A", "C", 15)],
                [Record([r[0].encode()]) for r in END_MARK_ROWS])
    with open(path, "ab") as fh:
        fh.write(b"GARBAGE!!!     ")
    return "ENDMARK.DBF"


def dbfread_rows(path):
    """The visible records as python3-dbfread reads them, every value as text."""
    import dbfread
    rows = []
    for rec in dbfread.DBF(path, encoding="latin-1", char_decode_errors="strict"):
        rows.append([("" if v is None else str(v)) for v in rec.values()])
    return rows


# Wide rows: (file, version, fields, the text of a full value of each field). A box-drawing
# byte of code page 850 is 3 bytes of UTF-8.
BOX = b"\xc4"
WIDE_ROWS = [
    ("C254X33.DBF", 0x03, [Field(b"C%d" % i, "C", 254) for i in range(33)], BOX * 254),
    ("C254X128.DBF", 0x03, [Field(b"C%d" % i, "C", 254) for i in range(128)], b"x" * 254),
    ("NARROW.DBF", 0x03, [Field(b"N%d" % i, "C", 21) for i in range(100)] +
     [Field(b"W%d" % i, "C", 254) for i in range(5)], BOX * 254),
    # Memos of 40 bytes stay in the row beside the full character fields (the server counts 21
    # bytes a memo when it creates the table); memos of 1000 bytes go to pages of their own.
    ("MEMO40.DBF", 0x83, [Field(b"C%d" % i, "C", 254) for i in range(31)] +
     [Field(b"M%d" % i, "M", 10) for i in range(10)], b"m" * 40),
    ("MEMO1K.DBF", 0x83, [Field(b"C%d" % i, "C", 254) for i in range(31)] +
     [Field(b"M%d" % i, "M", 10) for i in range(10)], b"m" * 1000),
]


class WideRowsLoad(unittest.TestCase):
    def test_full_rows_load_whole(self):
        for file_name, version, fields, fill in WIDE_ROWS:
            directory = tempfile.mkdtemp(prefix="wide", dir=SERVER.root)
            values = [fill[:f.length] if f.type == "C" else fill for f in fields]
            write_table(os.path.join(directory, file_name), version, fields,
                        [Record(values), Record(values)])
            table = file_name[:-4]
            chars = 2 * sum(len(v) for v in values)
            for args in ([], ["/ext"], ["/dump"], ["/nonull"], ["/utf8"], ["/utf8", "/ext"],
                         ["/utf8", "/dump"]):
                done = subprocess.run([PROGRAMS["win"], file_name] + args, cwd=directory,
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                for charset in ("latin1", "utf8mb4"):
                    with self.subTest(table, args=args, db=charset):
                        self.assertEqual(done.returncode, 0, done.stdout)
                        database = "wide_%d" % next(_counter)
                        SERVER.query(b"CREATE DATABASE %s CHARACTER SET %s"
                                     % (database.encode(), charset.encode()))
                        rc, err = SERVER.load(os.path.join(directory, table + ".Sql"), database)
                        self.assertEqual((rc, err), (0, ""))
                        lengths = " + ".join("char_length(%s)" % f.name.decode() for f in fields)
                        got = SERVER.query(b"SELECT count(*), sum(%s) FROM %s.%s" % (
                            lengths.encode(), database.encode(), table.encode()))
                        self.assertEqual([v.decode() for v in got[0]], ["2", str(chars)])


class HeaderShapesLoad(unittest.TestCase):
    maxDiff = None

    def load(self, build, args):
        directory = tempfile.mkdtemp(prefix="shape", dir=SERVER.root)
        file_name = build(directory)
        done = subprocess.run([PROGRAMS["win"], file_name] + args, cwd=directory,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn(b"done!", done.stdout)
        database = "shape_%d" % next(_counter)
        SERVER.query(b"CREATE DATABASE " + database.encode() + b" CHARACTER SET latin1")
        table = os.path.splitext(file_name)[0]
        rc, err = SERVER.load(os.path.join(directory, table + ".Sql"), database)
        self.assertEqual((rc, err), (0, ""))
        columns = [r[0].decode() for r in SERVER.query(
            b"SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
            database.encode() + b"' ORDER BY ORDINAL_POSITION")]
        rows = SERVER.query(b"SELECT * FROM " + ident(database.encode()) + b"." +
                            ident(table.encode()))
        return os.path.join(directory, file_name), columns, [
            [v.decode("latin-1") for v in row] for row in rows]

    def test_shapes_in_script_and_dump(self):
        for build in (padded_header, no_fields, wide, long_char, end_mark):
            for args in ([], ["/noid"], ["/dump"], ["/dump", "/noid"]):
                with self.subTest(table=build.__name__, args=args):
                    path, columns, rows = self.load(build, args)
                    if build is no_fields:
                        # The key column is written even with /noid: a table needs a column.
                        self.assertEqual(columns, ["NOFIELDSID"])
                        self.assertEqual(rows, [["1"], ["2"]])
                        continue
                    if "/noid" not in args:
                        self.assertEqual([r[0] for r in rows],
                                         [str(n) for n in range(1, len(rows) + 1)])
                        columns, rows = columns[1:], [r[1:] for r in rows]
                    if build is long_char:
                        self.assertEqual(rows, LONG_ROWS)
                        continue
                    if build is end_mark:
                        self.assertEqual(rows, END_MARK_ROWS)
                        continue
                    self.assertEqual(len(columns), 2 if build is padded_header else 300)
                    self.assertEqual(rows, dbfread_rows(path))


def main():
    run_tests(PROGRAMS, os2=False)


if __name__ == "__main__":
    main()
