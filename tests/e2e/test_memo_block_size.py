#!/usr/bin/python3
"""dBase IV memo files whose header sets another block size than 512 (1024 and 2048 bytes, as
the block size setting makes them), through the server and back: each table is converted
(script and dump, both programs), loaded into a private database server, and every memo read
back is compared with the text written into the file. python3-dbfread reads such files in
blocks of 512 bytes, so the texts come from the writer here.

    test_memo_block_size.py --velmora PATH --velmora-os2 PATH [unittest options]
"""
import itertools
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import expected_values as ev  # noqa: E402
from mariadb_fixture import Server, ident, run_tests  # noqa: E402

RUN_TIMEOUT = 120
PROGRAMS = {}
SERVER = Server()
_counter = itertools.count(1)

# Texts of stored lengths below, at and above whole blocks (the stored length counts the 8 bytes
# of the block header), and one over several blocks.
TEXTS = [
    b"short\r\n",
    b"a" * 1016,
    b"b" * 1017,
    b"".join(b"line %d of a memo over several blocks\r\n" % i for i in range(120)),
    b"last",
]


def write_table(path, block_size):
    """A 0x8B table ID N(3), NOTE M(10) and its memo file in blocks of block_size bytes; the
    last memo's block is not padded."""
    memo = bytearray(block_size)
    numbers = []
    for text in TEXTS:
        numbers.append(len(memo) // block_size)
        data = b"\xff\xff" + struct.pack("<hi", 8, len(text) + 8) + text
        memo += data + b"\0" * (-len(data) % block_size)
    memo = memo.rstrip(b"\0")
    struct.pack_into("<I", memo, 0, -(-len(memo) // block_size))
    struct.pack_into("<H", memo, 20, block_size)
    header_len, rec_len = 32 + 2 * 32 + 1, 1 + 3 + 10
    out = bytearray(struct.pack("<B3BIHH20x", 0x8B, 124, 1, 31, len(TEXTS), header_len, rec_len))
    out += struct.pack("<11sc4xBB14x", b"NUM", b"N", 3, 0)
    out += struct.pack("<11sc4xBB14x", b"NOTE", b"M", 10, 0)
    out += b"\r"
    for n, block in enumerate(numbers, 1):
        out += b" " + (b"%d" % n).rjust(3) + (b"%d" % block).rjust(10)
    out += b"\x1a"
    with open(path + ".DBF", "wb") as fh:
        fh.write(out)
    with open(path + ".DBT", "wb") as fh:
        fh.write(memo)


setUpModule = SERVER.start
tearDownModule = SERVER.stop


class MemoBlockSize(unittest.TestCase):
    maxDiff = None

    def round_trip(self, block_size, profile, args):
        directory = tempfile.mkdtemp(prefix="blocks", dir=SERVER.root)
        write_table(os.path.join(directory, "BLOCKS"), block_size)
        done = subprocess.run([PROGRAMS[profile], "BLOCKS.DBF"] + args, cwd=directory,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn(b"done!", done.stdout)
        database = b"blocks_%d" % next(_counter)
        SERVER.query(b"CREATE DATABASE " + ident(database) + b" CHARACTER SET latin1")
        rc, err = SERVER.load(os.path.join(directory, "BLOCKS.Sql"), database.decode())
        self.assertEqual((rc, err), (0, ""))
        got = SERVER.query(b"SELECT NUM, HEX(NOTE) FROM " + ident(database) +
                           b".BLOCKS ORDER BY NUM")
        self.assertEqual([(int(i), bytes.fromhex(note.decode())) for i, note in got],
                         [(n, ev.memo_value(text)) for n, text in enumerate(TEXTS, 1)])

    def test_memo_files_of_other_block_sizes(self):
        for block_size in (1024, 2048):
            for profile, args in (("win", []), ("win", ["/dump"]), ("os2", []),
                                  ("os2", ["/dump"])):
                with self.subTest(block_size=block_size, profile=profile, args=args):
                    self.round_trip(block_size, profile, args)


def main():
    run_tests(PROGRAMS)


if __name__ == "__main__":
    main()
