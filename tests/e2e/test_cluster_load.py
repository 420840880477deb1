#!/usr/bin/python3
"""velmora's outputs loaded into a three-node Galera cluster (galera_fixture.py): every output
form of a few tables goes into the first node, and every row that each node holds is compared
with the others and with the same output loaded into a single private server. Then a table
larger than the cluster's write-set limit, lowered to 16 MB, loads by /ext and by the dump with
the transaction bound set to that limit, and does not load in one transaction; a /ext load that
fails or whose client is killed halfway leaves the table it was to replace as it was.

    test_cluster_load.py --velmora PATH [unittest options]
"""
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))

from galera_fixture import Cluster  # noqa: E402
from mariadb_fixture import Server, ident, run_tests  # noqa: E402
from real_value_tables import biblio, memos, numbers  # noqa: E402

RUN_TIMEOUT = 120
LOAD_TIMEOUT = 300
PROGRAMS = {}
CLUSTER = Cluster()
SERVER = Server()
_counter = itertools.count(1)

# Each output form: its options and the character set of the database it loads into.
FORMS = [
    ("script", [], "latin1"),
    ("dump", ["/dump"], "latin1"),
    ("ext", ["/ext"], "latin1"),
    ("null_utf8", ["/null", "/utf8"], "utf8mb4"),
]
# The write-set limit of the large-table test, and a table of 200,000 records with memos that
# passes it several times over.
WRITE_SET_LIMIT_MB = 16
LARGE_RECORDS = 200000


def setUpModule():
    SERVER.start()
    CLUSTER.start()


def tearDownModule():
    CLUSTER.stop()
    SERVER.stop()


def convert(directory, table_file, options):
    done = subprocess.run([PROGRAMS["win"], table_file] + options, cwd=directory,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT)
    if done.returncode != 0:
        raise AssertionError("velmora %s %s failed (%d): %r" % (table_file, " ".join(options),
                                                                  done.returncode, done.stdout))
    # The table is named after the file as it was found (letter case kept on POSIX).
    stem = os.path.splitext(table_file)[0].lower()
    script = [n for n in os.listdir(directory) if n.lower() == stem + ".sql"][0]
    return script[:-4], os.path.join(directory, script)


def new_database(server, charset):
    name = b"cl_%d" % next(_counter)
    server.query(b"CREATE DATABASE " + ident(name) + b" CHARACTER SET " + charset.encode())
    return name


def load(server, script, database):
    with open(script, "rb") as fh:
        done = subprocess.run(server.client_command(database.decode()), stdin=fh,
                              capture_output=True, cwd=os.path.dirname(script),
                              timeout=LOAD_TIMEOUT)
    return done.returncode, done.stderr.decode("latin-1")


def rows(server, database, table, synced=True):
    """Every row of the table as stored (no conversion to the client's character set), in the
    order of the key column, the first; a node first applies what the cluster has committed.
    The client's escapes keep each row on a line of its own, line breaks of memos included."""
    sql = b"SET NAMES binary; SELECT * FROM " + ident(database) + b"." + ident(table.encode())
    if synced:
        sql = b"SET SESSION wsrep_sync_wait=1; " + sql
    done = subprocess.run(server.client_command() + ["--batch", "--skip-column-names"],
                          input=sql + b" ORDER BY 1", capture_output=True, timeout=LOAD_TIMEOUT)
    if done.returncode != 0:
        raise AssertionError("query failed: %s" % done.stderr.decode("latin-1"))
    return [line.split(b"\t") for line in done.stdout.split(b"\n")[:-1]]


class EveryFormOnEveryNode(unittest.TestCase):
    def test_every_row_on_every_node_as_in_a_single_server(self):
        for builder in (memos, numbers, biblio):
            for form, options, charset in FORMS:
                with self.subTest(table=builder.__name__, form=form), \
                        tempfile.TemporaryDirectory() as d:
                    table, script = convert(d, builder(d), options)
                    database = new_database(CLUSTER.nodes[0], charset)
                    SERVER.query(b"CREATE DATABASE " + ident(database) + b" CHARACTER SET " +
                                 charset.encode())
                    for server in (CLUSTER.nodes[0], SERVER):
                        rc, err = load(server, script, database)
                        self.assertEqual(rc, 0, err)
                    expected = rows(SERVER, database, table, synced=False)
                    self.assertGreater(len(expected), 0)
                    first = rows(CLUSTER.nodes[0], database, table)
                    # The cluster numbers the key column in steps of its size; the other
                    # columns are the single server's.
                    self.assertEqual([r[1:] for r in first], [r[1:] for r in expected])
                    for node in CLUSTER.nodes[1:]:
                        self.assertEqual(rows(node, database, table), first,
                                         "node %d" % node.number)


def large_table(directory):
    subprocess.check_call([sys.executable, os.path.join(HERE, "..", "..", "bench",
                                                        "make_table.py"),
                           directory, str(LARGE_RECORDS)])
    return "BENCH.DBF"


def visible_records(path):
    with open(path, "rb") as fh:
        data = fh.read()
    count = int.from_bytes(data[4:8], "little")
    header = int.from_bytes(data[8:10], "little")
    length = int.from_bytes(data[10:12], "little")
    return sum(1 for n in range(count) if data[header + n * length] != 0x2A)


