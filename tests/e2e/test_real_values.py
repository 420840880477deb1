#!/usr/bin/python3
"""Memo texts and numbers as real tables store them, through the server and back: each table is
converted (script and dump, 8-bit and /utf8, both programs), loaded into a private database
server, and every row read back is compared with what python3-dbfread reads from the same file.

    test_real_values.py --velmora PATH --velmora-os2 PATH [unittest options]
"""
import decimal
import itertools
import os
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import dbfread  # noqa: E402

import expected_values as ev  # noqa: E402
from dbase_files import Field  # noqa: E402
from mariadb_fixture import Server, ident, literal, run_tests  # noqa: E402
from real_value_tables import memos, numbers  # noqa: E402

RUN_TIMEOUT = 120
PROGRAMS = {}
SERVER = Server()
_counter = itertools.count(1)
EXACT = decimal.Context(prec=1000, rounding=decimal.ROUND_HALF_UP)


setUpModule = SERVER.start
tearDownModule = SERVER.stop


class StoredValues(dbfread.FieldParser):
    """dbfread's reading of the file, with numbers as exact decimals (blanks and NUL bytes
    around them are padding) and memo texts as their stored bytes."""

    def parseN(self, field, data):
        text = data.strip(b" \0")
        if not text:
            return None
        try:
            return Decimal(text.decode("ascii"))
        except decimal.InvalidOperation:
            return None

    def parseM(self, field, data):
        return self.get_memo(self._parse_memo_index(data))


def dbfread_rows(path):
    table = dbfread.DBF(path, encoding="cp850", parserclass=StoredValues, recfactory=list)
    return table.fields, [[value for _, value in record] for record in table]


def beyond_decimal(field):
    """A numeric field whose values no Decimal column of every server holds: a Double column."""
    return field.type == "N" and ev.data_type(as_field(field)) == "double"


def as_field(field):
    return Field(field.name, field.type, field.length, field.decimal_count)


def expected_text(field, value):
    """The text the server gives back for one value dbfread read, as a str (a float for a
    Double column)."""
    if field.type == "M":
        return ev.memo_value(value or b"").decode("cp850")
    if field.type == "N":
        number = (value or Decimal(0)).quantize(Decimal(1).scaleb(-field.decimal_count),
                                                context=EXACT)
        if beyond_decimal(field):
            return float(number)
        return format(abs(number) if number == 0 else number, "f")
    return value


# ---- the tests -----------------------------------------------------------------------------

def run_velmora(program, directory, file_name, args):
    return subprocess.run([program, file_name] + list(args), cwd=directory,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT)


class RealValues(unittest.TestCase):
    maxDiff = None

    def round_trip(self, build, profile, args):
        directory = tempfile.mkdtemp(prefix="real", dir=SERVER.root)
        file_name = build(directory)
        done = run_velmora(PROGRAMS[profile], directory, file_name, args)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn(b"done!", done.stdout)
        table = os.path.splitext(file_name)[0].encode()
        database = b"real_%d" % next(_counter)
        SERVER.query(b"CREATE DATABASE " + ident(database) + b" CHARACTER SET latin1")
        rc, err = SERVER.load(os.path.join(directory, table.decode() + ".Sql"),
                              database.decode())
        self.assertEqual((rc, err), (0, ""))
        fields, rows = dbfread_rows(os.path.join(directory, file_name))
        columns = [c[0] for c in SERVER.query(
            b"SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
            literal(database) + b" AND TABLE_NAME = " + literal(table) +
            b" ORDER BY ORDINAL_POSITION")]
        self.assertEqual(len(columns), len(fields) + 1)
        types = [t[0].decode() for t in SERVER.query(
            b"SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
            literal(database) + b" AND TABLE_NAME = " + literal(table) +
            b" ORDER BY ORDINAL_POSITION")]
        self.assertEqual(types[1:], [ev.data_type(as_field(f)) for f in fields])
        select = b", ".join(b"HEX(CONVERT(" + ident(c) + b" USING latin1))" for c in columns[1:])
        got = SERVER.query(b"SELECT 'r', " + select + b" FROM " + ident(database) + b"." +
                           ident(table) + b" ORDER BY " + ident(columns[0]))
        # The Windows program converts code page 850 to 1252; the OS/2 one keeps 850 and says
        # so (SET NAMES cp850), and under /utf8 both write UTF-8 and say so; the server converts
        # each into the latin1 columns.
        got = [[bytes.fromhex(v.decode()).decode("cp1252") for v in row[1:]] for row in got]
        got = [[float(v) if beyond_decimal(f) else v for f, v in zip(fields, row)] for row in got]
        want = [[expected_text(f, v) for f, v in zip(fields, row)] for row in rows]
        self.assertEqual(len(got), len(want))
        for n, (got_row, want_row) in enumerate(zip(got, want), 1):
            self.assertEqual(got_row, want_row, "record %d" % n)
        return database, table

    def check_all(self, build):
        for profile, args in (("win", []), ("win", ["/dump"]), ("win", ["/utf8"]),
                              ("win", ["/utf8", "/dump"]), ("os2", []), ("os2", ["/dump"]),
                              ("os2", ["/utf8"])):
            with self.subTest(profile=profile, args=args):
                self.round_trip(build, profile, args)

    def test_memo_texts(self):
        self.check_all(memos)

    def test_numbers(self):
        self.check_all(numbers)


def main():
    run_tests(PROGRAMS)


if __name__ == "__main__":
    main()
