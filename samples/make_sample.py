#!/usr/bin/env python3
"""Writes the bundled sample table CUST.DBF with its memo file CUST.DBT (format 0x83).

The bytes are fixed, so running it again gives the same files. Text above 127 is in code
page 850, as an old DOS program would have stored it.
"""
import os
import struct
import sys

FIELDS = [  # name, type, length, decimals
    ("NAME", "C", 20, 0),
    ("CITY", "C", 15, 0),
    ("BALANCE", "N", 10, 2),
    ("VISITS", "N", 5, 0),
    ("SINCE", "D", 8, 0),
    ("ACTIVE", "L", 1, 0),
    ("NOTES", "M", 10, 0),
]

RECORDS = [  # values, deleted, memo text or None
    (["Smith", "Springfield", "1234.50", "12", "19990131", "T"], False,
     "Pays on time.\r\nPrefers letters to calls."),
    (["O'Brien", "Dublin", "-7.25", "3", "20040229", "F"], False, None),
    (["M\x81ller", "M\x81nchen", "0", "0", "", "Y"], False,
     "Stra\xe1e 5 \x96 \"Hinterhaus\"\r\nC:\\DATA\\M\x81LLER"),
    (["Gone Ltd", "Nowhere", "99.99", "1", "20011111", "N"], True, "Closed in 2002."),
    (["Tabs\tand spaces  ", "   Leading", "100", "100", "20261222", "T"], False, None),
]


def memo_block(memo, text):
    """Appends one memo (text, then 0x1A 0x1A, padded to 512) and returns its first block."""
    block = len(memo) // 512
    data = text.encode("latin-1") + b"\x1a\x1a"
    data += b"\0" * (-len(data) % 512)
    memo.extend(data)
    memo[0:4] = struct.pack("<I", len(memo) // 512)
    return block


def main(directory):
    memo = bytearray(512)
    header_len = 32 + 32 * len(FIELDS) + 1
    rec_len = 1 + sum(f[2] for f in FIELDS)
    out = bytearray(struct.pack("<B3BIHH20x", 0x83, 126, 12, 22, len(RECORDS), header_len, rec_len))
    for name, ftype, length, dec in FIELDS:
        out += struct.pack("<11sc4xBB14x", name.encode(), ftype.encode(), length, dec)
    out += b"\r"
    for values, deleted, text in RECORDS:
        rec = b"*" if deleted else b" "
        block = str(memo_block(memo, text)) if text else ""
        for (name, ftype, length, dec), value in zip(FIELDS, values + [block]):
            raw = value.encode("latin-1")[:length]
            rec += raw.rjust(length) if ftype in "NM" else raw.ljust(length)
        out += rec
    out += b"\x1a"
    with open(os.path.join(directory, "CUST.DBF"), "wb") as f:
        f.write(out)
    with open(os.path.join(directory, "CUST.DBT"), "wb") as f:
        f.write(memo)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
