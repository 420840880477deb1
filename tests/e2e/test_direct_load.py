#!/usr/bin/python3
"""The direct load (/direct): velmora loads each table itself, to the server and database that a
private client option file names (~/.my.cnf under a HOME of the test's own), into a single private
server and into a three-node Galera cluster. Every row is compared with what the /ext script
gives when the client loads it, for load data local infile and for the inserts a server without
local infile gets. A server error, a wrong password, an unknown database and no database give a
clear message and exit 9, and the other tables of the run go on; a load that fails or is killed
halfway leaves the old table whole; several tables load at once over several connections. In the
cluster, with the write-set limit at 16 MB, a table of 200,000 records with memos loads with the
bound set to fit, and does not in one transaction.

    test_direct_load.py --velmora PATH [unittest options]
"""
import itertools
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from galera_fixture import Cluster  # noqa: E402
from mariadb_fixture import Server, ident, run_tests  # noqa: E402
from real_value_tables import biblio, memos, numbers  # noqa: E402

RUN_TIMEOUT = 300
PROGRAMS = {}
SERVER = Server()
CLUSTER = Cluster()
_counter = itertools.count(1)

USER = b"loader"
PASSWORD = b"s3cret pass"
WRITE_SET_LIMIT_MB = 16
LARGE_RECORDS = 200000

# Options of the run and the character set of the database the rows go into.
FORMS = [
    ("plain", [], "latin1"),
    ("null_utf8", ["/null", "/utf8"], "utf8mb4"),
    ("noid_keepdel", ["/noid", "/keepdel"], "latin1"),
]


def setUpModule():
    SERVER.start()
    SERVER.query(b"CREATE USER " + USER + b"@localhost IDENTIFIED BY '" + PASSWORD + b"';"
                 b"GRANT ALL ON *.* TO " + USER + b"@localhost")
    CLUSTER.start()


def tearDownModule():
    CLUSTER.stop()
    SERVER.stop()


INDEX_FILES = os.path.join(HERE, "..", "engine", "index_files")


def orders(directory):
    """A Visual FoxPro table of a database container, with a structural index: long names, a
    candidate key and indexes (tests/engine/index_files)."""
    for name in ("orders.dbf", "orders.cdx", "sales.dbc", "sales.dct"):
        shutil.copy(os.path.join(INDEX_FILES, name), directory)
    return "orders.dbf"


def people(directory):
    """A dBase IV table with its production index."""
    for name in ("people.dbf", "people.mdx"):
        shutil.copy(os.path.join(INDEX_FILES, name), directory)
    return "people.dbf"


def large_table(directory):
    subprocess.check_call([sys.executable, os.path.join(HERE, "..", "..", "bench",
                                                        "make_table.py"),
                           directory, str(LARGE_RECORDS)])
    return "BENCH.DBF"


class Client:
    """A HOME whose ~/.my.cnf names a server, a user, a password and a database, as a user
    writes it: the program gets nothing of them on its command line."""

    def __init__(self, server, database, user=None, password=None):
        self.home = tempfile.mkdtemp(prefix="velmora-home-")
        lines = [b"[client]", b"socket=" + server.socket.encode()]
        if user:
            lines.append(b"user=" + user)
        if password:
            lines.append(b'password="' + password + b'"')
        if database:
            lines.append(b"database=" + database)
        path = os.path.join(self.home, ".my.cnf")
        with open(path, "wb") as fh:
            fh.write(b"\n".join(lines) + b"\n")
        os.chmod(path, 0o600)

    def env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("MYSQL", "MARIADB"))}
        env["HOME"] = self.home
        return env

    def run(self, directory, args, **popen):
        cmd = [PROGRAMS["win"]] + args
        if popen:
            return subprocess.Popen(cmd, cwd=directory, env=self.env(),
                                    stdin=subprocess.DEVNULL, **popen)
        done = subprocess.run(cmd, cwd=directory, env=self.env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=RUN_TIMEOUT)
        return done.returncode, done.stdout.decode("latin-1")

    def close(self):
        shutil.rmtree(self.home, ignore_errors=True)


