#!/usr/bin/python3
"""Index tags loaded into a private database server: the tables of tests/engine/index_files/
(real .cdx, .ndx and .ntx files from a Debian package, hand-made .mdx, .cdx, .idx and a Visual
FoxPro database container) converted in script, /ext, /dump and /nodrop output, loaded, and the
server's SHOW INDEX compared with their tags; a query on a key is answered through its index;
a candidate tag whose keys are equal at the server arrives as a plain index, and a damaged index
file costs no row.

    test_index_load.py --velmora PATH [unittest options]
"""
import itertools
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mariadb_fixture import Server, ident, run_tests  # noqa: E402

PROGRAMS = {}
SERVER = Server()
FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "engine",
                        "index_files")
_counter = itertools.count(1)

setUpModule = SERVER.start
tearDownModule = SERVER.stop

# Each table with the files it is converted with, and the indexes its tags give: name ->
# (unique, [(column, prefix or None, "A" or "D")]). The key column's PRIMARY is added below.
TABLES = {
    "orders": (["orders.dbf", "orders.cdx", "sales.dbc", "sales.dct"], "customer_orders", {
        "CUST_ID": (True, [("cust_id", None, "A")]),
        "MIXED": (False, [("cust_id", None, "A"), ("amount", None, "A")]),
        "NAME": (False, [("customer_name", None, "A")]),
        "ODATE": (False, [("order_date", None, "D")]),
        # A candidate tag whose keys differ in letter case alone.
        "REGION": (False, [("sales_region", None, "A")]),
    }),
    "people": (["people.dbf", "people.mdx"], "people", {
        "NAME": (False, [("NAME", None, "A")]),
        "CITYNAME": (False, [("CITY", None, "D"), ("NAME", None, "D")]),
        "BORN": (False, [("BORN", None, "A")]),
    }),
    "rooms": (["rooms.dbf", "rooms.cdx"], "rooms", {
        "FACILITY": (False, [("FACILITY", None, "A")]),
        "ROOMNAME": (False, [("ROOMNAME", None, "A")]),
    }),
    "ndx-char": (["ndx-char.dbf", "ndx-char.ndx"], "ndx-char",
                 {"NDX_CHAR": (False, [("V1", None, "A")])}),
    "ndx-num": (["ndx-num.dbf", "ndx-num.ndx"], "ndx-num",
                {"NDX_NUM": (False, [("FIELD1", None, "A")])}),
    "ndx-date": (["ndx-date.dbf", "ndx-date.ndx"], "ndx-date",
                 {"NDX_DATE": (False, [("FIELD1", None, "A")])}),
    "ntx-char": (["ntx-char.dbf", "ntx-char.ntx"], "ntx-char",
                 {"NTX_CHAR": (False, [("V1", None, "A")])}),
}

# The tags written as comments, by table.
COMMENTS = {"orders": ["BIG", "TRIMMED"], "people": ["BONN"], "rooms": ["AUDIO", "FILM", "MAIN"]}


def live_records(path):
    """The records of a table file not marked as deleted."""
    with open(path, "rb") as f:
        data = f.read()
    count, header, length = struct.unpack("<IHH", data[4:12])
    return sum(1 for i in range(count) if data[header + i * length:header + i * length + 1] != b"*")


def show_index(database, table):
    """SHOW INDEX as name -> (unique, [(column, prefix, order)]), columns in key order."""
    rows = SERVER.query(b"SHOW INDEX FROM " + ident(table.encode()), database)
    found = {}
    for row in sorted(rows, key=lambda r: (r[2], int(r[3]))):
        name, non_unique, column, order, prefix = (row[2].decode(), row[1], row[4].decode(),
                                                   row[5].decode(), row[7])
        entry = found.setdefault(name, (non_unique == b"0", []))
        entry[1].append((column, None if prefix == b"NULL" else int(prefix), order))
    return found


