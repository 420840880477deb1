#!/usr/bin/python3
"""Damaged tables: a few thousand tables made from the real tables, the sample and hand-made
tables of every format the engine reads (dBase III and IV with .dbt, FoxPro 2 and Visual FoxPro
with .fpt, nullable fields), each changed at random in its header, field descriptors, records or
memo file, then converted in several option sets with both programs. Every output of a run that
exits 0 is loaded with a plain client into a latin1 or a utf8mb4 database, and must load without
an error, with every row the table holds, and without a value cut by the server.

The changes follow a fixed seed: the same tables are made on every run, and a failure names the
number of the table, its source and its changes. VELMORA_MUTANTS sets how many tables are made,
VELMORA_MUTANTS_SEED another seed; VELMORA_MUTANTS_KEEP names a directory that receives the first
table of each kind of failure.

    test_mutated_tables.py --velmora PATH --velmora-os2 PATH [unittest options]
"""
import collections
import concurrent.futures
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import dbase_files as dbf_io  # noqa: E402
import test_foxpro_load as fox  # noqa: E402
import test_mariadb_load as base  # noqa: E402
from dbase_files import Field, Record  # noqa: E402
from mariadb_fixture import Server, run_tests  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
DEFAULT_SEED, DEFAULT_MUTANTS = 20261222, 3000
SEED = int(os.environ.get("VELMORA_MUTANTS_SEED", DEFAULT_SEED))
MUTANTS = int(os.environ.get("VELMORA_MUTANTS", DEFAULT_MUTANTS))
RUN_TIMEOUT = 60
LOAD_TIMEOUT = 120

PROGRAMS = {}
# A server for speed: this test loads thousands of small tables and needs no durability.
SERVER = Server()
SERVER_OPTIONS = ["--innodb-flush-log-at-trx-commit=0", "--innodb-doublewrite=0",
                  "--innodb-buffer-pool-size=64M"]

# (program, options): the option sets every table is converted in.
OPTION_SETS = [("win", []), ("win", ["/dump"]), ("win", ["/ext"]), ("win", ["/null", "/utf8"]),
               ("os2", [])]

# Warnings that the converter's values give by design: a blank date or date-time, and a logical
# value that is neither true nor false, load as the column's zero value.
EXPECTED_WARNINGS = {("1265", "date"), ("1265", "datetime"), ("1265", "enum")}

MEMO_EXTENSIONS = (".dbt", ".fpt")

# Kinds of failure that the converter still has, with their cause: reported, but only another
# kind fails the test. A kind that the fixed seed no longer finds is named in the report.
KNOWN_FAULTS = {}


# ---- the source tables ---------------------------------------------------------------------

def _read_files(directory, file_name):
    """The table file, its memo file and its .cpg, as {extension: bytes}."""
    stem = os.path.splitext(file_name)[0]
    files = {}
    for name in os.listdir(directory):
        name_stem, ext = os.path.splitext(name)
        if name_stem.lower() == stem.lower() and ext.lower() in (".dbf", ".cpg") + MEMO_EXTENSIONS:
            with open(os.path.join(directory, name), "rb") as fh:
                files[ext.lower()] = fh.read()
    return files


def source_tables(scratch):
    """[(label, files)] of every table the changes start from."""
    tables = []
    real = os.path.join(HERE, "real_tables")
    for name in sorted(os.listdir(real)):
        if name.endswith(".dbf"):
            tables.append((name, _read_files(real, name)))
    tables.append(("CUST.DBF", _read_files(os.path.join(SOURCE_DIR, "samples"), "CUST.DBF")))
    builders = [base.customers, base.specials, base.memo_table(0x83, "MEMO3"),
                base.memo_table(0x8B, "MEMO4"), base.odd_names, fox.python_dbf_fp,
                fox.python_dbf_vfp, fox.python_dbf_vfp_few_nullable, wide_fox2,
                lambda d: fox.hand_made_vfp(d)[0], lambda d: fox.odd_block_fox2(d)[0]]
    for build in builders:
        directory = tempfile.mkdtemp(dir=scratch)
        file_name = build(directory)
        tables.append((file_name, _read_files(directory, file_name)))
    return tables


