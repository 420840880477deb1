#!/usr/bin/python3
"""Hostile values loaded by clients whose own character set is one of two-byte characters
(sjis, cp932, gbk, big5), in which a byte above 127 followed by a byte from 0x40 to 0x7E (the
backslash and the backtick among them) is one character, whatever the script's SET NAMES says:
every script and dump the programs write must load its rows whole and nothing else, with and
without --force, and a sentinel table in another database must survive. Output pages of two-byte
characters are refused.

    test_multibyte_clients.py --velmora PATH --velmora-os2 PATH [unittest options]
"""
import itertools
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import dbase_files as dbf_io  # noqa: E402
import test_mariadb_load as base  # noqa: E402
from dbase_files import Field, Record  # noqa: E402
from mariadb_fixture import Server, ident, literal, run_tests  # noqa: E402

SERVER = Server()
base.SERVER = SERVER
_counter = itertools.count(1)

CLIENT_CHARSETS = ["sjis", "cp932", "gbk", "big5"]
# Each byte above 127 in front of a quote, a backslash, a line break and a backtick, so that
# every lead byte of every client page stands before an escape in every output page.
ATTACK = b"'); drop table guard.sentinel; #"
VALUES = [bytes([b]) + tail for b in range(0x80, 0x100)
          for tail in (ATTACK, b"\\" + ATTACK, b"\r\n" + ATTACK, b"`" + ATTACK)]
# Field names whose last byte, or the byte in front of a backtick, is above 127 in every output
# page (0xE1 is a sharp s in 850 and 437; in front of "_" it is a character in every client page,
# so that scripts without SET NAMES also create their columns).
NAME_FIELDS = [b"S\xe1", b"B\xe1`C"]
# A dump's file name is a literal of its load statement.
HOSTILE_FILE = b"\xe1'; drop table guard.sentinel; #"


def setUpModule():
    SERVER.start()
    SERVER.query(b"CREATE DATABASE guard")
    SERVER.query(b"CREATE TABLE guard.sentinel (n int)")


tearDownModule = SERVER.stop


def hostile(directory, name=b"HOSTILE"):
    fields = [Field("TEXT", "C", 40), Field("MEMO", "M", 10)]
    fields += [Field(n, "C", 8) for n in NAME_FIELDS]
    records = [Record([v, v] + [v[:8]] * len(NAME_FIELDS)) for v in VALUES]
    path = os.path.join(os.fsencode(directory), name + b".DBF")
    dbf_io.write_table(os.fsdecode(path), 0x83, fields, records)
    return os.fsdecode(name + b".DBF")


def load(script, charset, force=False):
    """Feeds the script to a client of that character set in a new database; returns the
    database, the client's exit code and its messages."""
    database = b"mb_%d" % next(_counter)
    SERVER.query(b"CREATE DATABASE " + ident(database) + b" CHARACTER SET utf8mb4")
    with open(script, "rb") as fh:
        text = fh.read()
    cmd = [SERVER.client, "--no-defaults", "--socket=" + SERVER.socket, "-u", "root",
           "--default-character-set=" + charset, "--local-infile=1"]
    cmd += ["--force"] if force else []
    done = subprocess.run(cmd + [database.decode()], input=text, capture_output=True,
                          cwd=os.path.dirname(script), timeout=120)
    return database, done.returncode, done.stderr.decode("latin-1")


def converted(profile, args, name=b"HOSTILE"):
    directory = base.new_directory()
    done = base.run_velmora(base.PROGRAMS[profile], directory, hostile(directory, name), args)
    return done, os.path.join(directory, os.fsdecode(name) + ".Sql")