class IndexLoadTest(unittest.TestCase):
    def convert(self, table, args, files=None, damage=None):
        """Converts TABLE (its files copied into a folder of its own) and loads it into a new
        database; returns (console text, script text, database)."""
        directory = tempfile.mkdtemp(prefix="ix", dir=SERVER.root)
        self.addCleanup(shutil.rmtree, directory, True)
        for name in files if files is not None else TABLES[table][0]:
            shutil.copy(os.path.join(FIXTURES, name), directory)
        if damage:
            damage(directory)
        done = subprocess.run([PROGRAMS["win"], table + ".dbf"] + list(args), cwd=directory,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout)
        database = b"ix_%d" % next(_counter)
        SERVER.query(b"CREATE DATABASE " + ident(database))
        script = os.path.join(directory, table + ".Sql")
        self.assertEqual(SERVER.load(script, database.decode()), (0, ""), (table, args))
        with open(script, "rb") as f:
            text = f.read().decode("latin-1")
        return done.stdout.decode("latin-1"), text, database

    def test_tags_arrive_as_indexes_in_every_output(self):
        for args in ([], ["/ext"], ["/dump"], ["/nodrop"], ["/ext", "/utf8", "/lockw"]):
            for table, (files, name, indexes) in TABLES.items():
                with self.subTest(table=table, args=args):
                    console, script, database = self.convert(table, args)
                    want = {"PRIMARY": (True, [(name + "ID", None, "A")])}
                    want.update(indexes)
                    self.assertEqual(show_index(database, name), want)
                    for tag in COMMENTS.get(table, []):
                        self.assertIn("\r\n# tag %s (" % tag, script)
                    self.assertEqual(("index if not exists" in script), "/nodrop" in args)
                    count = SERVER.query(b"SELECT COUNT(*) FROM " + ident(name.encode()),
                                         database)
                    self.assertEqual(int(count[0][0]),
                                     live_records(os.path.join(FIXTURES, table + ".dbf")))
                    if table == "orders":
                        self.assertIn("tag REGION (UPPER(region)) has equal keys: a plain index",
                                      console)

    def test_query_on_a_key_uses_its_index(self):
        cases = [("orders", [], "customer_orders", "cust_id = 'C00005'", "CUST_ID"),
                 ("orders", ["/noid"], "customer_orders", "cust_id = 'C00005'", "PRIMARY"),
                 ("people", ["/dump"], "people", "NAME = 'Person 05'", "NAME"),
                 ("ndx-date", ["/ext"], "ndx-date", "FIELD1 = '1990-01-01'", "NDX_DATE")]
        for table, args, name, condition, key in cases:
            with self.subTest(table=table, args=args):
                _, _, database = self.convert(table, args)
                SERVER.query(b"ANALYZE TABLE " + ident(name.encode()), database)
                plan = SERVER.query(("EXPLAIN SELECT * FROM `%s` WHERE %s" % (name, condition))
                                    .encode(), database)
                self.assertEqual(plan[0][5].decode(), key, plan)

    def test_primary_tag_takes_the_key_columns_place_with_noid(self):
        _, _, database = self.convert("orders", ["/noid"])
        indexes = show_index(database, "customer_orders")
        self.assertEqual(indexes["PRIMARY"], (True, [("cust_id", None, "A")]))
        self.assertNotIn("CUST_ID", indexes)

    def test_damaged_or_missing_files_cost_no_row(self):
        def cut_mdx(directory):
            path = os.path.join(directory, "people.mdx")
            with open(path, "r+b") as f:
                f.truncate(3072)  # the first tag's header whole, the others past the end

        cases = [("people", None, cut_mdx, {"NAME": (False, [("NAME", None, "A")])},
                  "people.mdx: the header of tag CITYNAME"),
                 ("people", ["people.dbf"], None, {},
                  "the production index people.mdx (or people.cdx) is missing"),
                 ("orders", ["orders.dbf", "orders.cdx"], None,
                  {"NAME": (False, [("CUSTOMER_N", None, "A")])},
                  "the database sales.dbc is missing: the short names stay")]
        for table, files, damage, some_indexes, said in cases:
            with self.subTest(said=said):
                console, _, database = self.convert(table, [], files, damage)
                self.assertIn(said, console)
                name = table
                found = show_index(database, name)
                for index, shape in some_indexes.items():
                    self.assertEqual(found[index], shape)
                if not some_indexes:
                    self.assertEqual(list(found), ["PRIMARY"])
                count = SERVER.query(b"SELECT COUNT(*) FROM " + ident(name.encode()), database)
                self.assertEqual(int(count[0][0]),
                                 live_records(os.path.join(FIXTURES, table + ".dbf")))

    def test_noindex_keeps_the_long_names(self):
        _, script, database = self.convert("orders", ["/noindex"])
        self.assertEqual(list(show_index(database, "customer_orders")), ["PRIMARY"])
        self.assertNotIn("alter table", script)


def main():
    run_tests(PROGRAMS, os2=False)


if __name__ == "__main__":
    main()
