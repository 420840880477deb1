#!/usr/bin/env python3
"""Writes a deterministic benchmark table BENCH.DBF with its memo file BENCH.DBT (format 0x83).

usage: make_table.py DIRECTORY RECORDS

Fields: character, numeric with and without decimals, date, logical and memo. About a third of
the records carry a memo of a few hundred bytes. Values hold quotes, backslashes and bytes above
127; about one record in fifty is marked deleted.
"""
import os
import struct
import sys

FIELDS = [  # name, type, length, decimals
    ("NAME", "C", 30, 0),
    ("CITY", "C", 20, 0),
    ("AMOUNT", "N", 12, 2),
    ("QTY", "N", 8, 0),
    ("BORN", "D", 8, 0),
    ("ACTIVE", "L", 1, 0),
    ("NOTES", "M", 10, 0),
]

WORDS = [b"Smith", b"O'Brien", b"M\x81ller", b"Ca\\ss", b"\"Quoted\"", b"Stra\xe1e", b"Jones",
         b"Ng", b"Garc\xa1a", b"Dupont", b"Andersen", b"K\x94nig", b"Tab\tbed", b"Lee"]
CITIES = [b"Springfield", b"Dublin", b"M\x81nchen", b"Paris", b"C:\\Temp", b"Oslo", b"Z\x81rich",
          b"Rome", b"Lima", b"Austin"]
MEMO_LINE = (b"Customer since the old days; pays on time, prefers letters. "
             b"Notes: \"VIP\" \\ O'Hara \x81\x84\x94 ")


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & (2**64 - 1)
        return (self.state >> 33) % n


def main(directory, count):
    rnd = Lcg(20261222)
    header_len = 32 + 32 * len(FIELDS) + 1
    rec_len = 1 + sum(f[2] for f in FIELDS)
    dbf = open(os.path.join(directory, "BENCH.DBF"), "wb")
    dbt = open(os.path.join(directory, "BENCH.DBT"), "wb")
    dbf.write(struct.pack("<B3BIHH20x", 0x83, 126, 12, 22, count, header_len, rec_len))
    for name, ftype, length, dec in FIELDS:
        dbf.write(struct.pack("<11sc4xBB14x", name.encode(), ftype.encode(), length, dec))
    dbf.write(b"\r")
    next_block = 1
    memo_chunks = []
    out = []
    for i in range(count):
        name = (WORDS[rnd.next(len(WORDS))] + b" " + WORDS[rnd.next(len(WORDS))])[:30]
        city = CITIES[rnd.next(len(CITIES))]
        amount = b"%.2f" % ((rnd.next(20000000) - 10000000) / 100.0)
        qty = b"%d" % rnd.next(99999999)
        born = b"%04d%02d%02d" % (1900 + rnd.next(126), 1 + rnd.next(12), 1 + rnd.next(28))
        if rnd.next(20) == 0:
            born = b"        "
        active = b"TFYN?"[rnd.next(5):][:1]
        memo = b""
        if rnd.next(3) == 0:
            lines = 1 + rnd.next(5)
            text = b"\r\n".join(MEMO_LINE for _ in range(lines)) + b"\x1a\x1a"
            text += b"\0" * (-len(text) % 512)
            memo = b"%d" % next_block
            next_block += len(text) // 512
            memo_chunks.append(text)
        rec = (b"*" if rnd.next(50) == 0 else b" ") + name.ljust(30) + city.ljust(20) + \
            amount.rjust(12) + qty.rjust(8) + born + active + memo.rjust(10)
        out.append(rec)
        if len(out) == 10000:
            dbf.write(b"".join(out))
            out = []
    dbf.write(b"".join(out) + b"\x1a")
    dbt.write(struct.pack("<I", next_block) + b"\0" * 508)
    for chunk in memo_chunks:
        dbt.write(chunk)
    dbf.close()
    dbt.close()


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
