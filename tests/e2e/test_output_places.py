#!/usr/bin/python3
"""Outputs elsewhere than beside the table, loaded into a private database server: /out DIR for
one table and for a wildcard run (the tables' directory stays as it was), and the script on
standard output piped into the real client (`velmora T.DBF /out - | mariadb db`), one table and
several, with the console on standard error; /dump refused there; and a table that fails after
part of its script went out, which makes the client stop with an error.

    test_output_places.py --velmora PATH [unittest options]
"""
import itertools
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from dbase_files import BLOCK, Field, Record, write_table  # noqa: E402
from mariadb_fixture import Server, run_tests  # noqa: E402

PROGRAMS = {}
SERVER = Server()
_counter = itertools.count(1)

setUpModule = SERVER.start
tearDownModule = SERVER.stop


def new_directory():
    return tempfile.mkdtemp(prefix="places", dir=SERVER.root)


def new_database():
    name = "op_%d" % next(_counter)
    SERVER.query(b"CREATE DATABASE " + name.encode())
    return name


def small_table(directory, name, rows):
    write_table(os.path.join(directory, name + ".DBF"), 0x03,
                [Field(b"NAME", "C", 10), Field(b"QTY", "N", 4)],
                [Record([n.encode(), b"%d" % q]) for n, q in rows])


def listing(directory):
    return sorted((name, os.path.getsize(os.path.join(directory, name)))
                  for name in os.listdir(directory))


def rows(database, table):
    return SERVER.query(b"SELECT NAME, QTY FROM " + table.encode() + b" ORDER BY 1", database)


def pipe(args, database, cwd, client_args=(), stdin=subprocess.DEVNULL):
    """velmora ARGS | mariadb DATABASE in a shell, as a user types it; returns velmora's exit
    code and standard error, and the client's exit code and standard error."""
    client = " ".join(shlex.quote(c) for c in SERVER.client_command(database) + list(client_args))
    errors = os.path.join(cwd, "velmora.err")
    line = ("%s %s 2>%s | %s; echo \"${PIPESTATUS[0]} ${PIPESTATUS[1]}\""
            % (shlex.quote(PROGRAMS["win"]), " ".join(shlex.quote(a) for a in args),
               shlex.quote(errors), client))
    done = subprocess.run(["bash", "-c", line], cwd=cwd, stdin=stdin, capture_output=True,
                          timeout=300)
    codes = done.stdout.split()[-2:]
    with open(errors, "rb") as fh:
        console = fh.read()
    os.remove(errors)
    return int(codes[0]), console, int(codes[1]), done.stderr


class OutputDirectory(unittest.TestCase):
    def test_one_table_and_a_wildcard_run_into_another_directory(self):
        tables = new_directory()
        small_table(tables, "A", [("ann", 1), ("bob", 2)])
        small_table(tables, "B", [("cy", 3)])
        before = listing(tables)
        for args, names in [(["A.DBF"], ["A"]), (["A.DBF", "/dump"], ["A"]),
                            (["*.DBF"], ["A", "B"]), (["*.DBF", "/dump"], ["A", "B"])]:
            with self.subTest(args=args):
                out = new_directory()
                # A relative directory counts from where velmora starts, like a table's file name.
                done = subprocess.run([PROGRAMS["win"], os.path.join(tables, args[0]), "/out",
                                       os.path.relpath(out, SERVER.root)] + args[1:],
                                      cwd=SERVER.root, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stdout)
                self.assertEqual(listing(tables), before)
                suffixes = [".Sql", ".Dmp"] if "/dump" in args else [".Sql"]
                self.assertEqual(sorted(os.listdir(out)),
                                 sorted(n + s for n in names for s in suffixes))
                database = new_database()
                for name in names:
                    self.assertEqual(SERVER.load(os.path.join(out, name + ".Sql"), database),
                                     (0, ""))
                self.assertEqual(rows(database, "A"), [[b"ann", b"1"], [b"bob", b"2"]])

    def test_a_directory_that_cannot_be_used_is_refused_before_any_table(self):
        tables = new_directory()
        small_table(tables, "A", [("ann", 1)])
        done = subprocess.run([PROGRAMS["win"], "A.DBF", "/out", "nowhere"], cwd=tables,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 9)
        self.assertIn(b"cannot use the output directory \xafnowhere\xae: path not found",
                      done.stdout)
        self.assertEqual(os.listdir(tables), ["A.DBF"])


