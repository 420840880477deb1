"""What a converted table must look like once the server has loaded it.

Everything is computed from the stored bytes of the source table (dbase_files.read_table):
the columns (name, server data type, nullability) and, per visible record, the text the server
gives back for each column, as bytes in latin1.
"""
from decimal import Context, Decimal, InvalidOperation, ROUND_HALF_UP
import math
import re

SOFT_RETURN = 0x8D
EXACT = Context(prec=6000, rounding=ROUND_HALF_UP)
_NUMBER = re.compile(rb"[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?\Z")


def oem_to_ansi(text):
    """Code page 850 to 1252, byte for byte."""
    return text.decode("cp850").encode("cp1252")


def unchanged(text):
    return text


def trim(text):
    """Removes leading and trailing bytes of code 32 and below."""
    start, end = 0, len(text)
    while start < end and text[start] <= 32:
        start += 1
    while end > start and text[end - 1] <= 32:
        end -= 1
    return text[start:end]


def memo_value(text):
    """The memo text as the converter writes it: CR LF, CR and LF each one line break, a soft
    return (0x8D LF) one blank unless the line so far is empty or ends in a blank or hyphen, a
    lone 0x8D an ordinary byte, no wrapping, and no line break at the very end."""
    out, line_empty, held, i = bytearray(), True, False, 0
    while i < len(text):
        c = text[i]
        following = text[i + 1] if i + 1 < len(text) else None
        i += 1
        if c in (10, 13):
            if held:
                out.append(10)
            held, line_empty = True, True
            if c == 13 and following == 10:
                i += 1
            continue
        if c == SOFT_RETURN and following == 10:
            i += 1
            if line_empty or out[-1] in b" -":
                continue
            c = 32
        if held:
            out.append(10)
        held, line_empty = False, False
        out.append(c)
    return bytes(out)


def number_value(stored):
    """The stored text of a numeric field as the converter reads it: blanks and NUL bytes around
    the number are padding; anything malformed is 0."""
    text = stored.strip(b" \0")
    match = _NUMBER.match(text)
    if not match or (match.group(3) and abs(int(match.group(3)[1:])) > 4998):
        return Decimal(0)
    try:
        return Decimal(text.decode("ascii"))
    except InvalidOperation:
        return Decimal(0)


class DoubleValue:
    """The value of a Double column: the server writes it in a form of its own (1e20,
    0.0000001), so it equals the text that reads back as the same double."""

    def __init__(self, number):
        self.number = number

    def __eq__(self, other):
        return isinstance(other, bytes) and float(other) == self.number

    def __repr__(self):
        return "DoubleValue(%r)" % self.number


def float_value(stored):
    """The stored text of an F field as a double: the number it writes, with all its digits;
    anything malformed, and a number beyond a double, is 0."""
    text = stored.strip(b" \0")
    if not _NUMBER.match(text):
        return 0.0
    number = float(text)
    return number if math.isfinite(number) else 0.0


def number_text(field, stored):
    """The number as the server gives it back: the field's decimals, rounded half away from
    zero on the decimal digits, no sign on a zero."""
    number = number_value(stored).quantize(Decimal(1).scaleb(-field.dec), context=EXACT)
    return format(abs(number) if number == 0 else number, "f").encode("ascii")


def key_column(table, fields):
    key = table + b"ID"
    if any(f.name.upper() == key.upper() for f in fields):
        key += b"_"
    return key


def column_name(field, convert=unchanged):
    """Field names are converted as the table's text is."""
    return b"AS_" if field.name == b"AS" else convert(field.name)


def data_type(field):
    """Server data type of the column, or None where the converter is free to choose."""
    if field.type == "F":
        return "double"
    if field.type == "N":
        if field.dec == 0 and field.length < 19:
            return "bigint" if field.length >= 10 else "int"
        if field.length + field.dec <= 65 and field.dec <= 30:
            return "decimal"
        return "double"
    return {"C": "char", "M": "longtext", "L": "enum", "D": "date"}.get(field.type)


def columns(table, fields, add_id=True, not_null=True, convert=unchanged):
    """[(name bytes, data type or None, nullable 'YES'/'NO')] in table order."""
    nullable = "NO" if not_null else "YES"
    cols = [(key_column(table, fields), "int", "NO")] if add_id else []
    return cols + [(column_name(f, convert), data_type(f), nullable) for f in fields]


def value(field, stored, convert, memo_found=True):
    """The latin1 text the server returns for one field of one record."""
    if field.type == "M":
        if stored is None or not memo_found:
            return b""
        return b"\n".join(convert(line) for line in memo_value(stored).split(b"\n"))
    if field.type == "F":
        return DoubleValue(float_value(stored))
    if field.type == "N":
        return number_text(field, stored)
    if field.type == "D":
        date = trim(stored)
        if not date:
            return b"0000-00-00"
        return date[0:4] + b"-" + date[4:6] + b"-" + date[6:]
    if field.type == "L":
        flag = trim(stored)
        if flag in (b"T", b"t", b"Y", b"y"):
            return b"T"
        if flag in (b"F", b"f", b"N", b"n"):
            return b"F"
        return b""
    return convert(trim(stored))


def rows(fields, records, convert, add_id=True, keep_deleted=False):
    out = []
    for rec in records:
        if rec.deleted and not keep_deleted:
            continue
        row = [str(len(out) + 1).encode()] if add_id else []
        row += [value(f, v, convert) for f, v in zip(fields, rec.values)]
        out.append(row)
    return out
