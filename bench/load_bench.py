#!/usr/bin/env python3
"""Times what a user waits for end to end: converting the benchmark table and loading the
output into a MariaDB server, for the plain script, the /ext script and the /dump, and the direct
load, where velmora loads the table itself.

usage: load_bench.py VELMORA [--runs N] [--sizes 100000,1000000] [--work DIR]
                     [--modes script,ext,dump,ext-one,dump-one,direct,direct-ext]
                     [--parallel TABLES,CONNECTIONS] [--cluster]

The server is a private one (tests/e2e/mariadb_fixture.py: its own data directory, a Unix
socket, no network) with the server's default buffer pool; each load goes into a new database
through the client, as `mariadb DB < BENCH.Sql` run in the table's directory. /ext is timed
when the program's usage text names it. ext and dump are the outputs as velmora writes them by
default, committed in transactions of at most the default bound (a dump in several parts when
it is larger); ext-one and dump-one are the same in one transaction (/txn0), where the whole
table goes into the empty table in the server's bulk way. Each run converts and then loads; the
order of the modes turns by one each round. It prints the median convert, load and total wall
times per mode and the ratios to the dump (goal: the /ext script loads in at most 1.3 times the
dump's time). direct is `velmora /direct`, which converts and loads at once through load data
local infile fed from memory (direct-ext: through /ext's inserts); its whole time is set against
the time the client takes to load the dump alone (goal: at most that). --parallel 8,4 times the
direct load of 8 copies of the table one after another and over 4 connections (/conn4; goal: at
most 0.6 of the time one after another). --cluster loads into a private three-node Galera cluster
(tests/e2e/galera_fixture.py) instead, through its first node.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from galera_fixture import Cluster  # noqa: E402
from mariadb_fixture import Server, ident  # noqa: E402

LOAD_TIMEOUT = 3600
EXT_GOAL = 1.3
DIRECT_GOAL = 1.0
PARALLEL_GOAL = 0.6


class OptionFile:
    """A HOME whose ~/.my.cnf names the server and a database, for the direct load."""

    def __init__(self, server, work):
        self.home = os.path.join(work, "home")
        os.makedirs(self.home, exist_ok=True)
        self.server = server

    def env(self, database):
        with open(os.path.join(self.home, ".my.cnf"), "w") as fh:
            fh.write("[client]\nsocket=%s\nuser=root\ndatabase=%s\n" % (self.server.socket,
                                                                          database))
        env = {k: v for k, v in os.environ.items() if not k.startswith(("MYSQL", "MARIADB"))}
        env["HOME"] = self.home
        return env


def timed(argv, cwd, stdin=subprocess.DEVNULL, env=None):
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=LOAD_TIMEOUT, env=env)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("command failed (%d): %s\n%s%s" % (done.returncode, " ".join(argv),
                                                    done.stdout.decode("latin-1")[-2000:],
                                                    done.stderr.decode("latin-1")[-2000:]))
    return wall


def usage_names(velmora, option):
    done = subprocess.run([velmora, "/?"], stdin=subprocess.DEVNULL, capture_output=True)
    return option in done.stdout.lower()


def visible_records(table):
    """Records not marked as deleted, read from the table file."""
    with open(table, "rb") as fh:
        data = fh.read()
    count = int.from_bytes(data[4:8], "little")
    header = int.from_bytes(data[8:10], "little")
    length = int.from_bytes(data[10:12], "little")
    return sum(1 for n in range(count) if data[header + n * length] != 0x2A)


def table_dir(work, records):
    d = os.path.join(work, str(records))
    os.makedirs(d, exist_ok=True)
    if not os.path.exists(os.path.join(d, "BENCH.DBF")):
        subprocess.check_call([sys.executable, os.path.join(HERE, "make_table.py"), d,
                               str(records)])
    return d


def new_database(server, database):
    server.query(b"DROP DATABASE IF EXISTS " + ident(database.encode()))
    server.query(b"CREATE DATABASE " + ident(database.encode()) + b" CHARACTER SET latin1")


def check_rows(server, database, table, rows, what):
    loaded = server.query(b"SELECT COUNT(*) FROM " + ident(database.encode()) + b"." +
                          ident(table.encode()))[0][0]
    if int(loaded) != rows:
        sys.exit("%s: %s rows loaded, %d expected" % (what, loaded.decode(), rows))


def bench_size(server, velmora, records, runs, work, modes, options):
    d = table_dir(work, records)
    rows = visible_records(os.path.join(d, "BENCH.DBF"))
    dirs = {}
    for mode in modes:
        dirs[mode] = os.path.join(d, "load-" + mode)
        os.makedirs(dirs[mode], exist_ok=True)
        for name in ("BENCH.DBF", "BENCH.DBT"):
            dst = os.path.join(dirs[mode], name)
            if not os.path.exists(dst):
                os.link(os.path.join(d, name), dst)
    args = {"script": [], "ext": ["/ext"], "dump": ["/dump"], "ext-one": ["/ext", "/txn0"],
            "dump-one": ["/dump", "/txn0"], "direct": ["/direct"],
            "direct-ext": ["/direct", "/ext"]}
    times = {m: {"convert": [], "load": []} for m in modes}
    sizes = {}
    for round_no in range(runs):
        for k in range(len(modes)):
            mode = modes[(round_no + k) % len(modes)]
            database = "bench_%s" % mode.replace("-", "_")
            new_database(server, database)
            if mode.startswith("direct"):
                # Converted and loaded at once: the whole time is the load's.
                times[mode]["convert"].append(0.0)
                times[mode]["load"].append(timed([velmora, "BENCH.DBF"] + args[mode],
                                                 dirs[mode], env=options.env(database)))
                sizes[mode] = 0
                check_rows(server, database, "BENCH", rows, mode)
                server.query(b"DROP DATABASE " + ident(database.encode()))
                continue
            times[mode]["convert"].append(timed([velmora, "BENCH.DBF"] + args[mode],
                                                dirs[mode]))
            script = os.path.join(dirs[mode], "BENCH.Sql")
            with open(script, "rb") as fh:
                parts = re.findall(rb"load data local infile '([^']*)'", fh.read())
            sizes[mode] = sum(os.path.getsize(os.path.join(dirs[mode], n.decode()))
                              for n in [b"BENCH.Sql"] + parts)
            with open(script, "rb") as fh:
                times[mode]["load"].append(timed(server.client_command(database), dirs[mode],
                                                 stdin=fh))
            check_rows(server, database, "BENCH", rows, mode)
            server.query(b"DROP DATABASE " + ident(database.encode()))
    print("records %d (%d visible), %d run(s) each" % (records, rows, runs))
    med = {}
    for mode in modes:
        c = statistics.median(times[mode]["convert"])
        load = statistics.median(times[mode]["load"])
        total = statistics.median(a + b for a, b in zip(times[mode]["convert"],
                                                        times[mode]["load"]))
        med[mode] = (c, load, total)
        print("  %-6s output %6.1f MB  convert %7.3f s  load %8.3f s  total %8.3f s"
              "  (load min %.3f, max %.3f)" % (mode, sizes[mode] / 1e6, c, load, total,
                                               min(times[mode]["load"]),
                                               max(times[mode]["load"])))
    for base in ("dump", "dump-one"):
        if base not in med:
            continue
        for mode in ("ext", "ext-one", "dump-one", "script"):
            if mode in med and mode != base:
                print("  ratio %s/%s: load %.2f, total %.2f%s" % (
                    mode, base, med[mode][1] / med[base][1], med[mode][2] / med[base][2],
                    "  (goal: load at most %.1f)" % EXT_GOAL
                    if (mode, base) == ("ext", "dump") else ""))
        for mode in ("direct", "direct-ext"):
            if mode in med:
                # The direct load converts too; the client's time is its load of the dump alone.
                print("  ratio %s total / %s load: %.2f%s" % (
                    mode, base, med[mode][2] / med[base][1],
                    "  (goal: at most %.1f)" % DIRECT_GOAL if mode == "direct" else ""))


def bench_parallel(server, velmora, records, runs, work, tables, connections, options):
    """The direct load of several copies of the table, one after another and at once."""
    d = os.path.join(table_dir(work, records), "parallel-%d" % tables)
    os.makedirs(d, exist_ok=True)
    for n in range(1, tables + 1):
        for ext in ("DBF", "DBT"):
            dst = os.path.join(d, "T%d.%s" % (n, ext))
            if not os.path.exists(dst):
                os.link(os.path.join(d, "..", "BENCH." + ext), dst)
    rows = visible_records(os.path.join(d, "T1.DBF"))
    ways = {"one after another": [], "at once": ["/conn%d" % connections]}
    times = {w: [] for w in ways}
    for round_no in range(runs):
        order = list(ways) if round_no % 2 == 0 else list(reversed(list(ways)))
        for way in order:
            database = "bench_parallel"
            new_database(server, database)
            times[way].append(timed([velmora, "T*.DBF", "/direct"] + ways[way], d,
                                    env=options.env(database)))
            for n in range(1, tables + 1):
                check_rows(server, database, "T%d" % n, rows, way)
            server.query(b"DROP DATABASE " + ident(database.encode()))
    print("records %d, %d tables, direct load, %d run(s) each" % (records, tables, runs))
    for way in ways:
        print("  %-17s %8.3f s  (min %.3f, max %.3f)" % (way, statistics.median(times[way]),
                                                        min(times[way]), max(times[way])))
    print("  ratio over %d connections / one after another: %.2f  (goal: at most %.1f)" % (
        connections, statistics.median(times["at once"]) /
        statistics.median(times["one after another"]), PARALLEL_GOAL))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("velmora")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--modes", default="script,ext,dump",
                    help="comma-separated subset of script, ext, dump, ext-one, dump-one, "
                         "direct, direct-ext")
    ap.add_argument("--parallel", default="",
                    help="TABLES,CONNECTIONS: the direct load of that many copies at once")
    ap.add_argument("--cluster", action="store_true",
                    help="load into a three-node Galera cluster")
    ap.add_argument("--work", default=os.path.join(HERE, "..", "build", "bench"))
    args = ap.parse_args()
    velmora = os.path.abspath(args.velmora)
    modes = [m for m in args.modes.split(",") if m]
    for mode, option in (("ext", b"/ext"), ("ext-one", b"/txn"), ("dump-one", b"/txn"),
                         ("direct", b"/direct"), ("direct-ext", b"/direct")):
        if mode in modes and not usage_names(velmora, option):
            print("(this velmora has no %s: %s is not timed)" % (option.decode(), mode))
            modes.remove(mode)
    work = os.path.abspath(args.work)
    if args.cluster:
        cluster = Cluster()
        cluster.start(["innodb-buffer-pool-size=128M"])
        server, stop, where = cluster.nodes[0], cluster.stop, "a three-node Galera cluster of"
    else:
        server = Server()
        # The buffer pool a server has by default; the test's smaller one would slow large loads.
        server.start(["--innodb-buffer-pool-size=128M"])
        stop, where = server.stop, ""
    try:
        version = server.query(b"SELECT VERSION()")[0][0].decode()
        print("end to end: convert, then load with the client into %s MariaDB %s"
              % (where, version))
        options = OptionFile(server, work)
        for size in args.sizes.split(","):
            if modes:
                bench_size(server, velmora, int(size), args.runs, work, modes, options)
            if args.parallel:
                tables, connections = (int(n) for n in args.parallel.split(","))
                bench_parallel(server, velmora, int(size), args.runs, work, tables,
                               connections, options)
    finally:
        stop()


if __name__ == "__main__":
    main()
