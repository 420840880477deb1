#!/usr/bin/python3
"""Writes the hand-made index fixtures of tests/engine/index_files/ (see ORIGINS.md there).

    tests/engine/make_index_files.py [DIR]      (default: the index_files directory beside it)

Only the headers the readers look at are laid out as the formats have them; the key pages hold
no keys. The tables are small and their rows fixed, so the files are the same on every run.
"""
import os
import struct
import sys

PAGE = 512


def pad(data, size, fill=b"\0"):
    assert len(data) <= size, (len(data), size)
    return data + fill * (size - len(data))


# ---- tables ---------------------------------------------------------------------------------

def table(version, fields, rows, flags=0, backlink=None, memo_blocks=None):
    """A table file. Fields: (name, type, length, decimals); rows: lists of stored bytes."""
    descriptors = b""
    offset = 1
    for name, ftype, length, decimals in fields:
        d = pad(name.encode(), 11) + ftype.encode() + struct.pack("<I", offset)
        d += bytes([length, decimals]) + b"\0" * 14
        descriptors += d
        offset += length
    header_length = 32 + len(descriptors) + 1 + (263 if backlink is not None else 0)
    head = struct.pack("<B3BIHH", version, 124, 1, 1, len(rows), header_length, offset)
    head = pad(head, 28) + bytes([flags]) + bytes([0x03]) + b"\0\0"
    body = head + descriptors + b"\r"
    if backlink is not None:
        body += pad(backlink.encode(), 263)
    for row in rows:
        record = b" " + b"".join(row)
        assert len(record) == offset, (len(record), offset)
        body += record
    return body + b"\x1a"