def large_memo(scratch):
    """A memo above the server's largest statement (16 MB): its script fails, its dump loads
    whole. Converted as it is, not changed (a copy a change would cost seconds)."""
    directory = tempfile.mkdtemp(dir=scratch)
    fields = [Field("NUM", "N", 3), Field("NOTE", "M", 10)]
    records = [Record([b"1", b"long memo " * 1700000]), Record([b"2", b"short"])]
    dbf_io.write_table(os.path.join(directory, "LARGE.DBF"), 0x83, fields, records)
    return ("LARGE.DBF", _read_files(directory, "LARGE.DBF"))


def wide_fox2(directory):
    """FoxPro 2 with character fields of every width up to 254 and a memo per record."""
    memo, blocks = fox.fpt_file(64, [(1, b"memo %d " % i * (i + 1)) for i in range(3)])
    fields = [(b"C%d" % n, "C", n, 0) for n in (1, 10, 21, 63, 64, 100, 254)]
    fields.append((b"NOTE", "M", 10, 0))
    width = sum(f[2] for f in fields[:-1])
    records = [bytes((65 + i + j) % 26 + 65 for j in range(width)) + b"%10d" % blocks[i]
               for i in range(3)]
    with open(os.path.join(directory, "WIDEFOX.DBF"), "wb") as fh:
        fh.write(fox.fox_table(0xF5, fields, records))
    with open(os.path.join(directory, "WIDEFOX.FPT"), "wb") as fh:
        fh.write(memo)
    return "WIDEFOX.DBF"


# ---- the changes ---------------------------------------------------------------------------

VERSIONS = (0x03, 0x83, 0x8B, 0xF5, 0x30, 0x31, 0x32)
TYPES = b"CNFDLMIBOYT@+VQGPW0\x00"
TEXTS = [b"'", b"\\", b"\"", b"`", b"\x00", b"\x1a", b"\r\n", b"\n", b"\t", b"\r", b"\xff",
         b"\x81\x84\xe1", b"\xe9", b"');drop table t;#", b"1E99", b"-1.5E-7", b"+12", b"9" * 20,
         b"?", b"*", b"\x8d\n", b"\xc3\xa9", b"\xf0\x9f\x98\x80"]
NAMES = [b"", b"\t", b"A\tB", b"A\rB", b"X\n", b"\x01\x02", b"SELECT", b"AS", b"a`b", b"a'b",
         b"\xe9T\xe9", b"_NullFlags", b"ID", b"TID", b" ", b"A B", b"\xff\xfe"]


class Table:
    """The bytes of a table being changed, and what its header says."""

    def __init__(self, files):
        self.dbf = bytearray(files[".dbf"])
        memo_ext = next((e for e in MEMO_EXTENSIONS if e in files), None)
        self.memo_ext = memo_ext
        self.memo = bytearray(files[memo_ext]) if memo_ext else None
        self.cpg = files.get(".cpg")

    def header_len(self):
        return struct.unpack_from("<H", self.dbf, 8)[0] if len(self.dbf) >= 12 else 0

    def record_len(self):
        return struct.unpack_from("<H", self.dbf, 10)[0] if len(self.dbf) >= 12 else 0

    def descriptors(self):
        """Offsets of the field descriptors up to the terminator."""
        found = []
        pos = 32
        while pos + 32 <= min(len(self.dbf), max(self.header_len(), 33)) and self.dbf[pos] != 0x0D:
            found.append(pos)
            pos += 32
        return found

    def records(self):
        """Offsets of the records the file length holds."""
        start, size = self.header_len(), self.record_len()
        if size < 1 or start < 32:
            return []
        return list(range(start, len(self.dbf) - size + 1, size))


def change_byte(t, rng):
    if t.dbf:
        t.dbf[rng.randrange(len(t.dbf))] = rng.randrange(256)
    return "byte"


