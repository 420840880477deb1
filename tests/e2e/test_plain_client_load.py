#!/usr/bin/python3
"""Loads velmora's scripts and dumps the way the README says, into a private server with its
default settings: a client without options (with --local-infile=1 for a dump), databases in
utf8mb4, the server's strict SQL mode. Also: /ext with the other options, /null, a session
with NO_BACKSLASH_ESCAPES, and a user without the RELOAD privilege.

    test_plain_client_load.py --velmora PATH --velmora-os2 PATH [unittest options]
"""
import itertools
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import dbase_files as dbf_io  # noqa: E402
import expected_values as ev  # noqa: E402
import test_mariadb_load as base  # noqa: E402
from dbase_files import Field, Record  # noqa: E402
from mariadb_fixture import Server, ident, literal, run_tests  # noqa: E402

_counter = itertools.count(1)
SERVER = Server()
base.SERVER = SERVER


setUpModule = SERVER.start
tearDownModule = SERVER.stop


def plain_client(database=None, user=("root", None), dump=False):
    """The client as the README's loading line starts it."""
    cmd = [SERVER.client, "--no-defaults", "--socket=" + SERVER.socket, "-u", user[0]]
    if user[1] is not None:
        cmd.append("-p" + user[1])
    if dump:
        cmd.append("--local-infile=1")
    return cmd + ([database] if database else [])


def feed(script_path, database=None, before=b"", after=b"", user=("root", None)):
    """Runs Before, the script and After in one client session from the script's directory;
    returns (exit code, stdout, stderr)."""
    with open(script_path, "rb") as fh:
        text = fh.read()
    dump = b"load data local infile" in text
    cmd = plain_client(database, user, dump)
    done = subprocess.run(cmd + ["--batch", "--raw", "--skip-column-names"],
                          input=before + text + b"\n" + after,
                          capture_output=True, cwd=os.path.dirname(script_path), timeout=300)
    return done.returncode, done.stdout, done.stderr.decode("latin-1")


def new_database():
    name = b"plain_%d" % next(_counter)
    SERVER.query(b"CREATE DATABASE " + ident(name) + b" CHARACTER SET utf8mb4")
    return name


def null_options(args):
    return any(a.upper().startswith("/NULL") for a in args)


def expected_rows(fields, records, options, nulls, convert):
    """What a /null load gives back: None where the converter writes NULL."""
    rows = ev.rows(fields, records, convert, options.add_id, options.keep_deleted)
    if not nulls:
        return rows
    visible = [r for r in records if options.keep_deleted or not r.deleted]
    for row, rec in zip(rows, visible):
        for i, (field, stored) in enumerate(zip(fields, rec.values)):
            # A logical value that is neither true nor false is NULL too.
            blank = stored is not None and (ev.value(field, stored, convert) == b""
                                            if field.type == "L" else ev.trim(stored) == b"")
            if field.type in "NFDL" and blank:
                row[i + (1 if options.add_id else 0)] = None
    return rows


class PlainClientLoad(base.LoadTest):
    def convert_plain(self, build, args, profile="win", **load):
        """Converts with the program of Profile and loads with the plain client into a utf8mb4
        database; returns what check_values needs."""
        directory = base.new_directory()
        file_name = build(directory)
        program, _ = base.converter_for(profile, base.Options(args))
        done = base.run_velmora(program, directory, file_name, args)
        self.assertEqual(done.returncode, 0, done.stdout)
        table = os.fsencode(os.path.splitext(file_name)[0])
        script = os.path.join(directory, os.fsdecode(table) + ".Sql")
        database = new_database()
        rc, out, err = feed(script, database.decode(), **load)
        self.assertEqual((rc, err), (0, ""), base.failing_lines(script, err))
        _, fields, records = dbf_io.read_table(os.path.join(directory, file_name))
        return database, table, fields, records, script, out

    def check_values(self, database, table, fields, records, args, profile="win"):
        options = base.Options(args)
        _, convert = base.converter_for(profile, options)
        nulls = null_options(args)
        options.not_null = options.not_null and not nulls
        if not nulls:
            return self.check_loaded(database, table, fields, records, options, convert)
        names = [c[0] for c in ev.columns(table, fields, options.add_id, False)]
        select = b", ".join(b"IFNULL(HEX(CONVERT(CONCAT(" + ident(n) + b") USING latin1)), 'N')"
                            for n in names)
        order = b" ORDER BY " + ident(names[0]) if options.add_id else b""
        got = SERVER.query(b"SELECT 'r', " + select + b" FROM " + ident(database) + b"." +
                           ident(table) + order)
        got = [[None if v == b"N" else bytes.fromhex(v.decode()) for v in row[1:]] for row in got]
        self.assertEqual(got, expected_rows(fields, records, options, nulls, convert))