def new_database(servers, charset="latin1"):
    name = b"dl_%d" % next(_counter)
    for server in servers:
        server.query(b"CREATE DATABASE " + ident(name) + b" CHARACTER SET " + charset.encode())
    return name


def rows(server, database, table, synced=False):
    """Every row as stored, in the order of the first column; the client's escapes keep each row
    on a line of its own."""
    sql = b"SET NAMES binary; SELECT * FROM " + ident(database) + b"." + ident(table.encode())
    if synced:
        sql = b"SET SESSION wsrep_sync_wait=1; " + sql
    done = subprocess.run(server.client_command() + ["--batch", "--skip-column-names"],
                          input=sql + b" ORDER BY 1", capture_output=True, timeout=RUN_TIMEOUT)
    if done.returncode != 0:
        raise AssertionError("query failed: %s" % done.stderr.decode("latin-1"))
    return [line.split(b"\t") for line in done.stdout.split(b"\n")[:-1]]


def tables(server, database):
    return sorted(r[0].decode() for r in server.query(b"SHOW TABLES FROM " + ident(database)))


def show_create(server, database, table):
    """The table's create statement, but for the next key number: a bulk load may take a few
    numbers more than it uses."""
    lines = server.query(b"SHOW CREATE TABLE " + ident(database) + b"." + ident(table.encode()))
    return re.sub(rb" AUTO_INCREMENT=\d+", b"", b"\n".join(b"\t".join(r) for r in lines))


def script_rows(server, directory, table_file, options, charset, create=False):
    """The rows that the /ext script gives, loaded by the client into a database of their own;
    with create, the table's name and its create statement too."""
    done = subprocess.run([PROGRAMS["win"], table_file, "/ext"] + options, cwd=directory,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT)
    assert done.returncode == 0, done.stdout
    stem = os.path.splitext(table_file)[0]
    database = new_database([server], charset)
    rc, err = server.load(os.path.join(directory, stem + ".Sql"), database.decode())
    assert rc == 0, err
    [table] = tables(server, database)
    loaded = rows(server, database, table, synced=False)
    return (table, loaded, show_create(server, database, table)) if create else loaded


class LocalInfileOff:
    """The server refuses load data local infile while the block runs."""

    def __init__(self, *servers):
        self.servers = servers

    def __enter__(self):
        for s in self.servers:
            s.query(b"SET GLOBAL local_infile=0")

    def __exit__(self, *exc):
        for s in self.servers:
            s.query(b"SET GLOBAL local_infile=1")


