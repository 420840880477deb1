#!/usr/bin/python3
"""FoxPro and Visual FoxPro tables converted with velmora and loaded into a private database
server, script and dump, every row read back and compared with what the libraries read: tables
written by python3-dbf (values as python3-dbfread reads them, NULLs as python3-dbf reads them),
and hand-made tables of what the library cannot write (varchar lengths, Q, W, auto-increment,
the dBase 7 types, memo files of odd block sizes, picture and object memos). A wildcard run over
a directory of mixed dBase and FoxPro tables converts every one of them.

    test_foxpro_load.py --velmora PATH [unittest options]
"""
import datetime
import decimal
import itertools
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from dbase_files import Field, Record, write_table  # noqa: E402
from mariadb_fixture import Server, ident, literal, run_tests  # noqa: E402

PROGRAMS = {}
SERVER = Server()
_counter = itertools.count(1)
NULL = object()  # a value the table holds as NULL
ZERO_DATETIME = "0000-00-00 00:00:00.000"


setUpModule = SERVER.start
tearDownModule = SERVER.stop


# ---- tables written by python3-dbf -------------------------------------------------------------

VFP_SPEC = ("NAME C(12) NULL; CODE C(4) BINARY NULL; NOTE M NULL; RAWMEMO M BINARY NULL; "
            "QTY I NULL; PRICE Y NULL; WHEN T NULL; RATE B NULL; RATIO F(9,3) NULL; "
            "AMOUNT N(10,2) NULL; DAY D NULL; OK L NULL; PICT P NULL; OBJ G NULL")


def vfp_rows():
    import dbf
    return [
        ("Müller", b"\x00'\\\xe9", "first line\r\nsecond line\r\nDreißig €", b"\x00\x1a\r\n\xe9\xff",
         42, decimal.Decimal("-12345.6789"), datetime.datetime(2020, 2, 29, 23, 59, 58, 765000),
         0.1, 3.25, decimal.Decimal("-7.50"), datetime.date(1999, 12, 31), True, b"PICTURE\x00\x01",
         b"OLE\x00\x02"),
        (dbf.Null, dbf.Null, dbf.Null, dbf.Null, dbf.Null, dbf.Null, dbf.Null, dbf.Null, dbf.Null,
         dbf.Null, dbf.Null, dbf.Null, dbf.Null, dbf.Null),
        ("O'Brien", b"abcd", "", b"", -2147483647, decimal.Decimal("922337203685477.5807"),
         datetime.datetime(1900, 1, 1, 0, 0, 0), -1.5e300, -0.5, decimal.Decimal("0"),
         datetime.date(2000, 1, 1), False, b"", b""),
    ]


def python_dbf_vfp(directory):
    import dbf
    path = os.path.join(directory, "VFPALL.DBF")
    table = dbf.Table(path, VFP_SPEC, dbf_type="vfp", codepage="cp1252")
    table.open(dbf.READ_WRITE)
    for row in vfp_rows():
        table.append(row)
    table.close()
    return "VFPALL.DBF"


def python_dbf_vfp_few_nullable(directory):
    """Ten fields, two of them nullable: python3-dbf gives each nullable field the bit of its
    place, in a _NullFlags of two bytes."""
    import dbf
    spec = "; ".join("F%d N(4,0)" % i for i in range(1, 9)) + "; LATE C(3) NULL; LAST N(3,0) NULL"
    path = os.path.join(directory, "VFPFEW.DBF")
    table = dbf.Table(path, spec, dbf_type="vfp", codepage="cp1252")
    table.open(dbf.READ_WRITE)
    table.append(tuple(range(1, 9)) + (dbf.Null, 5))
    table.append(tuple(range(1, 9)) + ("abc", dbf.Null))
    table.close()
    return "VFPFEW.DBF"


def python_dbf_fp(directory):
    import dbf
    path = os.path.join(directory, "FOX2.DBF")
    table = dbf.Table(path, "NAME C(10); NOTE M; RATIO F(8,2); QTY N(5,0); DAY D; OK L; "
                      "PICT P; OBJ G", dbf_type="fp", codepage="cp850")
    table.open(dbf.READ_WRITE)
    table.append(("Zoë", "a memo\r\nof two lines", 1.25, -3, datetime.date(2024, 1, 15), True,
                  b"\x89PNG\r\n", b"\x01\x02"))
    table.append(("", "", None, None, None, None, b"", b""))
    table.close()
    return "FOX2.DBF"