def contents(database, read_as=None):
    """The column names and the rows (ordered by the key column) of the one table of the
    database, as hexadecimal UTF-8. read_as: the bytes that a latin1 client stored, read as that
    character set instead (what a client of it stores from a script without SET NAMES). The
    names are put into the query by the server, in a session of utf8mb4, as no other page holds
    every one."""
    if read_as is None:
        head, tail = b"HEX(CONVERT(", b" USING utf8mb4))"
    else:
        head = b"HEX(CONVERT(CONVERT(CAST(CONVERT("
        tail = b" USING latin1) AS BINARY) USING %s) USING utf8mb4))" % read_as.encode()
    where = b" FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " + literal(database)
    names = SERVER.query(b"SELECT " + head + b"COLUMN_NAME" + tail + where +
                         b" ORDER BY ORDINAL_POSITION")
    quoted = b"CONCAT('`', REPLACE(%s, '`', '``'), '`')"
    rows = SERVER.query(b"SET NAMES utf8mb4; SET @q = (SELECT CONCAT('SELECT ', GROUP_CONCAT(CONCAT(" +
                        literal(head) + b", " + quoted % b"COLUMN_NAME" + b", " + literal(tail) +
                        b") ORDER BY ORDINAL_POSITION SEPARATOR ', '), ' FROM ', " +
                        literal(ident(database)) + b", '.', " + quoted % b"TABLE_NAME" +
                        b", ' ORDER BY 1')" + where + b" GROUP BY TABLE_NAME); "
                        b"PREPARE s FROM @q; EXECUTE s;")
    return names, rows


class MultiByteClients(unittest.TestCase):
    def sentinel_left(self):
        """Whether the sentinel is there; a dropped one is made again for the next load."""
        if SERVER.query(b"SHOW TABLES FROM guard") == [[b"sentinel"]]:
            return True
        SERVER.query(b"CREATE TABLE guard.sentinel (n int)")
        return False

    def check_loads(self, forms, name=b"HOSTILE"):
        """Each form converted and loaded by a latin1 client, then by each client page with and
        without --force: every load without a message, the same names and values, the sentinel
        still there."""
        for profile, args in forms:
            done, script = converted(profile, args, name)
            self.assertEqual(done.returncode, 0, done.stdout)
            with open(script, "rb") as fh:
                names_charset = b"SET NAMES" in fh.read()
            reference, rc, err = load(script, "latin1")
            self.assertEqual((rc, err), (0, ""), base.failing_lines(script, err))
            self.assertEqual(len(contents(reference)[1]), len(VALUES))
            for charset, force in itertools.product(CLIENT_CHARSETS, (False, True)):
                with self.subTest(profile=profile, args=args, client=charset, force=force):
                    database, rc, err = load(script, charset, force)
                    self.assertTrue(self.sentinel_left())
                    self.assertEqual((rc, err), (0, ""), base.failing_lines(script, err))
                    expected = contents(reference, None if names_charset else charset)
                    self.assertEqual(contents(database), expected)

    def test_scripts_load_whole_in_two_byte_clients(self):
        self.check_loads([("win", []), ("win", ["/ext"]), ("win", ["/null"]),
                          ("win", ["/utf8"]), ("win", ["/ext", "/utf8"]), ("os2", []),
                          ("os2", ["/cp850", "/ext"]), ("os2", ["/cp437"]),
                          ("os2", ["/cp1251", "/null"]), ("os2", ["/cp932", "/utf8"])])

    def test_dumps_load_whole_in_two_byte_clients(self):
        self.check_loads([("win", ["/dump"]), ("os2", ["/cp852", "/dump"]),
                          ("win", ["/dump", "/utf8"])])
        self.check_loads([("win", ["/dump"]), ("os2", ["/cp850", "/dump"])], HOSTILE_FILE)

    def test_output_pages_of_two_byte_characters_are_refused(self):
        for page in ("/cp932", "/cp936", "/cp950"):
            with self.subTest(page):
                directory = base.new_directory()
                done = base.run_velmora(base.PROGRAMS["os2"], directory, hostile(directory),
                                        [page])
                self.assertEqual(done.returncode, 9, done.stdout)
                self.assertIn(b"Error converting HOSTILE: code page " + page[3:].encode() +
                              b" is not written", done.stdout)
                self.assertFalse(os.path.exists(os.path.join(directory, "HOSTILE.Sql")))


def main():
    run_tests(base.PROGRAMS)


if __name__ == "__main__":
    main()