def change_header(t, rng):
    what = rng.choice(["version", "header length", "record length", "count", "language", "flags"])
    if len(t.dbf) < 32:
        return "header"
    if what == "version":
        t.dbf[0] = rng.choice(VERSIONS)
    elif what == "header length":
        step = rng.choice([-33, -32, -1, 1, 31, 32, 263, rng.randrange(-512, 512)])
        value = t.header_len() + step
        struct.pack_into("<H", t.dbf, 8, value % 65536)
    elif what == "record length":
        value = t.record_len() + rng.choice([-1, 1, -8, 8, rng.randrange(-300, 300)])
        struct.pack_into("<H", t.dbf, 10, value % 65536)
    elif what == "count":
        struct.pack_into("<I", t.dbf, 4, rng.choice([0, 1, 0xFFFFFFFF, rng.randrange(1 << 32)]))
    elif what == "language":
        t.dbf[29] = rng.randrange(256)
    else:
        t.dbf[28] = rng.choice([0, 1, 2, 3, 4, 6, 7, rng.randrange(256)])
    return what


def change_field(t, rng):
    fields = t.descriptors()
    if not fields:
        return change_byte(t, rng)
    at = rng.choice(fields)
    what = rng.choice(["type", "length", "length and record", "decimals", "flags", "name"])
    if what == "type":
        t.dbf[at + 11] = rng.choice(list(TYPES) + [rng.randrange(256)])
    elif what == "length":
        t.dbf[at + 16] = rng.choice([0, 1, 254, 255, rng.randrange(256)])
    elif what == "length and record":
        # The record length follows, so that the other fields stay where they were in the header.
        new = rng.choice([0, 1, 254, 255, rng.randrange(256)])
        struct.pack_into("<H", t.dbf, 10, (t.record_len() + new - t.dbf[at + 16]) % 65536)
        t.dbf[at + 16] = new
    elif what == "decimals":
        t.dbf[at + 17] = rng.choice([0, 1, 15, 30, 31, 38, 64, 255, rng.randrange(256)])
    elif what == "flags":
        t.dbf[at + 18] ^= rng.choice([0x02, 0x04, 0x06, 0x0C, rng.randrange(256)])
    else:
        name = rng.choice(NAMES + [bytes(rng.randrange(256) for _ in range(rng.randrange(11)))])
        t.dbf[at:at + 11] = (name + bytes(11))[:11]
    return "field " + what


def change_value(t, rng):
    records = t.records()
    if not records:
        return change_byte(t, rng)
    at = rng.choice(records) + rng.randrange(t.record_len())
    text = rng.choice(TEXTS + [bytes(rng.randrange(256) for _ in range(rng.randrange(1, 12)))])
    end = min(at + len(text), len(t.dbf))
    t.dbf[at:end] = text[:end - at]
    return "value"


def change_deleted(t, rng):
    records = t.records()
    if not records:
        return change_byte(t, rng)
    for at in rng.sample(records, min(len(records), rng.randrange(1, 4))):
        t.dbf[at] = rng.choice([0x2A, 0x20, 0x00, 0x1A, rng.randrange(256)])
    return "deletion marks"


def change_length(t, rng):
    if rng.random() < 0.6 and len(t.dbf) > 32:
        del t.dbf[rng.randrange(32, len(t.dbf)):]
        return "file cut"
    t.dbf += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 300)))
    return "file grown"