def library_rows(path):
    """The records as python3-dbfread reads them, with the NULLs python3-dbf reads."""
    import dbf
    import dbfread
    read = dbfread.DBF(path, char_decode_errors="strict")
    names = [f.name for f in read.fields if f.type != "0"]
    types = {f.name: f.type for f in read.fields}
    rows = [[rec[n] for n in names] for rec in read]
    table = dbf.Table(path)
    table.open()
    for row, rec in zip(rows, table):
        for i in range(len(names)):
            if rec[i] is dbf.Null:
                row[i] = NULL
            elif isinstance(rec[i], bytes):  # binary fields, which dbfread decodes as text
                row[i] = rec[i]
    table.close()
    return names, types, rows, read.encoding


# ---- hand-made tables --------------------------------------------------------------------------

def fpt_file(block_size, memos):
    """A memo file and the first block of each (type, data) memo."""
    head = -(-512 // block_size) * block_size
    out = bytearray(head)
    blocks = []
    for kind, data in memos:
        blocks.append(len(out) // block_size)
        body = struct.pack(">II", kind, len(data)) + data
        out += body + bytes(-len(body) % block_size)
    struct.pack_into(">I", out, 0, len(out) // block_size)
    struct.pack_into(">H", out, 6, block_size)
    return bytes(out), blocks


def fox_table(version, fields, records, header_flags=0):
    """fields: (name, type, length, flags); records: the bytes behind the deletion mark."""
    back_link = 263 if version in (0x30, 0x31, 0x32) else 0
    header_len = 32 + 32 * len(fields) + 1 + back_link
    rec_len = 1 + sum(f[2] for f in fields)
    out = bytearray(struct.pack("<B3BIHH16xB3x", version, 124, 1, 1, len(records), header_len,
                                rec_len, header_flags))
    pos = 1
    for name, ftype, length, flags in fields:
        out += struct.pack("<11scIBBB13x", name, ftype.encode(), pos, length, 0, flags)
        pos += length
    out += b"\r" + bytes(back_link)
    for rec in records:
        assert len(rec) == rec_len - 1, (rec, rec_len)
        out += b" " + rec
    return bytes(out + b"\x1a")


def julian(when):
    return when.toordinal() + 1721425


def ordered_double(value):
    """An O value as dBase 7 stores it, and javadbf in other tables: big-endian, a positive one
    with its sign bit set, a negative one with every bit inverted."""
    bits = struct.unpack(">Q", struct.pack(">d", value))[0]
    bits = bits ^ (1 << 63) if value >= 0 else bits ^ ((1 << 64) - 1)
    return struct.pack(">Q", bits)


def hand_made_vfp(directory):
    """Visual FoxPro 0x32 with what the library cannot write; memo block size 1; text in code
    page 850. _NullFlags bits: NAME length 0, NAME null 1, RAW length 2, BIN length 3, WHEN
    null 4."""
    memo, (blob, text, pic) = fpt_file(1, [(2, b"\x00\t\n\\'\x81"), (1, b"line 1\r\nl\x81ne 2"),
                                           (0, b"\x89PNG")])
    fields = [(b"ID", "I", 4, 0x0C), (b"NAME", "V", 8, 0x02), (b"RAW", "Q", 6, 0),
              (b"BIN", "V", 5, 0x04), (b"STAMP", "@", 8, 0), (b"SEQ", "+", 4, 0),
              (b"DBL", "O", 8, 0), (b"WHEN", "T", 8, 0x02), (b"BLOB", "W", 4, 0),
              (b"NOTE", "M", 4, 0), (b"IMG", "P", 4, 0), (b"_NullFlags", "0", 1, 0x05)]
    stamp = struct.pack("<II", julian(datetime.date(2021, 6, 1)), 12 * 3600000 + 1)
    records = [
        struct.pack("<i", 1) + b"ab\x81\0\0\0\0\x03" + b"\x00\x01\0\0\0\x02" + b"xyzvw" + stamp +
        struct.pack("<i", 7) + ordered_double(2.5) + bytes(8) +
        struct.pack("<III", blob, text, pic) + bytes([0b10101]),
        struct.pack("<i", 2) + b"full 8 c" + b"123456" + b"\x00\x81\0\0\x02" + bytes(8) +
        struct.pack("<i", -7) + ordered_double(-0.25) +
        struct.pack("<II", julian(datetime.date(1970, 1, 1)), 1000) + bytes(12) +
        bytes([0b01010]),
    ]
    with open(os.path.join(directory, "HANDVFP.DBF"), "wb") as fh:
        fh.write(fox_table(0x32, fields, records, header_flags=0x02))
    with open(os.path.join(directory, "HANDVFP.FPT"), "wb") as fh:
        fh.write(memo)
    columns = ["ID", "NAME", "RAW", "BIN", "STAMP", "SEQ", "DBL", "WHEN", "BLOB", "NOTE", "IMG"]
    rows = [
        ["1", b"ab\xfc", b"\x00\x01", b"xyzvw", "2021-06-01 12:00:00.001", "7", 2.5, NULL,
         b"\x00\t\n\\'\x81", b"line 1\nl\xfcne 2", b"\x89PNG"],
        ["2", NULL, b"123456", b"\x00\x81", ZERO_DATETIME, "-7", -0.25,
         "1970-01-01 00:00:01.000", b"", b"", b""],
    ]
    return "HANDVFP.DBF", columns, rows


def odd_block_fox2(directory):
    """FoxPro 2 with a memo file of block size 33: decimal block numbers, text over several
    blocks."""
    long_text = b"".join(b"line %02d of the long memo\r\n" % i for i in range(40))
    memo, (a, b) = fpt_file(33, [(1, long_text), (1, b"short")])
    fields = [(b"NAME", "C", 5, 0), (b"NOTE", "M", 10, 0)]
    records = [b"one  " + b"%10d" % a, b"two  " + b"%10d" % b, b"three" + b" " * 10]
    with open(os.path.join(directory, "ODDFOX.DBF"), "wb") as fh:
        fh.write(fox_table(0xF5, fields, records))
    with open(os.path.join(directory, "ODDFOX.FPT"), "wb") as fh:
        fh.write(memo)
    rows = [["one", long_text.replace(b"\r\n", b"\n")[:-1]], ["two", b"short"], ["three", b""]]
    return "ODDFOX.DBF", ["NAME", "NOTE"], rows


# ---- running and reading back ------------------------------------------------------------------

def run_velmora(directory, spec, args):
    return subprocess.run([PROGRAMS["win"], spec] + list(args), cwd=directory,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)


def load(testcase, directory, table, database):
    SERVER.query(b"CREATE DATABASE " + ident(database) + b" CHARACTER SET latin1")
    rc, err = SERVER.load(os.path.join(directory, table + ".Sql"), database.decode())
    testcase.assertEqual((rc, err), (0, ""), table)


def read_back(database, table):
    """Column names, nullability, and rows with every value as bytes (None for NULL)."""
    cols = SERVER.query(b"SELECT COLUMN_NAME, IS_NULLABLE FROM information_schema.COLUMNS "
                        b"WHERE TABLE_SCHEMA = " + literal(database) + b" AND TABLE_NAME = " +
                        literal(table.encode()) + b" ORDER BY ORDINAL_POSITION")
    names = [c[0].decode() for c in cols]
    select = b", ".join(b"IF(" + ident(n.encode()) + b" IS NULL, 'N', CONCAT('v', HEX(CONCAT(" +
                        ident(n.encode()) + b"))))" for n in names)
    rows = SERVER.query(b"SELECT " + select + b" FROM " + ident(database) + b"." +
                        ident(table.encode()))
    return names, {c[0].decode(): c[1].decode() for c in cols}, [
        [None if v == b"N" else bytes.fromhex(v[1:].decode()) for v in row] for row in rows]


def expected_text(value, ftype, encoding):
    """What the server holds for one value the libraries read, as bytes (None for NULL); floats
    stay floats, to be compared as numbers."""
    if value is NULL:
        return None
    if ftype in "IY":
        return str(value).encode()
    if ftype in "BO":
        return float(value)
    if ftype in "NF":
        return decimal.Decimal(0) if value is None else decimal.Decimal(str(value))
    if ftype in "T@":
        if value is None:
            return ZERO_DATETIME.encode()
        return value.strftime("%Y-%m-%d %H:%M:%S.%f")[:-3].encode()
    if ftype == "D":
        return b"0000-00-00" if value is None else value.isoformat().encode()
    if ftype == "L":
        return {True: b"T", False: b"F", None: b""}[value]
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    if value is None:
        return b""
    if ftype == "M":
        value = value.replace("\r\n", "\n").replace("\r", "\n")
        if value.endswith("\n"):
            value = value[:-1]
    return value.strip(" ").encode("cp1252")


def same(got, want):
    if isinstance(want, float):
        return got is not None and float(got) == want
    if isinstance(want, decimal.Decimal):
        return got is not None and decimal.Decimal(got.decode()) == want
    return got == want


class FoxProLoad(unittest.TestCase):
    maxDiff = None

    def convert_and_load(self, build, args):
        directory = tempfile.mkdtemp(prefix="fox", dir=SERVER.root)
        made = build(directory)
        file_name = made if isinstance(made, str) else made[0]
        done = run_velmora(directory, file_name, args)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn(b"done!", done.stdout)
        table = os.path.splitext(file_name)[0]
        database = b"fox_%d" % next(_counter)
        load(self, directory, table, database)
        return directory, file_name, made, database, table

    def check_rows(self, got_names, got_rows, names, want_rows, args):
        if "/noid" not in args:
            self.assertEqual([r[0] for r in got_rows],
                             [str(n).encode() for n in range(1, len(got_rows) + 1)])
            got_names, got_rows = got_names[1:], [r[1:] for r in got_rows]
        self.assertEqual(got_names, names)
        self.assertEqual(len(got_rows), len(want_rows))
        for got_row, want_row in zip(got_rows, want_rows):
            for name, got, want in zip(names, got_row, want_row):
                self.assertTrue(same(got, want), "%s: %r, expected %r" % (name, got, want))

    def test_tables_python_dbf_writes(self):
        for build in (python_dbf_vfp, python_dbf_vfp_few_nullable, python_dbf_fp):
            for args in ([], ["/dump"], ["/noid"], ["/dump", "/noid"]):
                with self.subTest(table=build.__name__, args=args):
                    directory, file_name, _, database, table = self.convert_and_load(build, args)
                    names, types, rows, encoding = library_rows(
                        os.path.join(directory, file_name))
                    want = [[expected_text(v, types[n], encoding) for n, v in zip(names, row)]
                            for row in rows]
                    got_names, nullable, got_rows = read_back(database, table)
                    self.check_rows(got_names, got_rows, names, want, args)
                    # Nullable fields get no "not null"; the others keep it.
                    nullable_fields = {"VFPALL": set(names), "VFPFEW": {"LATE", "LAST"},
                                       "FOX2": set()}[table]
                    for n in names:
                        self.assertEqual(nullable[n], "YES" if n in nullable_fields else "NO", n)

    def test_hand_made_tables(self):
        for build in (hand_made_vfp, odd_block_fox2):
            for args in (["/noid"], ["/dump", "/noid"], []):
                with self.subTest(table=build.__name__, args=args):
                    _, _, made, database, table = self.convert_and_load(build, args)
                    _, names, rows = made
                    got_names, _, got_rows = read_back(database, table)
                    want = [[v.encode("latin-1") if isinstance(v, str) and v not in (NULL,)
                             else (None if v is NULL else v) for v in row] for row in rows]
                    self.check_rows(got_names, got_rows, names, want, args)

    def test_wildcard_run_over_mixed_tables(self):
        directory = tempfile.mkdtemp(prefix="mixed", dir=SERVER.root)
        write_table(os.path.join(directory, "DB3.DBF"), 0x83,
                    [Field(b"NAME", "C", 6), Field(b"NOTE", "M", 10)],
                    [Record([b"dbase", b"three"])])
        write_table(os.path.join(directory, "DB4.DBF"), 0x8B,
                    [Field(b"NAME", "C", 6), Field(b"NOTE", "M", 10)],
                    [Record([b"dbase", b"four"])])
        made = [python_dbf_vfp(directory), python_dbf_fp(directory),
                hand_made_vfp(directory)[0], odd_block_fox2(directory)[0], "DB3.DBF", "DB4.DBF"]
        for args in ([], ["/dump"]):
            with self.subTest(args=args):
                done = run_velmora(directory, "*", args)
                self.assertEqual(done.returncode, 0, done.stdout)
                self.assertNotIn(b"Error converting", done.stdout)
                self.assertEqual(done.stdout.count(b"done!"), len(made), done.stdout)
                database = b"mixed_%d" % next(_counter)
                SERVER.query(b"CREATE DATABASE " + ident(database) + b" CHARACTER SET latin1")
                for file_name in made:
                    table = os.path.splitext(file_name)[0]
                    rc, err = SERVER.load(os.path.join(directory, table + ".Sql"),
                                          database.decode())
                    self.assertEqual((rc, err), (0, ""), table)
                counts = SERVER.query(b"SELECT TABLE_NAME, TABLE_ROWS FROM information_schema."
                                      b"TABLES WHERE TABLE_SCHEMA = " + literal(database))
                self.assertEqual(len(counts), len(made))
        shutil.rmtree(directory, ignore_errors=True)


def main():
    run_tests(PROGRAMS, os2=False)


if __name__ == "__main__":
    main()
