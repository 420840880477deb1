"""Writes tables with memo fields through python3-dbf for the interop test.

Usage: write_interop_tables.py DIR

DIR/CUST3.DBF + CUST3.DBT: a table of version 0x83 as python3-dbf writes it.
DIR/CUST4.DBF + CUST4.DBT: the same records as a table of version 0x8B. python3-dbf cannot
write that format itself, so the records it wrote are taken over and the memo file is laid out
again in blocks with the 8-byte block header (0xFF 0xFF, text offset 8, stored length).
DIR/EXPECTED.TXT: what was written, one line per value, tab-separated:
    T name                          a table
    R deleted name qty born ok      a record (qty as written, born as YYYYMMDD, ok T or F)
    M text                          one line of the record's memo
"""

import datetime
import os
import shutil
import struct
import sys

import dbf

RECORDS = [
    ("alpha", 1.5, datetime.date(2024, 1, 31), True, "first memo\r\nsecond line", False),
    ("beta", -2.25, datetime.date(1999, 12, 31), False, "", False),
    ("gone", 7, datetime.date(2000, 2, 29), True, "deleted record's memo", True),
    ("gamma", 1234.5, None, None, "\r\n".join("line %02d " % i + "y" * 40 for i in range(12)),
     False),
]

SPECS = "NAME C(10); QTY N(8,2); BORN D; OK L; NOTE M"


def write_db3(path):
    table = dbf.Table(path, SPECS, dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for name, qty, born, ok, note, deleted in RECORDS:
        table.append((name, qty, born, ok, note))
        if deleted:
            dbf.delete(table[-1])
    table.close()


def layout(dbf_bytes):
    header_len, rec_len = struct.unpack_from("<HH", dbf_bytes, 8)
    fields, pos = {}, 1
    for at in range(32, header_len - 1, 32):
        if dbf_bytes[at] == 0x0D:
            break
        name = dbf_bytes[at:at + 11].split(b"\0")[0].decode()
        length = dbf_bytes[at + 16]
        fields[name] = (pos, length)
        pos += length
    return header_len, rec_len, fields


def convert_to_db4(src, dst):
    """Copies table SRC to DST with version 0x8B and a memo file of that format."""
    data = bytearray(open(src + ".dbf", "rb").read())
    header_len, rec_len, fields = layout(data)
    memo_pos, memo_len = fields["NOTE"]
    memo = bytearray(512)
    count = (len(data) - header_len) // rec_len
    for n, (_, _, _, _, note, _) in enumerate(RECORDS[:count]):
        block = 0
        if note:
            block = len(memo) // 512
            text = note.encode("latin-1")
            chunk = b"\xff\xff" + struct.pack("<hi", 8, len(text) + 8) + text
            memo += chunk + bytes(-len(chunk) % 512)
        at = header_len + n * rec_len + memo_pos
        data[at:at + memo_len] = (str(block) if block else "").rjust(memo_len).encode()
    struct.pack_into("<I", memo, 0, len(memo) // 512)
    struct.pack_into("<H", memo, 20, 512)
    data[0] = 0x8B
    open(dst + ".DBF", "wb").write(data)
    open(dst + ".DBT", "wb").write(memo)


def main():
    out = sys.argv[1]
    cust3 = os.path.join(out, "CUST3")
    write_db3(cust3)
    convert_to_db4(cust3, os.path.join(out, "CUST4"))
    shutil.move(cust3 + ".dbf", cust3 + ".DBF")
    shutil.move(cust3 + ".dbt", cust3 + ".DBT")
    with open(os.path.join(out, "EXPECTED.TXT"), "w", newline="\n") as exp:
        for table in ("CUST3", "CUST4"):
            exp.write("T\t%s\n" % table)
            for name, qty, born, ok, note, deleted in RECORDS:
                exp.write("R\t%d\t%s\t%r\t%s\t%s\n" % (
                    deleted, name, qty, born.strftime("%Y%m%d") if born else "",
                    "T" if ok else "F"))
                for line in note.split("\r\n") if note else []:
                    exp.write("M\t%s\n" % line)


if __name__ == "__main__":
    main()