def change_memo(t, rng):
    if t.memo is None:
        return change_value(t, rng)
    what = rng.choice(["byte", "cut", "empty", "block size", "memo length", "next block"])
    if what == "byte" and t.memo:
        t.memo[rng.randrange(len(t.memo))] = rng.randrange(256)
    elif what == "cut" and t.memo:
        del t.memo[rng.randrange(len(t.memo)):]
    elif what == "empty":
        del t.memo[:]
    elif what == "block size" and len(t.memo) >= 22:
        at = 6 if t.memo_ext == ".fpt" else 20
        size = rng.choice([0, 1, 32, 33, 64, 512, 1024, 0xFFFF])
        struct.pack_into(">H" if t.memo_ext == ".fpt" else "<H", t.memo, at, size)
    elif what == "memo length" and len(t.memo) > 520:
        # The length word of a memo at a block start (FoxPro: big-endian, behind the type).
        at = rng.randrange(len(t.memo) - 8)
        struct.pack_into(">I" if t.memo_ext == ".fpt" else "<I", t.memo, at + 4,
                         rng.choice([0, 1, 0x7FFFFFFF, 0xFFFFFFFF, len(t.memo)]))
    elif len(t.memo) >= 4:
        struct.pack_into(">I" if t.memo_ext == ".fpt" else "<I", t.memo, 0,
                         rng.choice([0, 1, 0xFFFFFFFF, rng.randrange(1 << 20)]))
    return "memo " + what


def widen(t, rng):
    """Adds character fields until rows are wide: a row-size test of the create statement."""
    fields = t.descriptors()
    if not fields or not t.records():
        return change_field(t, rng)
    count = rng.choice([8, 20, 33, 64, 100, 128, 200])
    width = rng.choice([10, 21, 63, 64, 100, 254])
    end = fields[-1] + 32
    added = b"".join((b"W%d" % i + bytes(11))[:11] + b"C" + bytes(4) + bytes([width]) +
                     bytes(15) for i in range(count))
    old_rec, old_head = t.record_len(), t.header_len()
    records = [bytes(t.dbf[at:at + old_rec]) for at in t.records()]
    fill = bytes(65 + i % 26 for i in range(count * width))
    head = t.dbf[:end] + added + t.dbf[end:old_head]
    struct.pack_into("<HH", head, 8, (old_head + 32 * count) % 65536,
                     (old_rec + count * width) % 65536)
    t.dbf = bytearray(head + b"".join(r + fill for r in records) + b"\x1a")
    return "widened by %d x C(%d)" % (count, width)


CHANGES = [(change_byte, 3), (change_header, 3), (change_field, 6), (change_value, 4),
           (change_deleted, 1), (change_length, 1), (change_memo, 3), (widen, 1)]


def make_mutant(index, sources, fixed):
    """The index-th table: (source label, changes, Table), the same on every run. The first ones
    are the fixed tables as they are, the others changed source tables."""
    if index < len(fixed):
        return fixed[index][0], ["none"], Table(fixed[index][1])
    rng = random.Random(SEED * 1000003 + index)
    label, files = sources[rng.randrange(len(sources))]
    table = Table(files)
    funcs, weights = zip(*CHANGES)
    changes = [rng.choices(funcs, weights)[0](table, rng) for _ in range(rng.choice([1, 1, 2, 3]))]
    return label, changes, table


def write_table(table, directory):
    with open(os.path.join(directory, "T.DBF"), "wb") as fh:
        fh.write(table.dbf)
    if table.memo is not None:
        with open(os.path.join(directory, "T" + table.memo_ext.upper()), "wb") as fh:
            fh.write(table.memo)
    if table.cpg is not None:
        with open(os.path.join(directory, "T.cpg"), "wb") as fh:
            fh.write(table.cpg)


def rows_held(data, keep_deleted=False):
    """The number of records the engine converts: as many as the file length holds behind the
    header up to the end mark, less those marked deleted."""
    if len(data) < 12:
        return 0
    header_len, record_len = struct.unpack_from("<HH", data, 8)
    if record_len < 1 or len(data) < header_len:
        return 0
    count = (len(data) - header_len) // record_len
    if record_len == 1 and count > 0 and data[-1] == 0x1A:
        count -= 1  # a last byte 0x1A is the end-of-file mark
    # Past the header's record count, a record that begins with the end mark ends the table.
    stored = struct.unpack_from("<I", data, 4)[0]
    for n in range(stored, count):
        if data[header_len + n * record_len] == 0x1A:
            count = n
            break
    starts = range(header_len, header_len + count * record_len, record_len)
    return sum(1 for at in starts if keep_deleted or data[at] != 0x2A)


# ---- converting and loading ----------------------------------------------------------------

