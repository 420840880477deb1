#!/usr/bin/python3
"""Tables of the other members of the family, made byte by byte as their writers lay them out,
converted with velmora and loaded into a private database server (script and dump, /utf8 and
not, /null), every value read back and compared with what the stored bytes hold:

- a table marked dBase III (0x03) holding Harbour's and FoxPro's binary types (I of 1 to 8
  bytes, +, Y, T, @, =, ^, B), an F field in exponent form, logical values no writer meant, and
  a _NullFlags field;
- dBase 7 tables (0x04, and 0x8C with a .dbt): ordered big-endian I, + and O, the @ timestamp,
  long field names, B, G and M memos;
- a Visual FoxPro table as javadbf writes it: ordered O values, and a binary C of 300 bytes;
- a wildcard run over them with a table whose header is damaged: that table fails alone.

    test_dialect_types.py --velmora PATH [unittest options]
"""
import datetime
import decimal
import itertools
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mariadb_fixture import Server, ident, literal, run_tests  # noqa: E402

PROGRAMS = {}
SERVER = Server()
_counter = itertools.count(1)
EMPTY_STAMP = b"0000-00-00 00:00:00.000"
OPTION_SETS = [[], ["/dump"], ["/utf8"], ["/dump", "/utf8"], ["/null"], ["/dump", "/null", "/utf8"]]

setUpModule = SERVER.start
tearDownModule = SERVER.stop


# ---- what the values are, and how each writer stores them ---------------------------------------

class Blank:
    """A value the converter writes as NULL under /null; else the server holds `plain`."""

    def __init__(self, plain):
        self.plain = plain


class Double:
    """A Double column's value: the server writes it in a form of its own (1e20), so it is
    compared as the number it reads back as."""

    def __init__(self, number):
        self.number = number

    def __eq__(self, other):
        return isinstance(other, bytes) and float(other) == self.number

    def __repr__(self):
        return "Double(%r)" % self.number


def julian(day):
    return day.toordinal() + 1721425


def le_stamp(when):
    """T, @ and = as FoxPro and Harbour store them: Julian day and milliseconds, little-endian;
    None is the empty value."""
    if when is None:
        return bytes(8)
    ms = ((when.hour * 60 + when.minute) * 60 + when.second) * 1000 + when.microsecond // 1000
    return struct.pack("<II", julian(when.date()), ms)


def ordered_int(value):
    return struct.pack(">I", (value & 0xFFFFFFFF) ^ 0x80000000)


def ordered_double(value):
    bits = struct.unpack(">Q", struct.pack(">d", value))[0]
    bits = bits ^ (1 << 63) if value >= 0 else bits ^ ((1 << 64) - 1)
    return struct.pack(">Q", bits)


def javadbf_double(value):
    """javadbf's O: the sign bit flipped, for a negative value too."""
    return struct.pack(">Q", struct.unpack(">Q", struct.pack(">d", value))[0] ^ (1 << 63))


def read_ordered_double(stored):
    """An O value by dBase 7's rule."""
    bits = struct.unpack(">Q", stored)[0]
    bits = bits ^ (1 << 63) if bits >> 63 else bits ^ ((1 << 64) - 1)
    return struct.unpack(">d", struct.pack(">Q", bits))[0]


def dbase7_stamp(when):
    """dBase 7's @: an ordered double of the milliseconds since 0001-01-01, counted from day 1."""
    ms = (when - datetime.datetime(1, 1, 1)) // datetime.timedelta(milliseconds=1)
    return ordered_double(float(ms + 86400000))


