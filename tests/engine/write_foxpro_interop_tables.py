"""Writes FoxPro and Visual FoxPro tables through python3-dbf for the FoxPro interop test, and
what the libraries read from them.

Usage: write_foxpro_interop_tables.py DIR

The tables are those of the load test (tests/e2e/test_foxpro_load.py): VFPALL (every type
python3-dbf writes, all fields nullable, a row of NULLs), VFPFEW (two nullable fields of ten)
and FOX2 (FoxPro 2 with memos). DIR/EXPECTED.TXT holds, tab-separated:
    T name              a table
    R                   a record
    V kind text         one value of the record, in field order: kind null (NULL, from
                        python3-dbf), num (a number), day (a date-time: Julian day, blank,
                        milliseconds), text (bytes, hex: text as dbfread reads it, in the
                        table's code page), bytes (hex: binary values as python3-dbf reads them)
"""

import datetime
import decimal
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import test_foxpro_load as tables  # noqa: E402

BUILDERS = [tables.python_dbf_vfp, tables.python_dbf_vfp_few_nullable, tables.python_dbf_fp]


def value_line(value, ftype, encoding):
    if value is tables.NULL:
        return "null\t"
    if isinstance(value, (bytes, bytearray)):
        return "bytes\t" + bytes(value).hex()
    if ftype in "IYBNF":
        return "num\t" + str(0 if value is None else value)
    if ftype in "T@":
        if value is None:
            return "day\t0 0"
        midnight = datetime.datetime(value.year, value.month, value.day)
        ms = round((value - midnight).total_seconds() * 1000)
        return "day\t%d %d" % (value.toordinal() + 1721425, ms)
    if ftype == "D":
        return "text\t" + (value.strftime("%Y%m%d").encode().hex() if value else "")
    if ftype == "L":
        return "text\t" + {True: b"T", False: b"F", None: b""}[value].hex()
    return "text\t" + ("" if value is None else value).encode(encoding).hex()


def main():
    directory = sys.argv[1]
    lines = []
    for build in BUILDERS:
        file_name = build(directory)
        names, types, rows, encoding = tables.library_rows(os.path.join(directory, file_name))
        lines.append("T\t" + os.path.splitext(file_name)[0])
        for row in rows:
            lines.append("R")
            for name, value in zip(names, row):
                lines.append("V\t" + value_line(value, types[name], encoding))
    with open(os.path.join(directory, "EXPECTED.TXT"), "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