def fpt(blobs, block_size=64):
    """A FoxPro memo file holding Blobs; returns (bytes, block numbers)."""
    out = bytearray(pad(b"", PAGE))
    numbers = []
    for blob in blobs:
        numbers.append(len(out) // block_size)
        chunk = struct.pack(">II", 1, len(blob)) + blob
        chunk = pad(chunk, -(-len(chunk) // block_size) * block_size)
        out += chunk
    out[0:4] = struct.pack(">I", len(out) // block_size)
    out[6:8] = struct.pack(">H", block_size)
    return bytes(out), numbers


# ---- .cdx and .idx ---------------------------------------------------------------------------

UNIQUE, CANDIDATE, FILTER, COMPACT, COMPOUND = 0x01, 0x04, 0x08, 0x20, 0x40


def cdx_header(root, key_length, options, key, filter_expr="", descending=False):
    """A 1024-byte compact tag header with its expression pool."""
    key_pool = key.encode() + b"\0"
    filter_pool = filter_expr.encode() + b"\0"
    if filter_expr:
        options |= FILTER
    head = struct.pack("<IiIHBB", root, -1, 0, key_length, options | COMPACT, 1)
    head = pad(head, 502) + struct.pack("<HHHHH", 1 if descending else 0, len(key_pool),
                                        len(filter_pool), 0, len(key_pool))
    return head + pad(key_pool + filter_pool, PAGE)


def empty_leaf():
    return pad(struct.pack("<HHii", 3, 0, -1, -1), PAGE)


def directory_leaf(names, offsets, key_length=10):
    """A root leaf of the tag directory, names sorted, keys with their trailing blanks cut."""
    rec_bits, dup_bits, trail_bits = 24, 4, 4
    entries = b""
    keys = b""
    previous = b""
    for name, offset in zip(names, offsets):
        key = pad(name.encode(), key_length, b" ")
        dup = 0
        while dup < min(len(previous), 15) and previous[dup] == key[dup]:
            dup += 1
        trail = len(key) - len(key.rstrip(b" "))
        dup = min(dup, len(key) - trail)
        value = offset | dup << rec_bits | trail << (rec_bits + dup_bits)
        entries += struct.pack("<I", value)
        keys = key[dup:len(key) - trail] + keys
        previous = key
    free = PAGE - 24 - len(entries) - len(keys)
    head = struct.pack("<HHiiHIBBBBBB", 3, len(names), -1, -1, free, (1 << rec_bits) - 1,
                       (1 << dup_bits) - 1, (1 << trail_bits) - 1, rec_bits, dup_bits,
                       trail_bits, 4)
    return head + entries + b"\0" * free + keys


def cdx(tags):
    """A compound index. Tags: (name, key, filter, options, descending)."""
    tags = sorted(tags)
    header_at = 3 * PAGE  # file header (1024 bytes), then the directory leaf
    offsets = [header_at + i * 3 * PAGE for i in range(len(tags))]
    out = cdx_header(2 * PAGE, 10, COMPOUND | 0x80, "") + directory_leaf(
        [t[0] for t in tags], offsets)
    for (name, key, filter_expr, options, descending), at in zip(tags, offsets):
        assert len(out) == at
        out += cdx_header(at + 2 * PAGE, 10, COMPOUND | options, key, filter_expr, descending)
        out += empty_leaf()
    return out


def idx_plain(key, filter_expr="", options=0):
    if filter_expr:
        options |= FILTER
    head = struct.pack("<IiIHBB", PAGE, -1, 2 * PAGE, 10, options, 0)
    return pad(head + pad(key.encode(), 220) + pad(filter_expr.encode(), 220), PAGE) + pad(
        b"", PAGE)


# ---- .mdx ----------------------------------------------------------------------------------

def mdx(table_name, tags):
    """A production index. Tags: (name, key type, key, filter, descending, unique)."""
    first_header_page = 4
    head = bytearray(pad(bytes([2, 124, 1, 1]) + pad(table_name.encode(), 16), 544))
    head[20:24] = struct.pack("<HH", 2, 1024)
    head[24] = 1
    head[25] = 48
    head[26] = 32
    head[28:30] = struct.pack("<H", len(tags))
    entries = b""
    headers = b""
    for i, (name, key_type, key, filter_expr, descending, unique) in enumerate(tags):
        page = first_header_page + 2 * i
        entries += pad(struct.pack("<I", page) + pad(name.encode(), 11) + bytes([0x10, 0, 0, 0, 2])
                       + key_type.encode(), 32)
        key_format = 0x10 | (0x08 if descending else 0) | (0x40 if unique else 0)
        th = bytearray(pad(struct.pack("<II", page + 1, 2) + bytes([key_format]) +
                           key_type.encode(), 1024))
        th[12:14] = struct.pack("<H", 10)
        th[23] = 0x40 if unique else 0
        th[24:24 + len(key)] = key.encode()
        if filter_expr:
            th[246] = 1
            th[762:762 + len(filter_expr)] = filter_expr.encode()
        headers += bytes(th)
    out = bytes(head) + entries
    return pad(out, first_header_page * PAGE) + headers


# ---- .ntx ----------------------------------------------------------------------------------

def ntx(key, filter_expr="", descending=False, unique=False, name=""):
    head = bytearray(pad(b"", 1024))
    head[0:22] = struct.pack("<HHIIHHHHH", 0x06 | (0x01 if filter_expr else 0), 1, 1024, 0, 18,
                             10, 0, 40, 20)
    head[22:22 + len(key)] = key.encode()
    head[278] = 1 if unique else 0
    head[280] = 1 if descending else 0
    head[282:282 + len(filter_expr)] = filter_expr.encode()
    head[538:538 + len(name)] = name.encode()
    return bytes(head) + pad(b"", 1024)


# ---- a Visual FoxPro database with one table -------------------------------------------------

def properties(*items):
    out = b""
    for pid, text in items:
        value = text.encode() + b"\0"
        out += struct.pack("<IHB", 7 + len(value), 1, pid) + value
    return out


def dbc(objects):
    """Objects: (id, parent, type, name, property bytes)."""
    memo, blocks = fpt([o[4] for o in objects])
    fields = [("OBJECTID", "I", 4, 0), ("PARENTID", "I", 4, 0), ("OBJECTTYPE", "C", 10, 0),
              ("OBJECTNAME", "C", 128, 0), ("PROPERTY", "M", 4, 0), ("CODE", "M", 4, 0),
              ("RIAINFO", "C", 6, 0), ("USER", "M", 4, 0)]
    rows = []
    for (oid, parent, otype, name, _), block in zip(objects, blocks):
        rows.append([struct.pack("<i", oid), struct.pack("<i", parent), pad(otype.encode(), 10, b" "),
                     pad(name.encode(), 128, b" "), struct.pack("<I", block), b"\0" * 4,
                     b" " * 6, b"\0" * 4])
    return table(0x30, fields, rows, flags=0x07, backlink=""), memo


ORDER_FIELDS = [("CUST_ID", "C", 6, 0), ("CUSTOMER_N", "C", 30, 0), ("ORDER_DATE", "D", 8, 0),
                ("AMOUNT", "N", 10, 2), ("REGION", "C", 4, 0)]
ORDER_LONG_NAMES = ["cust_id", "customer_name", "order_date", "amount", "sales_region"]


def order_rows():
    rows = []
    for i in range(1, 41):
        # Unique but for the last, which differs from the first in letter case alone.
        region = "r001" if i == 40 else f"R{i:03d}"
        rows.append([f"C{i:05d}".encode(), pad(f"Customer {i:02d}".encode(), 30, b" "),
                     f"2023{1 + i % 12:02d}{1 + i % 28:02d}".encode(),
                     f"{i * 37.5:10.2f}".encode(), pad(region.encode(), 4, b" ")])
    return rows


ORDER_TAGS = [
    # name, key, filter, options, descending
    ("CUST_ID", "cust_id", "", CANDIDATE, False),
    ("REGION", "UPPER(region)", "", CANDIDATE, False),
    ("NAME", "UPPER(customer_n)", "", 0, False),
    ("ODATE", "DTOS(order_date)", "", 0, True),
    ("BIG", "cust_id", "amount > 100", 0, False),
    ("MIXED", "cust_id+STR(amount,10,2)", "", UNIQUE, False),
    ("TRIMMED", "ALLTRIM(customer_n)", "", 0, False),
]


def write_all(directory):
    os.makedirs(directory, exist_ok=True)

    def put(name, data):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)

    # Visual FoxPro: a table of a database, with its structural .cdx.
    put("orders.dbf", table(0x30, ORDER_FIELDS, order_rows(), flags=0x05, backlink="sales.dbc"))
    put("orders.cdx", cdx(ORDER_TAGS))
    container, container_memo = dbc([
        (1, 1, "Database", "Database", b""),
        (2, 1, "Table", "customer_orders",
         properties((1, "orders.dbf"), (20, "CUST_ID"))),
    ] + [(3 + i, 2, "Field", name, b"") for i, name in enumerate(ORDER_LONG_NAMES)] + [
        (10, 1, "Table", "other_table", properties((1, "other.dbf"))),
        (11, 10, "Field", "not_ours", b""),
    ])
    put("sales.dbc", container)
    put("sales.dct", container_memo)

    # dBase IV: a table with its production .mdx.
    people = [("NAME", "C", 20, 0), ("CITY", "C", 12, 0), ("BORN", "D", 8, 0)]
    rows = [[pad(f"Person {i:02d}".encode(), 20, b" "),
             pad(["Bonn", "Koeln", "Ulm"][i % 3].encode(), 12, b" "),
             f"19{50 + i}0101".encode()] for i in range(30)]
    put("people.dbf", table(0x03, people, rows, flags=0x01))
    put("people.mdx", mdx("PEOPLE", [
        ("NAME", "C", "NAME", "", False, False),
        ("CITYNAME", "C", "UPPER(CITY)+NAME", "", True, False),
        ("BORN", "D", "BORN", "", False, True),
        ("BONN", "C", "NAME", "CITY = 'Bonn'", False, False),
    ]))

    # Single-key files of the kinds no package ships.
    put("desc.ntx", ntx("LEFT(NAME,8)", "CITY <> 'Ulm'", descending=True, unique=True,
                        name="DESCNAME"))
    put("compact.idx", cdx_header(1024, 20, UNIQUE, "UPPER(name)", "", True) + empty_leaf())
    put("plain.idx", idx_plain("city", "!DELETED()"))


if __name__ == "__main__":
    write_all(sys.argv[1] if len(sys.argv) > 1 else
              os.path.join(os.path.dirname(os.path.abspath(__file__)), "index_files"))
