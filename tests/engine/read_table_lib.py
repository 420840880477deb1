"""Prints a table as python3-dbf or python3-dbfread reads it, for the write tests.

Usage: read_table_lib.py dbf|dbfread TABLE.DBF [MEMOFILE]

Prints, tab-separated, one line for the table and one per record that is not deleted:
    H records(as the header counts them)
    R value...
Character values lose their trailing blanks; numbers are printed with the field's decimals, "-"
for none; memo text loses one CR LF at its end and shows every other as "|". dbfread reads a
0x8B memo as long as its block header's count, 8 bytes more than the text: it is cut to the
text length that header gives (read from MEMOFILE at the block the record names). A value the
library cannot read is printed as "?".
"""

import struct
import sys


def decimals(path):
    """Field name -> (type, decimals), from the table's descriptors."""
    data = open(path, "rb").read()
    header_len = struct.unpack_from("<H", data, 8)[0]
    out = {}
    for at in range(32, header_len - 1, 32):
        if data[at] == 0x0D:
            break
        name = data[at:at + 11].split(b"\0")[0].decode("latin-1").upper()
        out[name] = (chr(data[at + 11]), data[at + 17])
    return data[0], out


def show(kind, dec, value, text_len=None):
    if kind in "NF":
        return "-" if value is None else "%.*f" % (dec, value)
    if kind == "M":
        text = value or ""
        if text_len is not None:
            text = text[:text_len]
        if text.endswith("\r\n"):
            text = text[:-2]
        return text.replace("\r\n", "|")
    return ("" if value is None else str(value)).rstrip()


def read_dbf(path, fields):
    import dbf
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    print("H\t%d" % len(table))
    names = [n.upper() for n in table.field_names]
    for rec in table:
        if dbf.is_deleted(rec):
            continue
        values = []
        for i, name in enumerate(names):
            kind, dec = fields[name]
            try:
                values.append(show(kind, dec, rec[i]))
            except Exception:
                values.append("?")
        print("R\t" + "\t".join(values))
    table.close()


def read_dbfread(path, fields, memo_path):
    import dbfread

    class Parser(dbfread.FieldParser):
        def parse(self, field, data):
            try:
                return dbfread.FieldParser.parse(self, field, data)
            except ValueError:
                return "?"

    table = dbfread.DBF(path, encoding="latin-1", parserclass=Parser)
    raw = dbfread.DBF(path, raw=True)
    memo = open(memo_path, "rb").read() if memo_path else None
    print("H\t%d" % table.header.numrecords)
    for rec, raw_rec in zip(table, raw):
        values = []
        for name, value in rec.items():
            kind, dec = fields[name.upper()]
            text_len = None
            if kind == "M" and memo is not None and raw_rec[name].strip():
                at = int(raw_rec[name]) * 512
                text_len = struct.unpack_from("<i", memo, at + 4)[0] - 8
            values.append("?" if value == "?" else show(kind, dec, value, text_len))
        print("R\t" + "\t".join(values))


def main(lib, path, memo_path=None):
    version, fields = decimals(path)
    if lib == "dbf":
        read_dbf(path, fields)
    else:
        read_dbfread(path, fields, memo_path if version == 0x8B else None)


if __name__ == "__main__":
    main(*sys.argv[1:])
