"""Reads and writes dBase table files (.DBF) and their memo files (.DBT) byte by byte.

The writer is for tables that python3-dbf cannot produce: dBase IV memo files (0x8B), raw
bytes such as NUL, 26 or CR LF inside character values, logical values Y/N/?, unknown field
types and field names that no dBase program would accept. The reader gives the stored bytes of
any such table back, so that expected values are always computed from the file itself.
"""
import os
import struct

BLOCK = 512


class Field:
    def __init__(self, name, ftype, length, dec=0):
        self.name = name if isinstance(name, bytes) else name.encode("latin-1")
        self.type = ftype
        self.length = length
        self.dec = dec

    def __repr__(self):
        return "Field(%r, %r, %d, %d)" % (self.name, self.type, self.length, self.dec)


class Record:
    """Values are bytes: the stored text of C/N/D/L/other fields, the memo text of M fields
    (None for a record without memo)."""

    def __init__(self, values, deleted=False):
        self.values = list(values)
        self.deleted = deleted


def _memo3(memo, text):
    block = len(memo) // BLOCK
    data = text + b"\x1a\x1a"
    memo += data + b"\0" * (-len(data) % BLOCK)
    return block


def _memo4(memo, text):
    block = len(memo) // BLOCK
    data = b"\xff\xff" + struct.pack("<hi", 8, len(text) + 8) + text
    memo += data + b"\0" * (-len(data) % BLOCK)
    return block


def _stored(field, value):
    if len(value) > field.length:
        raise ValueError("%r does not fit %r" % (value, field))
    if field.type in "NFM":
        return value.rjust(field.length)
    return value.ljust(field.length)


def write_table(path, version, fields, records):
    """Writes path (the .DBF) and, for versions 0x83 and 0x8B, the .DBT beside it."""
    memo = bytearray(BLOCK)
    add_memo = _memo4 if version == 0x8B else _memo3
    header_len = 32 + 32 * len(fields) + 1
    rec_len = 1 + sum(f.length for f in fields)
    out = bytearray(struct.pack("<B3BIHH20x", version, 99, 12, 31, len(records),
                                header_len, rec_len))
    for f in fields:
        out += struct.pack("<11sc4xBB14x", f.name, f.type.encode(), f.length, f.dec)
    out += b"\r"
    for rec in records:
        out += b"*" if rec.deleted else b" "
        for f, value in zip(fields, rec.values):
            if f.type == "M":
                value = b"" if value is None else b"%d" % add_memo(memo, value)
            out += _stored(f, value)
    out += b"\x1a"
    with open(path, "wb") as fh:
        fh.write(out)
    if version in (0x83, 0x8B):
        memo[0:4] = struct.pack("<I", len(memo) // BLOCK)
        if version == 0x8B:
            memo[20:22] = struct.pack("<H", BLOCK)
        with open(os.path.splitext(path)[0] + ".DBT", "wb") as fh:
            fh.write(memo)


def read_table(path):
    """Returns (version, fields, records) with every value as the bytes stored in the record;
    memo fields hold the memo text read from the .DBT (None when the record has no memo)."""
    with open(path, "rb") as fh:
        data = fh.read()
    version = data[0]
    header_len, rec_len = struct.unpack_from("<hh", data, 8)
    fields = []
    for i in range((header_len - 33) // 32):
        raw = data[32 + 32 * i: 64 + 32 * i]
        name = raw[:10].split(b"\0", 1)[0]
        fields.append(Field(name, chr(raw[11]), raw[16], raw[17]))
    memo = None
    if version in (0x83, 0x8B):
        base = os.path.splitext(path)[0]
        for ext in (".DBT", ".dbt"):
            if os.path.exists(base + ext):
                with open(base + ext, "rb") as fh:
                    memo = fh.read()
    records = []
    for n in range((len(data) - header_len) // rec_len):
        raw = data[header_len + n * rec_len: header_len + (n + 1) * rec_len]
        pos, values = 1, []
        for f in fields:
            value = raw[pos: pos + f.length]
            pos += f.length
            if f.type == "M":
                value = _memo_text(memo, version, value)
            values.append(value)
        records.append(Record(values, raw[0:1] == b"*"))
    return version, fields, records


def _memo_text(memo, version, field_value):
    # The block number is right-aligned: trailing blanks make it no number, as in the engine.
    text = field_value.lstrip(b" ")
    if memo is None or not text.isdigit() or int(text) == 0:
        return None
    start = int(text) * BLOCK
    if version == 0x8B:
        offset, length = struct.unpack_from("<hi", memo, start + 2)
        body = memo[start + offset: start + length]
    else:
        body = memo[start:]
    return body.split(b"\x1a", 1)[0]
