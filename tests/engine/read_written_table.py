"""Reads a table written by the engine through python3-dbf, for the write interop test.

Usage: read_written_table.py TABLE.DBF

Prints, tab-separated, one line for the table and one per record:
    H records last_update(YYYY-MM-DD)
    R deleted(0/1) name qty(2 decimals) born(YYYY-MM-DD or -) ok(T/F/-) note
The memo text is printed with each CR LF turned into "|".
"""

import sys

import dbf


def main(path):
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    print("H\t%d\t%s" % (len(table), table.last_update.isoformat()))
    for rec in table:
        born = rec.born.isoformat() if rec.born else "-"
        ok = "-" if rec.ok is None else ("T" if rec.ok else "F")
        note = (rec.note or "").replace("\r\n", "|")
        print("R\t%d\t%s\t%.2f\t%s\t%s\t%s" % (1 if dbf.is_deleted(rec) else 0,
                                              rec.name.strip(), rec.qty, born, ok, note))
    table.close()


if __name__ == "__main__":
    main(sys.argv[1])