class AboveTheWriteSetLimit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="velmora-large-")
        cls.table_file = large_table(cls.dir)
        cls.records = visible_records(os.path.join(cls.dir, cls.table_file))
        CLUSTER.set_global(b"wsrep_max_ws_size=%d" % (WRITE_SET_LIMIT_MB << 20))

    @classmethod
    def tearDownClass(cls):
        CLUSTER.set_global(b"wsrep_max_ws_size=DEFAULT")
        shutil.rmtree(cls.dir, ignore_errors=True)

    def convert_and_load(self, options, database=None):
        table, script = convert(self.dir, self.table_file, options)
        database = database or new_database(CLUSTER.nodes[0], "latin1")
        rc, err = load(CLUSTER.nodes[0], script, database)
        return database, table, script, rc, err

    def on_every_node(self, database, table):
        """The table's content, alike on every node."""
        first = self.content(CLUSTER.nodes[0], database, table)
        for node in CLUSTER.nodes[1:]:
            self.assertEqual(self.content(node, database, table), first, "node %d" % node.number)
        return first

    def tables(self, database):
        return sorted(r[0] for r in CLUSTER.nodes[0].synced_query(b"SHOW TABLES FROM " +
                                                                   ident(database)))

    def content(self, node, database, table):
        """The row count, the checksum of the whole table (alike on nodes that hold the same
        rows), and a sum over the rows without their keys (alike for every way of loading)."""
        t = ident(database) + b"." + ident(table.encode())
        count = node.synced_query(b"SELECT COUNT(*) FROM " + t)[0][0]
        checksum = node.synced_query(b"CHECKSUM TABLE " + t)[0][1]
        values = node.synced_query(
            b"SELECT SUM(CRC32(CONCAT_WS(0x1F, NAME, CITY, AMOUNT, QTY, BORN, ACTIVE, NOTES)))"
            b" FROM " + t)[0][0]
        return int(count), checksum, values

    def test_one_transaction_passes_the_limit_and_leaves_the_old_table(self):
        # Without the bound the whole table goes into one write-set, which the cluster refuses.
        _, _, _, rc, err = self.convert_and_load(["/dump", "/txn0"])
        self.assertNotEqual(rc, 0)
        self.assertIn("Maximum writeset size exceeded", err)
        # A /ext load that fails leaves the table it was to replace as it was, and the next
        # load removes what the failed one left.
        bound = "/txn%d" % WRITE_SET_LIMIT_MB
        database, table, _, rc, err = self.convert_and_load(["/ext", bound])
        self.assertEqual(rc, 0, err)
        before = self.on_every_node(database, table)
        _, _, _, rc, err = self.convert_and_load(["/ext", "/txn0"], database)
        self.assertNotEqual(rc, 0)
        self.assertIn("Maximum writeset size exceeded", err)
        self.assertEqual(self.on_every_node(database, table), before)
        _, _, _, rc, err = self.convert_and_load(["/ext", bound], database)
        self.assertEqual(rc, 0, err)
        self.assertEqual(self.on_every_node(database, table), before)
        self.assertEqual(self.tables(database), [table.encode()])

    def test_a_load_cut_off_leaves_the_old_table(self):
        bound = "/txn%d" % WRITE_SET_LIMIT_MB
        database, table, script, rc, err = self.convert_and_load(["/ext", bound])
        self.assertEqual(rc, 0, err)
        before = self.on_every_node(database, table)
        # The client ends once the new table holds the rows of a transaction.
        node = CLUSTER.nodes[0]
        new_table = ident(database) + b"." + ident(table.encode() + b"~new")
        with open(script, "rb") as fh:
            client = subprocess.Popen(node.client_command(database.decode()), stdin=fh,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      cwd=os.path.dirname(script))
        try:
            deadline = time.monotonic() + LOAD_TIMEOUT
            while client.poll() is None and time.monotonic() < deadline:
                # A look at the tables while the load changes them may meet a deadlock or a
                # table not there yet: the next look tries again.
                try:
                    found = node.query(b"SELECT COUNT(*) FROM information_schema.tables WHERE "
                                       b"table_schema = '" + database + b"' AND table_name = '" +
                                       table.encode() + b"~new'")
                    if found == [[b"1"]] and node.query(b"SELECT COUNT(*) FROM " + new_table) \
                            != [[b"0"]]:
                        break
                except AssertionError:
                    pass
                time.sleep(0.05)
        finally:
            client.kill()
            client.wait()
        self.assertNotEqual(client.returncode, 0, "the load ended before it was cut off")
        self.assertEqual(self.on_every_node(database, table), before)
        self.assertIn(table.encode() + b"~new", self.tables(database))
        _, _, _, rc, err = self.convert_and_load(["/ext", bound], database)
        self.assertEqual(rc, 0, err)
        self.assertEqual(self.on_every_node(database, table), before)
        self.assertEqual(self.tables(database), [table.encode()])

    def test_bounded_transactions_load_on_every_node(self):
        loaded = {}
        for options in (["/ext"], ["/dump"]):
            with self.subTest(options=options):
                database, table, script, rc, err = self.convert_and_load(
                    options + ["/txn%d" % WRITE_SET_LIMIT_MB])
                self.assertEqual(rc, 0, err)
                with open(script, "rb") as fh:
                    text = fh.read()
                if options == ["/dump"]:
                    parts = re.findall(rb"load data local infile '([^']*)'", text)
                    self.assertGreater(len(parts), 1)
                else:
                    self.assertGreater(text.count(b"\r\ncommit;\r\n"), 1)
                first = self.on_every_node(database, table)
                self.assertEqual(first[0], self.records)
                loaded[options[0]] = first
        if len(loaded) == 2:
            self.assertEqual(loaded["/ext"][2], loaded["/dump"][2])


if __name__ == "__main__":
    run_tests(PROGRAMS, os2=False)