def stamp_text(when):
    return ("%04d-%02d-%02d %02d:%02d:%02d.%03d" % (
        when.year, when.month, when.day, when.hour, when.minute, when.second,
        when.microsecond // 1000)).encode()


def table_bytes(version, fields, records, language_driver=0x57):
    """fields: (name, type, length, decimals, flags); records: the bytes behind the deletion
    mark. dBase 7 versions get the 68-byte header and 48-byte descriptors; Visual FoxPro ones the
    263-byte back-link."""
    dbase7 = version in (0x04, 0x8C)
    head, size = (68, 48) if dbase7 else (32, 32)
    back_link = 263 if version in (0x30, 0x31, 0x32) else 0
    header_len = head + size * len(fields) + 1 + back_link
    # A C field with decimals is a long one: length + 256 x decimals bytes.
    rec_len = 1 + sum(f[2] + (256 * f[3] if f[1] == "C" else 0) for f in fields)
    out = bytearray(struct.pack("<B3BIHH", version, 124, 6, 1, len(records), header_len, rec_len))
    out += bytes(head - len(out))
    out[29] = language_driver
    if dbase7:
        out[32:40] = b"DBWINUS0"
    for name, ftype, length, dec, flags in fields:
        if dbase7:
            out += struct.pack("<32scBB13x", name, ftype.encode(), length, dec)
        else:
            out += struct.pack("<11sc4xBBB13x", name, ftype.encode(), length, dec, flags)
    out += b"\r" + bytes(back_link)
    for rec in records:
        assert len(rec) == rec_len - 1, (len(rec), rec_len)
        out += b" " + rec
    return bytes(out + b"\x1a")


def dbt_bytes(memos):
    """A .dbt laid out as dBase IV's (block size 512, each memo's length in its block header);
    returns the file and each memo's block number as the table stores it."""
    out = bytearray(512)
    blocks = []
    for data in memos:
        blocks.append(b"%10d" % (len(out) // 512))
        body = b"\xff\xff\x08\x00" + struct.pack("<I", len(data) + 8) + data
        out += body + bytes(-len(body) % 512)
    out[0:4] = struct.pack("<I", len(out) // 512)
    out[20:22] = struct.pack("<H", 512)
    return bytes(out), blocks


def float_value(stored):
    """An F field's number with all its digits: blank, NULL under /null; no number, 0."""
    text = stored.strip(b" \0")
    if not text:
        return Blank(Double(0.0))
    if not re.fullmatch(rb"[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?", text):
        return Double(0.0)
    number = float(text)
    return Double(number if math.isfinite(number) else 0.0)


def number_value(stored, decimals):
    """An N field's number with its declared decimals: blank, NULL under /null; no number, 0."""
    if not stored.strip():
        return Blank(format(decimal.Decimal(0), ".%df" % decimals).encode())
    try:
        number = decimal.Decimal(stored.decode())
    except decimal.InvalidOperation:
        number = decimal.Decimal(0)
    return format(number, ".%df" % decimals).encode()


# ---- the tables ----------------------------------------------------------------------------------

def harbour(directory):
    """Version 0x03 as Harbour, Ruby and PHP writers leave it, with FoxPro's binary types."""
    fields = [(b"NAME", "C", 8, 0, 0), (b"I1", "I", 1, 0, 0), (b"I2", "I", 2, 0, 0),
              (b"I3", "I", 3, 0, 0), (b"I4", "I", 4, 0, 0), (b"I8", "I", 8, 0, 0),
              (b"SEQ", "+", 4, 0, 0), (b"PRICE", "Y", 8, 4, 0), (b"STAMP", "T", 8, 0, 0),
              (b"MODIFIED", "=", 8, 0, 0), (b"MADE", "@", 8, 0, 0), (b"ROWVER", "^", 8, 0, 0),
              (b"DBL", "B", 8, 0, 0), (b"RATIO", "F", 20, 5, 0), (b"AMOUNT", "N", 10, 2, 0),
              (b"OK", "L", 1, 0, 0), (b"_NullFlags", "0", 1, 0, 0)]
    when = datetime.datetime(2021, 6, 1, 12, 0, 0, 1000)
    rows = [
        ("Müller", 1, -2, 8388607, -2147483648, -(1 << 63), 7, -123456789, when,
         datetime.datetime(1999, 12, 31, 23, 59, 59, 999000), datetime.datetime(2000, 1, 1),
         (1 << 64) - 1, 2.5, b"1.42948681360561E+03", b"   1234.56", b"T"),
        ("O'Brien", 127, 32767, -1, 0, 1, 0, 0, None, None, None, 0, -1e300, b"  -3.5", b"-0.01",
         b"1"),
        ("", -128, -32768, -8388608, 2147483647, (1 << 63) - 1, -1, 1, when, when, when, 42,
         0.1, b" " * 20, b" " * 10, b"2"),
        ("x\\y", 0, 0, 0, 0, 0, 0, 0, None, None, None, 0, 0.0, b"abc", b"?", b"?"),
    ]
    records = []
    want = []
    for (name, i1, i2, i3, i4, i8, seq, price, stamp, modified, made, rowver, dbl, ratio, amount,
         ok) in rows:
        records.append(name.encode("cp1252").ljust(8) + struct.pack("<b", i1) +
                       struct.pack("<h", i2) + struct.pack("<i", i3)[:3] + struct.pack("<i", i4) +
                       struct.pack("<q", i8) + struct.pack("<i", seq) + struct.pack("<q", price) +
                       le_stamp(stamp) + le_stamp(modified) + le_stamp(made) +
                       struct.pack("<Q", rowver) + struct.pack("<d", dbl) + ratio.rjust(20) +
                       amount.rjust(10) + ok + b"\x00")
        row = [name, str(i1).encode(), str(i2).encode(), str(i3).encode(), str(i4).encode(),
               str(i8).encode(), str(seq).encode(),
               format(decimal.Decimal(price).scaleb(-4), "f").encode()]
        row += [Blank(EMPTY_STAMP) if w is None else stamp_text(w) for w in (stamp, modified, made)]
        row += [str(rowver).encode(), Double(dbl)]
        row += [float_value(ratio), number_value(amount, 2)]
        row.append({b"T": b"T", b"F": b"F"}.get(ok) or Blank(b""))
        want.append(row)
    with open(os.path.join(directory, "HARBOUR.DBF"), "wb") as fh:
        fh.write(table_bytes(0x03, fields, records))
    names = ["NAME", "I1", "I2", "I3", "I4", "I8", "SEQ", "PRICE", "STAMP", "MODIFIED", "MADE",
             "ROWVER", "DBL", "RATIO", "AMOUNT", "OK"]
    types = ["char", "int", "int", "int", "int", "bigint", "int", "decimal", "datetime",
             "datetime", "datetime", "bigint", "double", "double", "decimal", "enum"]
    return "HARBOUR", names, types, want


def dbase7(directory):
    """dBase 7 without memos: ordered numbers, the @ timestamp, names with blanks; bytes all 0
    are the empty value."""
    fields = [(b"Item ID", "+", 4, 0, 0), (b"Qty", "I", 4, 0, 0),
              (b"Description of the item", "C", 12, 0, 0), (b"Price", "N", 8, 2, 0),
              (b"Weight", "O", 8, 0, 0), (b"Sold at", "@", 8, 0, 0), (b"Ok", "L", 1, 0, 0)]
    sold = datetime.datetime(2020, 1, 1, 12, 0, 0)
    first = datetime.datetime(1, 1, 1, 0, 0, 1)
    records = [
        ordered_int(1) + ordered_int(53) + b"Bolt M6     " + b"    0.25" + ordered_double(1.0) +
        dbase7_stamp(sold) + b"T",
        ordered_int(2) + ordered_int(-7) + b"Nut \xe9       " + b"   12.50" +
        ordered_double(-2.5) + dbase7_stamp(first) + b"F",
        bytes(4) + bytes(4) + b" " * 12 + b" " * 8 + bytes(8) + bytes(8) + b" ",
    ]
    want = [
        [b"1", b"53", "Bolt M6", b"0.25", Double(1.0), stamp_text(sold), b"T"],
        [b"2", b"-7", "Nut é", b"12.50", Double(-2.5), stamp_text(first), b"F"],
        [Blank(b"0"), Blank(b"0"), "", Blank(b"0.00"), Blank(Double(0.0)), Blank(EMPTY_STAMP),
         Blank(b"")],
    ]
    with open(os.path.join(directory, "DBASE7.DBF"), "wb") as fh:
        fh.write(table_bytes(0x04, fields, records))
    names = ["Item ID", "Qty", "Description of the item", "Price", "Weight", "Sold at", "Ok"]
    types = ["int", "int", "char", "decimal", "double", "datetime", "enum"]
    return "DBASE7", names, types, want


def dbase7_memos(directory):
    """dBase 7 with a .dbt: M text, B and G bytes, each a block number of 10 digits."""
    picture = bytes(range(256)).replace(b"\x1a", b"")
    memo, (note, pic, obj) = dbt_bytes([b"first line\r\nsecond line", picture, b"OLE\x00\t'\\"])
    fields = [(b"Name", "C", 4, 0, 0), (b"Notes", "M", 10, 0, 0), (b"Picture", "B", 10, 0, 0),
              (b"Object", "G", 10, 0, 0)]
    records = [b"Ann " + note + pic + obj, b"Bob " + b" " * 30]
    with open(os.path.join(directory, "DB7MEMO.DBF"), "wb") as fh:
        fh.write(table_bytes(0x8C, fields, records))
    with open(os.path.join(directory, "DB7MEMO.DBT"), "wb") as fh:
        fh.write(memo)
    want = [["Ann", "first line\nsecond line", picture, b"OLE\x00\t'\\"], ["Bob", "", b"", b""]]
    return ("DB7MEMO", ["Name", "Notes", "Picture", "Object"],
            ["char", "longtext", "longblob", "longblob"], want)


def javadbf(directory):
    """Visual FoxPro as javadbf writes it: O big-endian and ordered (a negative value with only
    its sign bit flipped, which reads as another number), beside a B double and a binary C of
    300 bytes (stored as 44 with decimals 1)."""
    fields = [(b"WEIGHT", "O", 8, 0, 0), (b"RATE", "B", 8, 0, 0), (b"RAW", "C", 44, 1, 0x04)]
    raw = bytes(range(256)) + b"\x00'\\\t\r\n" * 7 + b"  "
    assert len(raw) == 300
    records = [javadbf_double(1.0) + struct.pack("<d", 0.5) + raw,
               javadbf_double(1e20) + struct.pack("<d", -7.0) + b" " * 300,
               javadbf_double(-1.0) + struct.pack("<d", 0.0) + raw[::-1]]
    with open(os.path.join(directory, "JAVADBF.DBF"), "wb") as fh:
        fh.write(table_bytes(0x30, fields, records, language_driver=0x03))
    want = [[Double(1.0), Double(0.5), raw], [Double(1e20), Double(-7.0), b" " * 300],
            [Double(read_ordered_double(javadbf_double(-1.0))), Double(0.0), raw[::-1]]]
    return "JAVADBF", ["WEIGHT", "RATE", "RAW"], ["double", "double", "varbinary"], want


TABLES = [harbour, dbase7, dbase7_memos, javadbf]


# ---- running and reading back --------------------------------------------------------------------

def run_velmora(directory, spec, args):
    return subprocess.run([PROGRAMS["win"], spec, "/noid"] + list(args), cwd=directory,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)


def create_database(args):
    database = b"dialect_%d" % next(_counter)
    charset = b"utf8mb4" if "/utf8" in args else b"latin1"
    SERVER.query(b"CREATE DATABASE " + ident(database) + b" CHARACTER SET " + charset)
    return database


def read_back(database, table):
    """Column names and data types, and rows with every value as bytes (None for NULL)."""
    cols = SERVER.query(b"SELECT HEX(COLUMN_NAME), DATA_TYPE FROM information_schema.COLUMNS "
                        b"WHERE TABLE_SCHEMA = " + literal(database) + b" AND TABLE_NAME = " +
                        literal(table.encode()) + b" ORDER BY ORDINAL_POSITION")
    names = [bytes.fromhex(c[0].decode()).decode("utf-8") for c in cols]
    select = b", ".join(b"IF(" + ident(n.encode("utf-8")) + b" IS NULL, 'N', CONCAT('v', HEX(" +
                        b"CONCAT(" + ident(n.encode("utf-8")) + b"))))" for n in names)
    rows = SERVER.query(b"SELECT " + select + b" FROM " + ident(database) +
                        b"." + ident(table.encode()))
    return names, [c[1].decode() for c in cols], [
        [None if v == b"N" else bytes.fromhex(v[1:].decode()) for v in row] for row in rows]


def expected(value, args):
    if isinstance(value, Blank):
        return None if "/null" in args else expected(value.plain, args)
    if isinstance(value, str):
        return value.encode("utf-8" if "/utf8" in args else "cp1252")
    return value


class DialectTypesLoad(unittest.TestCase):
    maxDiff = None

    def test_every_dialects_values_arrive_as_stored(self):
        for build in TABLES:
            for args in OPTION_SETS:
                with self.subTest(table=build.__name__, args=args):
                    directory = tempfile.mkdtemp(prefix="dialect", dir=SERVER.root)
                    table, names, types, rows = build(directory)
                    done = run_velmora(directory, table, args)
                    self.assertEqual(done.returncode, 0, done.stdout)
                    database = create_database(args)
                    rc, err = SERVER.load(os.path.join(directory, table + ".Sql"),
                                          database.decode())
                    self.assertEqual((rc, err), (0, ""), table)
                    got_names, got_types, got_rows = read_back(database, table)
                    self.assertEqual(got_names, names)  # no _NullFlags column
                    self.assertEqual(got_types, types)
                    self.assertEqual(len(got_rows), len(rows))
                    for got_row, want_row in zip(got_rows, rows):
                        for name, got, want in zip(names, got_row, want_row):
                            self.assertEqual(expected(want, args), got, name)

    def test_damaged_header_fails_its_table_alone(self):
        directory = tempfile.mkdtemp(prefix="damaged", dir=SERVER.root)
        made = [build(directory)[0] for build in TABLES]
        good = table_bytes(0x03, [(b"NAME", "C", 4, 0, 0), (b"QTY", "N", 3, 0, 0)],
                           [b"abcd 12"])
        broken = bytearray(good)
        broken[32 + 32 + 11] = 0x90  # the type byte of QTY
        with open(os.path.join(directory, "BROKEN.DBF"), "wb") as fh:
            fh.write(broken)
        done = run_velmora(directory, "*", [])
        self.assertEqual(done.returncode, 9, done.stdout)
        self.assertIn(b"Error converting BROKEN: opening BROKEN.DBF: not a dBase table (field 2 "
                      b"QTY has the type byte 0x90 of no dBase dialect)", done.stdout)
        self.assertFalse(os.path.exists(os.path.join(directory, "BROKEN.Sql")))
        database = create_database([])
        for table in made:
            rc, err = SERVER.load(os.path.join(directory, table + ".Sql"), database.decode())
            self.assertEqual((rc, err), (0, ""), table)


def main():
    run_tests(PROGRAMS, os2=False)


if __name__ == "__main__":
    main()
