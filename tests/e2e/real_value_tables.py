"""Tables that hold memo texts and numbers as real writers store them, for the load tests and the
checks of the Windows build. Each builder writes its table into a directory and returns the
table's file name.
"""
import os
import shutil

import dbase_files as dbf_io
from dbase_files import Field, Record


def memos(directory):
    """Memo fields named as other writers name them, holding texts as other editors store them."""
    fields = [Field("ID", "N", 3), Field("Annote", "M", 10), Field("notes", "M", 10),
              Field(b"LONGNAME10 ", "M", 10), Field("M", "M", 10), Field("m", "M", 10)]
    big = b"".join(b"line %d of a long memo\r\n" % i for i in range(6000))
    texts = [
        (b"unix\nline\nbreaks\n", b"mac\rline\rbreaks", b"dos\r\nline\r\n\r\nbreaks\r\n"),
        (b"x" * 300, b"words " * 60 + b"end", b"luned\x8d e marted\x8d"),
        (b"soft\x8d\nreturn and hyphen-\x8d\nated", b"\x8d\nat the start", b"\x8d\x8d\n"),
        (big, b"", None),
        (b"quotes ' \" \\ and tab\tand M\x81ller", b"\r\n", b"last\r\n\r\n"),
    ]
    # The fields M and m (two names the server takes for one) each hold a text of their own.
    records = [Record([b"%d" % n] + list(t) + [b"upper M %d" % n, b"lower m %d" % n])
               for n, t in enumerate(texts, 1)]
    dbf_io.write_table(os.path.join(directory, "MEMOS.DBF"), 0x83, fields, records)
    assert len(big) > 120000
    return "MEMOS.DBF"


def numbers(directory):
    """Numbers as writers store them: left-aligned, NUL-padded, 20 digits and more, large values
    with fewer decimals than declared, an exponent, a leading +, more decimals than declared,
    more decimals than the length, and more than a Decimal column holds."""
    fields = [Field("LEFT", "N", 5), Field("NULPAD", "N", 6, 2), Field("BIG20", "N", 20),
              Field("N214", "N", 21, 4), Field("AREA", "N", 24, 15), Field("ODD", "N", 8, 2),
              Field("TINY", "N", 5, 7), Field("WIDE", "N", 40, 30)]
    rows = [
        [b"12   ", b"12\0\0\0\0", b"99999999999999999999", b"1234567890123456.6789",
         b"1293859294.0000000000000", b"1.2E3", b"0.123", b"1.5"],
        [b"-3   ", b"1.5\0\0\0", b"-9999999999999999999", b"-999999999999999.9999",
         b"999999999999999999999999", b"+3.5", b"1", b"1234567890.123456789012345678901"],
        [b"     ", b"\0" * 6, b"12345678901234567890", b"0.0001", b"0.123456789012345",
         b"1.235", b"-1.5", b"9" * 40],
        [b"    7", b"  -0.5", b"", b"", b"", b"-2.345", b"", b""],
        [b"00042", b"\0\0 7\0\0", b"1", b"12", b"-1", b"9.995", b".5", b"-0.000001"],
    ]
    dbf_io.write_table(os.path.join(directory, "NUMBERS.DBF"), 0x03, fields,
                       [Record(r) for r in rows])
    return "NUMBERS.DBF"


REAL_TABLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "real_tables")


def biblio(directory):
    """A real dBase III table with memos (real_tables/ORIGINS.md)."""
    for name in ("biblio.dbf", "biblio.dbt"):
        shutil.copy(os.path.join(REAL_TABLES, name), directory)
    return "biblio.dbf"


TABLES = [memos, numbers]