class IntoASingleServer(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="velmora-direct-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_every_row_as_the_script_gives_it(self):
        # load data local infile where the server takes it, else the inserts; /ext asks for them.
        ways = [("infile", [], None), ("inserts", [], LocalInfileOff(SERVER)),
                ("ext", ["/ext"], None)]
        for builder in (memos, numbers, biblio, orders, people):
            table_file = builder(self.dir)
            for form, options, charset in FORMS:
                # The same table, columns, indexes and rows as the script gives.
                table, expected, create = script_rows(SERVER, self.dir, table_file, options,
                                                      charset, create=True)
                self.assertGreater(len(expected), 0)
                for way, extra, switch in ways:
                    with self.subTest(table=table, form=form, way=way):
                        database = new_database([SERVER], charset)
                        client = Client(SERVER, database, USER, PASSWORD)
                        try:
                            if switch:
                                with switch:
                                    rc, out = client.run(self.dir, [table_file, "/direct"] +
                                                         options + extra)
                            else:
                                rc, out = client.run(self.dir, [table_file, "/direct"] +
                                                     options + extra)
                        finally:
                            client.close()
                        self.assertEqual(rc, 0, out)
                        self.assertEqual(way == "inserts",
                                         "as inserts: the server takes no local infile" in out)
                        self.assertEqual(tables(SERVER, database), [table])
                        self.assertEqual(rows(SERVER, database, table), expected)
                        self.assertEqual(show_create(SERVER, database, table), create)
                        # No file is written beside the table.
                        stem = os.path.splitext(table_file)[0]
                        self.assertFalse([n for n in os.listdir(self.dir)
                                          if n.startswith(stem + ".") and
                                          n != stem + ".Sql" and
                                          not n.lower().endswith((".dbf", ".dbt", ".cdx",
                                                                  ".mdx"))])

    def test_clear_messages_and_the_other_tables_go_on(self):
        a = numbers(self.dir)
        os.rename(os.path.join(self.dir, a), os.path.join(self.dir, "A.DBF"))
        b = memos(self.dir)
        os.rename(os.path.join(self.dir, b), os.path.join(self.dir, "B.DBF"))
        os.rename(os.path.join(self.dir, "MEMOS.DBT"), os.path.join(self.dir, "B.DBT"))
        database = new_database([SERVER])
        cases = [
            (Client(SERVER, database, USER, b"wrong"),
             "cannot connect to the server: ERROR 1045 (28000): Access denied for user "
             "'loader'@'localhost' (using password: YES)", 2),
            (Client(SERVER, b"no_such_db", USER, PASSWORD),
             "ERROR 1049 (42000): Unknown database 'no_such_db'", 2),
            (Client(SERVER, None, USER, PASSWORD), "no database: name one with /db<name>", 2),
        ]
        for client, message, failures in cases:
            for conn in ([], ["/conn2"]):
                with self.subTest(message=message, conn=conn):
                    rc, out = client.run(self.dir, ["*.DBF", "/direct"] + conn)
                    self.assertEqual(rc, 9, out)
                    self.assertEqual(out.count(message), failures, out)
                    self.assertIn("Error converting A: ", out)
            client.close()
        # One table the server refuses: B~new is a view of the user's. A loads, B stays.
        client = Client(SERVER, database, USER, PASSWORD)
        try:
            rc, out = client.run(self.dir, ["*.DBF", "/direct"])
            self.assertEqual(rc, 0, out)
            before = rows(SERVER, database, "B")
            SERVER.query(b"CREATE VIEW `B~new` AS SELECT 1 AS x", database.decode())
            SERVER.query(b"DROP TABLE A", database.decode())
            for conn in ([], ["/conn2"]):
                with self.subTest(conn=conn):
                    rc, out = client.run(self.dir, ["*.DBF", "/direct"] + conn)
                    self.assertEqual(rc, 9, out)
                    self.assertIn("Error converting B: the load failed: ERROR 1050 (42S01): "
                                  "Table 'B~new' already exists", out)
                    self.assertIn("A                  done!", out)
                    self.assertEqual(rows(SERVER, database, "B"), before)
                    self.assertEqual(tables(SERVER, database), ["A", "B", "B~new"])
        finally:
            client.close()


class LargeTable(unittest.TestCase):
    """The benchmark's table of 200,000 records with memos."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="velmora-direct-large-")
        cls.table_file = large_table(cls.dir)
        with open(os.path.join(cls.dir, cls.table_file), "rb") as fh:
            data = fh.read()
        count = int.from_bytes(data[4:8], "little")
        header = int.from_bytes(data[8:10], "little")
        length = int.from_bytes(data[10:12], "little")
        cls.records = sum(1 for n in range(count) if data[header + n * length] != 0x2A)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def content(self, server, database, synced=False):
        """The row count and a sum over the rows without their keys."""
        query = server.synced_query if synced else server.query
        t = ident(database) + b".BENCH"
        count = query(b"SELECT COUNT(*) FROM " + t)[0][0]
        values = query(b"SELECT SUM(CRC32(CONCAT_WS(0x1F, NAME, CITY, AMOUNT, QTY, BORN, ACTIVE,"
                       b" NOTES))) FROM " + t)[0][0]
        return int(count), values


class FailedLoadsOfASingleServer(LargeTable):
    def setUp(self):
        self.database = new_database([SERVER])
        self.client = Client(SERVER, self.database, USER, PASSWORD)
        rc, out = self.client.run(self.dir, [self.table_file, "/direct"])
        self.assertEqual(rc, 0, out)
        self.before = self.content(SERVER, self.database)

    def tearDown(self):
        self.client.close()

    def test_a_load_the_server_stops_leaves_the_old_table_and_no_new_one(self):
        # The one statement of the rows runs past the time the server gives a statement.
        SERVER.query(b"SET GLOBAL max_statement_time=0.2")
        try:
            rc, out = self.client.run(self.dir, [self.table_file, "/direct", "/txn0"])
        finally:
            SERVER.query(b"SET GLOBAL max_statement_time=0")
        self.assertEqual(rc, 9, out)
        self.assertIn("Error converting BENCH: the load failed: ERROR 1969 (70100): Query "
                      "execution was interrupted (max_statement_time exceeded)", out)
        self.assertEqual(self.content(SERVER, self.database), self.before)
        self.assertEqual(tables(SERVER, self.database), ["BENCH"])

    def test_a_load_killed_halfway_leaves_the_old_table(self):
        for conn in ([], ["/conn2"]):
            with self.subTest(conn=conn):
                new_table = ident(self.database) + b".`BENCH~new`"
                run = self.client.run(self.dir, [self.table_file, "/direct", "/txn2"] + conn,
                                      stdout=subprocess.DEVNULL)
                try:
                    deadline = time.monotonic() + RUN_TIMEOUT
                    while run.poll() is None and time.monotonic() < deadline:
                        if "BENCH~new" in tables(SERVER, self.database) and \
                                SERVER.query(b"SELECT COUNT(*) FROM " + new_table) != [[b"0"]]:
                            break
                        time.sleep(0.02)
                finally:
                    run.kill()
                    run.wait()
                self.assertEqual(run.returncode, -signal.SIGKILL, "ended before it was killed")
                if conn:
                    # The workers see their run gone, and drop what they made.
                    deadline = time.monotonic() + 60
                    while "BENCH~new" in tables(SERVER, self.database) and \
                            time.monotonic() < deadline:
                        time.sleep(0.1)
                    self.assertEqual(tables(SERVER, self.database), ["BENCH"])
                else:
                    self.assertIn("BENCH~new", tables(SERVER, self.database))
                self.assertEqual(self.content(SERVER, self.database), self.before)
                # The next load removes what the killed one left.
                rc, out = self.client.run(self.dir, [self.table_file, "/direct"])
                self.assertEqual(rc, 0, out)
                self.assertEqual(self.content(SERVER, self.database), self.before)
                self.assertEqual(tables(SERVER, self.database), ["BENCH"])


class SeveralConnections(unittest.TestCase):
    def test_tables_loaded_at_once_each_whole_and_each_reported_once(self):
        d = tempfile.mkdtemp(prefix="velmora-direct-conn-")
        try:
            builders = (memos, numbers, biblio)
            for n in range(8):
                sub = os.path.join(d, "b%d" % n)
                os.mkdir(sub)
                builders[n % 3](sub)
                for f in os.listdir(sub):
                    os.rename(os.path.join(sub, f),
                              os.path.join(d, "T%d%s" % (n, os.path.splitext(f)[1])))
                os.rmdir(sub)
            expected = {}
            for builder in builders:
                sub = tempfile.mkdtemp(dir=d)
                expected[builder] = script_rows(SERVER, sub, builder(sub), [], "latin1")
            database = new_database([SERVER])
            client = Client(SERVER, database, USER, PASSWORD)
            try:
                rc, out = client.run(d, ["*.dbf", "/direct", "/conn4"])
            finally:
                client.close()
            self.assertEqual(rc, 0, out)
            lines = [line for line in out.split("\r\n") if line]
            self.assertEqual(lines[1], "press <Esc> to abort")
            self.assertEqual(sorted(lines[2:]),
                             ["T%d%sdone!" % (n, " " * 17) for n in range(8)], out)
            self.assertEqual(tables(SERVER, database), ["T%d" % n for n in range(8)])
            for n in range(8):
                self.assertEqual(rows(SERVER, database, "T%d" % n), expected[builders[n % 3]])
        finally:
            shutil.rmtree(d, ignore_errors=True)


class IntoTheCluster(LargeTable):
    def test_every_row_on_every_node_as_in_a_single_server(self):
        node = CLUSTER.nodes[0]
        for builder in (memos, numbers, biblio):
            d = tempfile.mkdtemp(prefix="velmora-direct-cl-")
            try:
                table_file = builder(d)
                table = os.path.splitext(table_file)[0]
                for form, options, charset in FORMS:
                    expected = script_rows(SERVER, d, table_file, options, charset)
                    for way, switch in (("infile", None), ("inserts", LocalInfileOff(node))):
                        with self.subTest(table=table, form=form, way=way):
                            database = new_database([node], charset)
                            client = Client(node, database)
                            try:
                                if switch:
                                    with switch:
                                        rc, out = client.run(d, [table_file, "/direct"] +
                                                             options)
                                else:
                                    rc, out = client.run(d, [table_file, "/direct"] + options)
                            finally:
                                client.close()
                            self.assertEqual(rc, 0, out)
                            first = rows(node, database, table, synced=True)
                            # The cluster numbers the key column in steps of its size.
                            skip = 0 if "/noid" in options else 1
                            self.assertEqual([r[skip:] for r in first],
                                             [r[skip:] for r in expected])
                            for other in CLUSTER.nodes[1:]:
                                self.assertEqual(rows(other, database, table, synced=True),
                                                 first, "node %d" % other.number)
            finally:
                shutil.rmtree(d, ignore_errors=True)

    def test_above_the_write_set_limit_with_the_bound_set_to_fit(self):
        CLUSTER.set_global(b"wsrep_max_ws_size=%d" % (WRITE_SET_LIMIT_MB << 20))
        node = CLUSTER.nodes[0]
        try:
            for way, extra in (("infile", []), ("inserts", ["/ext"])):
                with self.subTest(way=way):
                    database = new_database([node])
                    client = Client(node, database)
                    try:
                        rc, out = client.run(self.dir, [self.table_file, "/direct",
                                                        "/txn%d" % WRITE_SET_LIMIT_MB] + extra)
                        self.assertEqual(rc, 0, out)
                        loaded = self.content(node, database, synced=True)
                        self.assertEqual(loaded[0], self.records)
                        for other in CLUSTER.nodes[1:]:
                            self.assertEqual(self.content(other, database, synced=True), loaded)
                        # In one transaction the table passes the limit: the old one stays.
                        rc, out = client.run(self.dir, [self.table_file, "/direct", "/txn0"] +
                                             extra)
                        self.assertEqual(rc, 9, out)
                        self.assertIn("Error converting BENCH: the load failed: ERROR 1105 "
                                      "(HY000): Maximum writeset size exceeded", out)
                        for n in CLUSTER.nodes:
                            self.assertEqual(self.content(n, database, synced=True), loaded)
                        self.assertEqual(tables(node, database), ["BENCH"])
                    finally:
                        client.close()
                    if way == "infile":
                        infile = loaded
                    else:
                        self.assertEqual(loaded, infile)
        finally:
            CLUSTER.set_global(b"wsrep_max_ws_size=DEFAULT")


if __name__ == "__main__":
    run_tests(PROGRAMS, os2=False)
