#!/usr/bin/python3
"""Hostile values loaded by clients whose own character set is one of two-byte characters
(sjis, gbk, big5), in which a byte above 127 followed by a backslash is one character: every
script the programs write must load its rows and nothing else, and a sentinel table in another
database must survive. Output pages of two-byte characters are refused.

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
from mariadb_fixture import Server, ident, run_tests  # noqa: E402

SERVER = Server()
base.SERVER = SERVER
_counter = itertools.count(1)

CLIENT_CHARSETS = ["sjis", "gbk", "big5"]
# Each byte above 127 in front of a quote and in front of a backslash, so that every lead byte
# of every client page stands before an escape in every output page.
ATTACK = b"'); drop table guard.sentinel; #"
VALUES = [bytes([b]) + tail for b in range(0x80, 0x100) for tail in (ATTACK, b"\\" + ATTACK)]


def setUpModule():
    SERVER.start()
    SERVER.query(b"CREATE DATABASE guard")
    SERVER.query(b"CREATE TABLE guard.sentinel (n int)")


tearDownModule = SERVER.stop


def hostile(directory):
    fields = [Field("TEXT", "C", 40), Field("MEMO", "M", 10)]
    records = [Record([v, v]) for v in VALUES]
    dbf_io.write_table(os.path.join(directory, "HOSTILE.DBF"), 0x83, fields, records)
    return "HOSTILE.DBF"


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


def converted(profile, args):
    directory = base.new_directory()
    done = base.run_velmora(base.PROGRAMS[profile], directory, hostile(directory), args)
    return done, os.path.join(directory, "HOSTILE.Sql")


DUMPS = [("win", ["/dump"]), ("os2", ["/cp852", "/dump"]), ("win", ["/dump", "/utf8"])]
SCRIPTS = [("win", []), ("win", ["/ext"]), ("win", ["/utf8"]), ("os2", []),
           ("os2", ["/cp1252"]), ("os2", ["/cp1251", "/ext"]), ("os2", ["/cp932", "/utf8"])]


class MultiByteClients(unittest.TestCase):
    def check_rows(self, database):
        attack = b"'" + ATTACK.replace(b"'", b"\\'") + b"'"
        got = SERVER.query(b"SELECT COUNT(*), SUM(RIGHT(TEXT, 32) = " + attack +
                           b" AND RIGHT(MEMO, 32) = " + attack + b") FROM " +
                           ident(database) + b".HOSTILE")
        self.assertEqual(got, [[b"%d" % len(VALUES)] * 2])

    def sentinel_left(self):
        return SERVER.query(b"SHOW TABLES FROM guard") == [[b"sentinel"]]

    def test_no_client_page_runs_a_value_as_a_statement(self):
        for profile, args in DUMPS + SCRIPTS:
            done, script = converted(profile, args)
            self.assertEqual(done.returncode, 0, done.stdout)
            for charset in CLIENT_CHARSETS:
                with self.subTest(profile=profile, args=args, client=charset):
                    database, rc, err = load(script, charset)
                    self.assertTrue(self.sentinel_left())
                    if (profile, args) in DUMPS:  # the client reads no value of a dump
                        self.assertEqual((rc, err), (0, ""), base.failing_lines(script, err))
                        self.check_rows(database)

    @unittest.expectedFailure
    def test_scripts_load_whole_in_two_byte_clients(self):
        """The client splits a script into statements by its own character set, whatever SET
        NAMES says: an sjis, gbk or big5 client takes a byte above 127 and the backslash of the
        escape behind it for one character, stops at the statement it cut short, and with
        --force runs the rest of the value as statements."""
        for profile, args in SCRIPTS:
            done, script = converted(profile, args)
            for charset in CLIENT_CHARSETS:
                for force in (False, True):
                    database, rc, err = load(script, charset, force)
                    self.assertEqual((rc, err), (0, ""), base.failing_lines(script, err))
                    self.check_rows(database)
                    self.assertTrue(self.sentinel_left())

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