class RoundTripTables(PlainClientLoad):
    def test_every_round_trip_case_loads_with_the_plain_client(self):
        cases = [c + ("win",) for c in base.ConvertedTablesLoad.CASES] + [
            ("special values", base.specials, ["/cp1004"], "os2"),
            ("special values", base.specials, ["/dump"], "os2"),
            ("memo 0x8B", base.memo_table(0x8B, "MEMO4"), ["/cp1004", "/dump"], "os2"),
            ("memo 0x83", base.memo_table(0x83, "MEMO3"), ["/ext"], "os2")]
        for label, build, args, profile in cases:
            with self.subTest(label, args=args, profile=profile):
                loaded = self.convert_plain(build, args, profile)
                self.check_values(*loaded[:4], args, profile)

    def test_ext_with_every_other_option(self):
        cases = [
            (base.customers, ["/ext"]),
            (base.customers, ["/ext", "/lockw", "/nodrop"]),
            (base.customers, ["/ext", "/noid", "/keepdel"]),
            (base.customers, ["/ext", "/null", "/nonull", "/noflush"]),
            (base.customers, ["/ext", "/utf8", "/lockw"]),
            (base.specials, ["/ext", "/keepdel", "/null"]),
            (base.memo_table(0x83, "MEMO3"), ["/ext", "/lockw"]),
            (base.memo_table(0x8B, "MEMO4"), ["/ext", "/noid"]),
            (base.odd_names, ["/ext"]),
            (base.empty, ["/ext", "/lockw"]),
            (base.named("O'HARA.DBF"), ["/ext"]),
            (large_table, ["/ext", "/lockw"]),
            (large_table, ["/ext", "/noid", "/keepdel"]),
        ]
        for build, args in cases:
            with self.subTest(build.__name__, args=args):
                database, table, fields, records, script, out = self.convert_plain(
                    build, args,
                    after=b"SELECT @@autocommit, @@unique_checks, @@foreign_key_checks;")
                self.check_values(database, table, fields, records, args)
                self.assertEqual(out, b"1\t1\t1\n")  # the session's settings are back
                # The table's automatic statistics are back, recalculated with the rows in.
                create = SERVER.query(b"SHOW CREATE TABLE " + ident(database) + b"." +
                                      ident(table))[0][1]
                self.assertNotIn(b"STATS_AUTO_RECALC", create)
                counted = SERVER.query(b"SELECT n_rows FROM mysql.innodb_table_stats WHERE "
                                       b"database_name = " + literal(database) +
                                       b" AND table_name = " + literal(table))
                self.assertEqual(int(counted[0][0]) > 0, len(records) > 0)
                if build is large_table:
                    with open(script, "rb") as fh:
                        statements = fh.read().split(b"insert into ")[1:]
                    self.assertGreater(len(statements), 2)
                    self.assertLessEqual(max(len(s) for s in statements), 128 * 1024)

    def test_ext_dates_load_as_the_plain_scripts_do(self):
        loaded = []
        for args in ([], ["/ext"]):
            database, table = self.convert_plain(odd_dates, args)[:2]
            loaded.append(SERVER.query(b"SELECT CAST(DAY AS CHAR) FROM " + ident(database) +
                                       b"." + ident(table) + b" ORDER BY 1 + DATESID"))
        self.assertEqual(loaded[1], loaded[0])
        self.assertIn([b"0999-12-31"], loaded[1])

    def test_read_lock_with_ext_stops_loudly_unless_the_table_is_swapped_in(self):
        # With /ext the new table replaces the old one whole, and takes no lock; with /nodrop
        # the rows go into the table itself, which a read lock refuses.
        directory = base.new_directory()
        file_name = base.customers(directory)
        for args, stops in [(["/ext", "/lockr", "/nodrop"], True), (["/ext", "/lockr"], False),
                            (["/ext", "/lockw"], False)]:
            with self.subTest(args=args):
                base.run_velmora(base.PROGRAMS["win"], directory, file_name, args)
                database = new_database()
                rc, _, err = feed(os.path.join(directory, "CUSTOMER.Sql"), database.decode())
                count = SERVER.query(b"SELECT COUNT(*) FROM " + ident(database) + b".CUSTOMER")
                if stops:
                    self.assertNotEqual(rc, 0)
                    self.assertIn("ERROR 1099", err)
                    self.assertEqual(count, [[b"0"]])
                else:
                    self.assertEqual((rc, err), (0, ""))
                    self.assertGreater(int(count[0][0]), 0)

    def test_null_values_read_back_as_null(self):
        for build, args in [(base.customers, ["/null"]), (base.customers, ["/null", "/dump"]),
                            (base.specials, ["/null", "/keepdel"]),
                            (base.specials, ["/null", "/dump", "/noid"])]:
            with self.subTest(build.__name__, args=args):
                loaded = self.convert_plain(build, args)
                self.check_values(*loaded[:4], args)
                nulls = SERVER.query(b"SELECT COUNT(*) FROM " + ident(loaded[0]) + b"." +
                                     ident(loaded[1]) + b" WHERE " +
                                     (b"SINCE" if build is base.customers else b"DAY") +
                                     b" IS NULL")
                self.assertGreater(int(nulls[0][0]), 0)