TAIL = (b"\nselect 'velmora-rows', count(*) from T;\n"
        b"select 'velmora-column', column_name, data_type from information_schema.columns "
        b"where table_schema = database() and table_name = 'T';\n"
        b"drop table T;\n")
# The column is named 'NAME' or `db`.`table`.`NAME`.
WARNING = re.compile(rb"^Warning \(Code (\d+)\): (.*?)"
                     rb"(?: for column (?:'(.*)'|`.*`\.`(.*)`) at row \d+)?$")


def name_skeleton(name):
    """A column name as both the warnings and the column list can give it: its ASCII letters,
    digits and underscores (the server writes other characters of a warning's column name as
    \\XXXX, and the client escapes control bytes of a listed name)."""
    name = re.sub(rb"\\[0-9A-F]{4}", b"", name)
    return bytes(c for c in name if c < 128 and (chr(c).isalnum() or c == 0x5F)).lower()


def load(script, database):
    """Feeds the script with a plain client; returns (exit code, stderr, rows, column types by
    name_skeleton, warnings as (code, message, column))."""
    with open(script, "rb") as fh:
        text = fh.read()
    cmd = [SERVER.client, "--no-defaults", "--socket=" + SERVER.socket, "-u", "root",
           "--local-infile=1", "--show-warnings", "--batch", "--raw", "--skip-column-names",
           database]
    done = subprocess.run(cmd, input=text + TAIL, capture_output=True,
                          cwd=os.path.dirname(script), timeout=LOAD_TIMEOUT)
    rows, types, warnings = None, {}, []
    for line in done.stdout.split(b"\n"):
        cells = line.split(b"\t")
        if cells[0] == b"velmora-rows":
            rows = int(cells[1])
        elif cells[0] == b"velmora-column" and len(cells) == 3:
            types.setdefault(name_skeleton(cells[1]), set()).add(cells[2].decode("latin-1"))
        else:
            match = WARNING.match(line)
            if match:
                code, message, quoted, dotted = match.groups()
                warnings.append((code, message, quoted if dotted is None else dotted))
    return done.returncode, done.stderr.decode("latin-1"), rows, types, warnings


def refused_kind(stderr):
    """'load refused: ERROR 1118 (8126)': the error number, and for a row too large the limit the
    message names."""
    match = re.search(r"ERROR (\d+) \(\w+\)(?: at line \d+)?: (.*)", stderr)
    if not match:
        return "load refused: client ended without an error number"
    code, message = match.groups()
    if code in ("1153", "2006"):  # a statement above the packet size; the server may just hang up
        return "load refused: ERROR 1153 or 2006 (packet)"
    limit = re.search(r"\b(8126|65535)\b", message) if code == "1118" else None
    return "load refused: ERROR %s%s" % (code, " (%s)" % limit.group(1) if limit else "")


def cut_kind(code, column_type, charset):
    if code == "1366":  # a character that the column's character set lacks
        return "value cut: warning 1366 in a %s database" % charset
    if code == "1264":  # a number beyond the column's range
        return "value cut: warning 1264"
    where = " in a %s column" % column_type if column_type else ""
    return "value cut: warning %s%s" % (code, where)


def error_line(stderr):
    lines = [line for line in stderr.splitlines() if line.startswith("ERROR")]
    return (lines[0] if lines else stderr.strip())[:300]


class Worker:
    """A directory and two databases (latin1, utf8mb4) for one thread."""

    def __init__(self, number):
        self.directory = tempfile.mkdtemp(prefix="w%d-" % number, dir=SERVER.root)
        self.charsets = ["latin1", "utf8mb4"]
        self.databases = ["mut%d_%s" % (number, charset) for charset in self.charsets]
        SERVER.query(b"CREATE DATABASE %s CHARACTER SET latin1; CREATE DATABASE %s "
                     b"CHARACTER SET utf8mb4" % tuple(d.encode() for d in self.databases))


class MutatedTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        SERVER.start(SERVER_OPTIONS)
        cls.scratch = tempfile.mkdtemp(prefix="sources", dir=SERVER.root)
        cls.sources = source_tables(cls.scratch)
        cls.fixed = cls.sources + [large_memo(cls.scratch)]
        cls.failures = collections.OrderedDict()
        cls.lock = threading.Lock()
        cls.local = threading.local()
        cls.workers = []

    @classmethod
    def tearDownClass(cls):
        SERVER.stop()

    def worker(self):
        if not hasattr(self.local, "worker"):
            with self.lock:
                self.local.worker = Worker(len(self.workers))
                self.workers.append(self.local.worker)
        return self.local.worker

    def fail_case(self, kind, index, label, changes, profile, args, detail, table):
        with self.lock:
            cases = self.failures.setdefault(kind, [])
            cases.append("table %d (%s; %s) %s %s: %s" % (
                index, label, ", ".join(changes), profile, " ".join(args) or "-", detail))
            keep = os.environ.get("VELMORA_MUTANTS_KEEP")
            if keep and len(cases) == 1:
                target = os.path.join(keep, "%02d" % len(self.failures))
                os.makedirs(target, exist_ok=True)
                write_table(table, target)
                with open(os.path.join(target, "CASE.txt"), "w") as fh:
                    fh.write(kind + "\n" + cases[0] + "\n")

    def check_mutant(self, index):
        worker = self.worker()
        label, changes, table = make_mutant(index, self.sources, self.fixed)
        directory = os.path.join(worker.directory, "t%d" % index)
        os.mkdir(directory)
        write_table(table, directory)
        expected = rows_held(table.dbf)
        database, charset = worker.databases[index % 2], worker.charsets[index % 2]
        report = lambda kind, detail: self.fail_case(  # noqa: E731
            kind, index, label, changes, profile, args, detail, table)
        for profile, args in OPTION_SETS:
            try:
                done = subprocess.run([PROGRAMS[profile], "T.DBF"] + args, cwd=directory,
                                      stdin=subprocess.DEVNULL, capture_output=True,
                                      timeout=RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                report("converter did not end", "")
                continue
            if done.returncode < 0:
                report("converter killed by signal %d" % -done.returncode, "")
                continue
            if done.returncode != 0:
                continue
            rc, err, rows, types, warnings = load(os.path.join(directory, "T.Sql"), database)
            if rc != 0 or err:
                report(refused_kind(err), error_line(err))
                continue
            if rows != expected:
                report("rows loaded %s the table's" % ("fewer than" if (rows or 0) < expected
                                                       else "more than"),
                       "%s of %d" % (rows, expected))
            for code, message, column in warnings:
                found = types.get(name_skeleton(column), set()) if column else set()
                column_type = next(iter(found)) if len(found) == 1 else None
                if (code.decode(), column_type) not in EXPECTED_WARNINGS:
                    report(cut_kind(code.decode(), column_type, charset),
                           message.decode("latin-1")[:200])
                    break
        shutil.rmtree(directory)

    def test_every_converted_table_loads_whole(self):
        cores = len(os.sched_getaffinity(0))
        with concurrent.futures.ThreadPoolExecutor(max_workers=2 * cores) as pool:
            list(pool.map(self.check_mutant, range(MUTANTS)))
        lines = []
        for kind, cases in self.failures.items():
            lines.append("%s%s: %d runs, e.g.\n    %s" % (
                kind, " (known: %s)" % KNOWN_FAULTS[kind] if kind in KNOWN_FAULTS else "",
                len(cases), "\n    ".join(cases[:3])))
        gone = [kind for kind in KNOWN_FAULTS if kind not in self.failures]
        if gone and (MUTANTS, SEED) == (DEFAULT_MUTANTS, DEFAULT_SEED):
            lines.append("known faults no longer found, to be taken off KNOWN_FAULTS once "
                         "mended: " + "; ".join(gone))
        print("\n".join(lines), file=sys.stderr)
        new = [kind for kind in self.failures if kind not in KNOWN_FAULTS]
        self.assertEqual(new, [], "outputs of exit 0 that do not load whole")


if __name__ == "__main__":
    run_tests(PROGRAMS)