class StandardOutput(unittest.TestCase):
    def test_piped_into_the_client(self):
        tables = new_directory()
        small_table(tables, "A", [("ann", 1), ("o'hara", 2)])
        small_table(tables, "B", [("cy", 3)])
        for args, names in [(["A.DBF", "/out", "-"], ["A"]),
                            (["/out-", "A.DBF", "/ext", "/lockw"], ["A"]),
                            (["*.DBF", "/out", "-", "/utf8"], ["A", "B"])]:
            with self.subTest(args=args):
                database = new_database()
                code, console, client_code, client_err = pipe(args, database, tables)
                self.assertEqual((code, client_code, client_err), (0, 0, b""), console)
                for name in names:
                    self.assertIn(name.encode() + b".Sql", console)  # the console is apart
                self.assertEqual(rows(database, "A"), [[b"ann", b"1"], [b"o'hara", b"2"]])
                self.assertEqual(len(rows(database, names[-1])), 2 if names[-1] == "A" else 1)
                self.assertEqual(sorted(os.listdir(tables)), ["A.DBF", "B.DBF"])

    def test_dump_is_refused(self):
        tables = new_directory()
        small_table(tables, "A", [("ann", 1)])
        done = subprocess.run([PROGRAMS["win"], "A.DBF", "/out", "-", "/dump"], cwd=tables,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, b"")
        self.assertIn(b"/dump cannot go to standard output", done.stderr)
        self.assertEqual(os.listdir(tables), ["A.DBF"])

    def test_a_table_that_fails_midway_stops_the_client(self):
        """A memo block damaged at the last record of a table whose script runs to megabytes:
        the engine ends the run there, after much of the script went out. The stream ends with
        a statement the server refuses; the client stops with that error, and the next table is
        not read. With /ext, whose rows go into a new table, the table loaded before stays."""
        tables = new_directory()
        records = [Record([b"%d" % i, b"note %d " % i + b"x" * 300]) for i in range(20000)]
        write_table(os.path.join(tables, "M.DBF"), 0x8B,
                    [Field(b"N", "N", 6), Field(b"NOTES", "M", 10)], records)
        with open(os.path.join(tables, "M.DBT"), "r+b") as fh:
            fh.seek(-BLOCK, os.SEEK_END)  # the last memo's block loses its mark
            fh.write(b"no memo block mark")
        small_table(tables, "Z", [("zed", 1)])
        for extra in ([], ["/ext"]):
            with self.subTest(args=extra):
                database = new_database()
                SERVER.query(b"CREATE TABLE M (N int); INSERT INTO M VALUES (7)", database)
                code, console, client_code, client_err = pipe(
                    ["M.DBF", "Z.DBF", "/out", "-"] + extra, database, tables)
                self.assertEqual(code, 1005 & 0xFF, console)
                self.assertIn(b"Runtime error 1005", console)
                self.assertEqual(client_code, 1, client_err)
                self.assertIn(b"velmora: table M failed, its rows are not all here", client_err)
                loaded = SERVER.query(b"SELECT COUNT(*), MIN(N) FROM M", database)[0]
                if extra:
                    self.assertEqual(loaded, [b"1", b"7"])
                else:
                    self.assertLess(int(loaded[0]), len(records))
                    self.assertEqual(loaded[1], b"0")
                names = [r[0] for r in SERVER.query(b"SHOW TABLES", database)]
                self.assertNotIn(b"Z", names)

def main():
    run_tests(PROGRAMS, os2=False)


if __name__ == "__main__":
    main()
