#!/usr/bin/python3
"""Converts real dBase tables taken from Debian packages (real_tables/, origins in
real_tables/ORIGINS.md), loads each script and each dump into a private database server, and
compares every row the server gives back with what python3-dbfread reads from the same file,
decoded with the table's own code page.

    test_real_tables.py --velmora PATH [unittest options]
"""
import itertools
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mariadb_fixture import Server, ident, literal, run_tests  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "real_tables")
RUN_TIMEOUT = 60
PROGRAMS = {}
SERVER = Server()
_counter = itertools.count(1)

# Language-driver bytes (header offset 29) of the fixtures' code pages.
LANGUAGE_DRIVERS = {0x01: "cp437", 0x02: "cp850", 0x03: "cp1252", 0x57: "cp1252", 0x64: "cp852",
                    0x65: "cp866", 0xC8: "cp1250", 0xC9: "cp1251"}
# What a table that declares no code page is read as: the OEM code page of the Windows profile.
DEFAULT_CODE_PAGE = "cp850"

# Each fixture: its files, the options it is converted with, and why it does not yet load every
# row as the table holds it (None: it does). A reason makes its tests expected failures.
TABLES = [
    ("sids", ["sids.dbf"], [], None),
    ("columbus", ["columbus.dbf"], [], None),
    ("eire", ["eire.dbf"], [], None),
    ("storms_xyz", ["storms_xyz.dbf"], [], None),
    ("naturalearth_cities", ["naturalearth_cities.dbf", "naturalearth_cities.cpg"], [], None),
    ("naturalearth_lowres", ["naturalearth_lowres.dbf", "naturalearth_lowres.cpg"], [], None),
    ("olinda1", ["olinda1.dbf"], [], None),
    ("nyadjwts", ["nyadjwts.dbf"], [], None),
    # The writer stored UTF-8 bytes without declaring a code page, so the text is read as code
    # page 850: box-drawing characters that only UTF-8 output holds.
    ("biblio", ["biblio.dbf", "biblio.dbt"], ["/utf8"], None),
]


setUpModule = SERVER.start
tearDownModule = SERVER.stop


def table_code_page(path):
    """The code page a table declares: its .cpg file, else its language-driver byte."""
    cpg = os.path.splitext(path)[0] + ".cpg"
    if os.path.exists(cpg):
        with open(cpg, "rb") as fh:
            name = fh.read().decode("ascii").strip().upper()
        if name.isdigit():
            name = "CP" + name
        return {"UTF-8": "utf-8", "UTF8": "utf-8"}.get(name, name.lower())
    with open(path, "rb") as fh:
        driver = fh.read(32)[29]
    return LANGUAGE_DRIVERS.get(driver, DEFAULT_CODE_PAGE)


def read_records(path):
    """[(field type, value)] lists, one per visible record, as python3-dbfread reads them;
    numbers are kept as Decimal so that no digit is lost on the way."""
    import dbfread
    from dbfread.field_parser import FieldParser

    class ExactNumbers(FieldParser):
        def parseN(self, field, data):
            text = data.strip(b" \0")
            return Decimal(text.decode("ascii")) if text else None

        parseF = parseN

    table = dbfread.DBF(path, encoding=table_code_page(path), parserclass=ExactNumbers,
                        char_decode_errors="strict", recfactory=list)
    types = [f.type for f in table.fields]
    return [[(t, value) for t, (_, value) in zip(types, rec)] for rec in table]


_BLANKS = "".join(chr(c) for c in range(33))


def expected_text(ftype, value):
    """The text the server holds for one value of the table, as velmora writes it by default."""
    if ftype == "C":
        return value.strip(_BLANKS)
    if ftype in "NF":
        return value if value is not None else Decimal(0)
    if ftype == "D":
        return "0000-00-00" if value is None else value.isoformat()
    if ftype == "L":
        return {True: "T", False: "F"}.get(value, "")
    if ftype == "M":
        text = (value or "").replace("\r\n", "\n").replace("\r", "\n")
        return text[:-1] if text.endswith("\n") else text
    raise AssertionError("no expectation for field type %r" % ftype)


def loaded_rows(database):
    """The one table of database, each row as texts (None for NULL), the key column first."""
    tables = SERVER.query(b"SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                          b"TABLE_SCHEMA = " + literal(database))
    assert len(tables) == 1, tables
    table = tables[0][0]
    columns = [r[0] for r in SERVER.query(
        b"SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
        literal(database) + b" AND TABLE_NAME = " + literal(table) +
        b" ORDER BY ORDINAL_POSITION")]
    select = b", ".join(b"IF(%s IS NULL, 'N', CONCAT('v', HEX(CONVERT(%s USING utf8mb4))))"
                        % (ident(c), ident(c)) for c in columns)
    cmd = SERVER.client_command(database.decode()) + [
        "--default-character-set=utf8mb4", "--batch", "--raw", "--skip-column-names"]
    done = subprocess.run(cmd, input=b"SELECT " + select + b" FROM " + ident(table) +
                          b" ORDER BY " + ident(columns[0]), capture_output=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(done.stderr.decode("utf-8", "replace"))
    rows = []
    for line in done.stdout.decode("ascii").splitlines():
        rows.append([None if v == "N" else bytes.fromhex(v[1:]).decode("utf-8")
                     for v in line.split("\t")])
    return rows


class RealTables(unittest.TestCase):
    maxDiff = 4000

    def convert_and_load(self, files, args):
        directory = tempfile.mkdtemp(prefix="velmora-real-")
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        for name in files:
            shutil.copy(os.path.join(FIXTURES, name), directory)
        done = subprocess.run([PROGRAMS["win"], files[0]] + args, cwd=directory,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout.decode("latin-1"))
        stem = os.path.splitext(files[0])[0].lower()
        scripts = [n for n in os.listdir(directory) if n.lower() == stem + ".sql"]
        self.assertEqual(len(scripts), 1, (os.listdir(directory), done.stdout))
        database = b"real_%d" % next(_counter)
        charset = b"utf8mb4" if "/utf8" in args else b"latin1"
        SERVER.query(b"CREATE DATABASE " + ident(database) + b" CHARACTER SET " + charset)
        rc, err = SERVER.load(os.path.join(directory, scripts[0]), database.decode())
        self.assertEqual((rc, err), (0, ""))
        return database, os.path.join(directory, files[0])

    def check(self, files, args):
        database, path = self.convert_and_load(files, args)
        got = loaded_rows(database)
        want = read_records(path)
        self.assertEqual(len(got), len(want), "row count")
        for number, (row, record) in enumerate(zip(got, want), 1):
            self.assertEqual(row[0], str(number), "key column")
            self.assertEqual(len(row) - 1, len(record), "column count")
            for column, (text, (ftype, value)) in enumerate(zip(row[1:], record), 1):
                expected = expected_text(ftype, value)
                if ftype in "NF":
                    text = None if text is None else Decimal(text)
                self.assertEqual(text, expected,
                                 "record %d, field %d (%s)" % (number, column, ftype))


def _add_tests():
    for name, files, options, reason in TABLES:
        for mode, args in (("script", options), ("dump", options + ["/dump"])):
            def test(self, files=files, args=args):
                self.check(files, args)
            test.__doc__ = "%s (%s): every row as the table holds it" % (files[0], mode)
            if reason:
                test.__doc__ += "; expected to fail: " + reason
                test = unittest.expectedFailure(test)
            setattr(RealTables, "test_%s_%s" % (name, mode), test)


_add_tests()


def main():
    run_tests(PROGRAMS, os2=False)


if __name__ == "__main__":
    main()