def large_table(directory):
    """More than 2 MB of rows: the script needs several statements."""
    fields = [Field("N", "N", 6), Field("TEXT", "C", 250), Field("MORE", "C", 250)]
    records = [Record([b"%d" % i, (b"r%d '\\ " % i) * 20, b"x" * 240], deleted=(i % 97 == 0))
               for i in range(5000)]
    dbf_io.write_table(os.path.join(directory, "LARGE.DBF"), 0x03, fields, records)
    return "LARGE.DBF"


def odd_dates(directory):
    """Dates of eight digits, valid and not, and others."""
    days = [b"20161120", b"10000101", b"09991231", b"00000000", b"20210230", b"20211340",
            b"99991231", b"", b"1999 231"]
    dbf_io.write_table(os.path.join(directory, "DATES.DBF"), 0x03, [Field("DAY", "D", 8)],
                       [Record([d]) for d in days])
    return "DATES.DBF"


HOSTILE = b"x',5); DROP TABLE SENTINEL; #"


def hostile(directory):
    fields = [Field("TEXT", "C", 40), Field("N", "N", 3)]
    records = [Record([HOSTILE, b"1"]), Record([b"back\\slash 'q'", b"2"])]
    dbf_io.write_table(os.path.join(directory, "HOSTILE.DBF"), 0x03, fields, records)
    return "HOSTILE.DBF"


class SessionSettings(PlainClientLoad):
    def test_no_backslash_escapes_session_changes_nothing(self):
        mode = b"NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES"
        for args in ([], ["/ext"], ["/dump"], ["/null", "/ext", "/noid"]):
            with self.subTest(args=args):
                directory = base.new_directory()
                file_name = hostile(directory)
                done = base.run_velmora(base.PROGRAMS["win"], directory, file_name, args)
                self.assertEqual(done.returncode, 0)
                database = new_database()
                SERVER.query(b"CREATE TABLE " + ident(database) + b".SENTINEL (x int)")
                script = os.path.join(directory, "HOSTILE.Sql")
                rc, out, err = feed(script, database.decode(),
                                    before=b"SET SESSION sql_mode='" + mode + b"';\n",
                                    after=b"SELECT @@SESSION.sql_mode;")
                self.assertEqual((rc, err), (0, ""), base.failing_lines(script, err))
                self.assertEqual(out, mode + b"\n")  # given back as it was
                self.assertEqual(base.table_names(database), [b"HOSTILE", b"SENTINEL"])
                SERVER.query(b"DROP TABLE " + ident(database) + b".SENTINEL")
                _, fields, records = dbf_io.read_table(os.path.join(directory, file_name))
                self.check_values(database, b"HOSTILE", fields, records, args)

    def test_user_without_reload_loads_a_noflush_script(self):
        SERVER.query(b"CREATE USER 'loader'@'localhost' IDENTIFIED BY 'pw'")
        user = ("loader", "pw")
        for args, ok in ((["/noflush"], True), (["/noflush", "/dump"], True),
                         (["/noflush", "/ext", "/lockw"], True), ([], False)):
            with self.subTest(args=args):
                directory = base.new_directory()
                file_name = base.customers(directory)
                base.run_velmora(base.PROGRAMS["win"], directory, file_name, args)
                script = os.path.join(directory, "CUSTOMER.Sql")
                database = new_database()
                # Every right on its database, none beyond it.
                SERVER.query(b"GRANT ALL ON " + ident(database) + b".* TO 'loader'@'localhost'")
                rc, _, err = feed(script, database.decode(), user=user)
                if not ok:
                    # flush tables needs RELOAD: the load stops at it.
                    self.assertIn("ERROR 1227", err)
                    continue
                self.assertEqual((rc, err), (0, ""), base.failing_lines(script, err))
                _, fields, records = dbf_io.read_table(os.path.join(directory, file_name))
                self.check_values(database, b"CUSTOMER", fields, records, args)


def main():
    run_tests(base.PROGRAMS)


if __name__ == "__main__":
    main()
