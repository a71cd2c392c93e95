#!/usr/bin/env python3
# A reading of generated bank files and DATEV batches that is not ours: the
# csv module (strict, ';') reads each file, and the rules of a bookable line
# are written here from their description alone. Writes the files into the
# folder given and prints, for each, what may be booked from which lines:
#   FILE <name> <csv|datev>
#   BOOK <first line> <last line> <fields>...   a line read whole and valid,
#                                               booked exactly so
#   STRAY <first line> <last line> <fields>...  a known line with stray
#                                               quotes put in: booked as
#                                               that line, as its BOOK
#                                               reading when it has one, or
#                                               (without one) not at all
#   REFUSE <first line> <last line>             a DATEV line read whole and
#                                               valid but for a BU key of a
#                                               tax without a rate: the
#                                               batch is refused, the line
#                                               named
# Every other line books nothing. The fields of a semicolon row are its
# date, name, purpose and amount cells; those of a DATEV line its date
# (DD.MM.2025), amount (cents), side, Gegenkonto, Beleg, text and tax key.
# Line breaks inside a field are one blank each, and a semicolon row's cells
# are trimmed, as the import shows them; a thin space (U+2009) is a blank
# there and a narrow no-break space (U+202F) the no-break one (U+00A0), as
# the data files store text.
# Usage: fields_check.py <folder> [files] [seed]
import csv
import datetime
import io
import os
import random
import re
import sys

import strict_check

CENTS_MAX = 9_999_999_999_999

DATES_VALID = ["05.08.2025", "31.12.2024", "05.08.25", "2025-08-05", "2024-02-29", "01.03.2025"]
DATES_INVALID = ["31.02.2025", "14.03.2025\"", "09.04.2\"025", "24.06.\"2025", "06.12.20\"25\"", "1.2.2025",
                 "20250101", "16.11.2025;Versicherung AG", "2025-13-01", "", "05.08.2025 x"]
AMOUNTS_VALID = ["-5,00", "1.234,56", "-1.143,41", "12,50", "1234.56", "12.5", "0,50", "-60,00", "12-",
                 "99.999.999.999,99", "7", "-0,01", ".5", "+3,00", "-1,234.56", "(12,50)",
                 "-1\u2009234,56", "1\u202f000,00"]
# Not to book without the file's decimal mark: none, or read two ways
# ("100,000", "1.234").
AMOUNTS_INVALID = ["1.00,00", "1..000,00", "5 00", "0,005", "12,345", "0,004", "1e3", "100,000", "abc",
                   "12345678901234567890", "9223372036854775807", "100000000000,00", "0,00", "", "1.234",
                   "1,2,3", "-", "12,5\""]
TEXTS = ["Shop", "B\u00e4ckerei Gro\u00df", "Gehalt 02/2025 Z4;6,23", "Amazon EU S.a.r.l.;Abschlag Gas Z7112",
         "Monitor 24\" Shop", "Versicherung \"Sicher\" AG", "Abschlag Januar\r\nKd-Nr. 4711",
         "Miete Januar; Nebenkosten", "Police 1; Police 2\r\nPolice 3", "\"\"", "", "Teil 1\r\n;Teil 2",
         "Teil 1\r\nTeil 2; Teil 3", "RE 4711", "Kd\u2009Nr.\u202f4711"]
# DATEV: amounts as batches write them, and texts without the letters the
# batch maps and without apostrophes (both the import's own business); a
# text that holds a quote stands in quotes, as batches write it (the import
# drops a quote inside a bare DATEV field, as it always has).
DATEV_AMOUNTS_VALID = ["100,00", "1234,56", "1.234,56", "0,50", "12,5", "0,00", "7", "1.000", "12.500",
                       "1.000.000", "1234.56", ".5", "12.50", "0.500", "1 234,56", "-100,00", "-1.234,56"]
DATEV_AMOUNTS_INVALID = ["1.00,00", "1..000,00", "5 00", "0,005", "12,345", "1e3", "12-", "abc", "012.500",
                         "0.505", "1234.567"]
DATEV_DATES_VALID = ["0101", "3101", "2802", "1512", "101"]
DATEV_DATES_INVALID = ["3102", "0013", "2902", "x101"]
DATEV_TEXTS = [t for t in TEXTS if all(ord(c) < 128 for c in t)]
# BU keys: none, output and input tax at the full rate (kept as they are
# without a tax-rate list), the keys that book no tax (1 tax-free, 40 the
# automatic tax switched off), and keys of a tax without a rate here.
DATEV_KEYS = ["", "", "", "", "3", "9", "40", "1", "\"40\"", "\"3\""]
DATEV_KEYS_REFUSED = ["5", "18", "94", "\"7\""]
DATEV_WIDTH = 14


def amount_cents(text, zero_ok, field=False):
    """Cents of an amount as strict_check.py reads it, None when it is none:
    a cell in a file whose decimal mark is not known (one that reads two
    ways is none), or a DATEV field."""
    if field:
        cents = strict_check.field_reading(text)
    else:
        cents = strict_check.cell_reading(text, None)[0]
        if cents == strict_check.TWO_WAYS:
            return None
    if cents is None or abs(cents) > CENTS_MAX or (cents == 0 and not zero_ok):
        return None
    return cents


def date_ok(text):
    for pattern, form in ((r"\d\d\.\d\d\.\d{4}", "%d.%m.%Y"), (r"\d\d\.\d\d\.\d\d", "%d.%m.%y"),
                          (r"\d{4}-\d\d-\d\d", "%Y-%m-%d")):
        if re.fullmatch(pattern, text):
            try:
                datetime.datetime.strptime(text, form)
                return True
            except ValueError:
                return False
    return False


def datev_date(text):
    if len(text) == 3:
        text = "0" + text
    if not re.fullmatch(r"\d{4}", text):
        return None
    try:
        return datetime.date(2025, int(text[2:]), int(text[:2])).strftime("%d.%m.%Y")
    except ValueError:
        return None


def written(field, rng, force_quotes=False):
    must = any(c in field for c in ';\r\n') or field.startswith('"') or field != field.strip()
    if must or force_quotes or rng.random() < 0.3:
        return '"' + field.replace('"', '""') + '"'
    return field


def with_strays(text, rng):
    """text with one or two quotes put in anywhere but inside a line end."""
    places = [p for p in range(len(text) + 1) if not (0 < p < len(text) and text[p - 1] == "\r" and text[p] == "\n")]
    for _ in range(rng.choice((1, 2))):
        p = rng.choice(places)
        text = text[:p] + '"' + text[p:]
        places = [q if q < p else q + 1 for q in places]
    return text


def records(text):
    """(first line, last line, fields or None) of each record the csv module
    reads, strict; None for one it refuses."""
    reader = csv.reader(io.StringIO(text, newline=""), delimiter=";", strict=True)
    out, last = [], 0
    while True:
        try:
            row = next(reader)
        except StopIteration:
            return out
        except csv.Error:
            out.append((last + 1, reader.line_num, None))
        else:
            out.append((last + 1, reader.line_num, row))
        last = reader.line_num


def shown(field, trim):
    field = field.replace("\r\n", " ").replace("\r", " ").replace("\n", " ")
    field = field.replace("\u2009", " ").replace("\u202f", "\xa0")
    return field.strip() if trim else field


def semicolon_file(rng):
    ending = rng.choice(["", "", "header", "all"])
    header = ["Buchungstag", "Empfaenger", "Verwendungszweck", "Betrag", "Saldo"]
    lines = [";".join(header) + (";" if ending else "")]
    known = []  # (cells of the row, strayed)
    count = rng.randint(4, 8)
    reshaped = 0  # most rows, the first among them, have all their fields
    for n in range(count):
        date = rng.choice(DATES_VALID if rng.random() < 0.75 else DATES_INVALID)
        amount = rng.choice(AMOUNTS_VALID if rng.random() < 0.7 else AMOUNTS_INVALID)
        row = [date, rng.choice(TEXTS), rng.choice(TEXTS), amount, rng.choice(["1.000,00", "", "-5,00"])]
        shape = rng.random() if n > 0 and reshaped < 2 else 1
        if shape < 0.12:
            del row[rng.randrange(len(row))]  # a field short
        elif shape < 0.22:
            row.insert(rng.randrange(len(row) + 1), rng.choice(["x", "EUR", "\"a;b\""]))  # a field long
        reshaped += shape < 0.22
        line = ";".join(written(f, rng) for f in row) + (";" if ending == "all" else "")
        strayed = n == count - 1 and rng.random() < 0.6
        if strayed:
            line = with_strays(line, rng)
        known.append((row, strayed))
        lines.append(line)
    text = "\r\n".join(lines) + "\r\n"
    width = len(header)
    expected = []
    read = records(text)
    line_of = {}
    at = 2
    for row, strayed in known:
        line_of[at] = (row, strayed)
        at += 1 + sum(f.count("\n") for f in row)
    for first, last, fields in read[1:]:
        if fields is not None:
            # A row as wide as the header is whole, its last field empty or
            # not; but where every line, the header's too, ends in a ';', a
            # row whose last field is bare and empty lacks its own ';' and is
            # a field short, and that ';' (one bare empty field beyond the
            # header's width) is no field.
            size = len(fields)
            raw = "\r\n".join(text.split("\r\n")[first - 1:last])
            if ending == "all":
                whole = not raw.endswith(";") if size == width else size == width + 1 and raw.endswith(";")
            else:
                whole = size == width
            cells = [shown(f, True) for f in fields[:4]]
            if whole and date_ok(cells[0]) and amount_cents(cells[3], False) is not None:
                expected.append(("BOOK", first, last, cells))
        if first in line_of and line_of[first][1]:
            row = line_of[first][0]
            if len(row) == width:
                expected.append(("STRAY", first, last, [shown(f, True) for f in row[:4]]))
    return text, expected


def datev_batch(rng, number):
    head = '"EXTF";300;21;"Buchungsstapel"\r\nUmsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen\r\n'
    lines, known = [], []
    count = rng.randint(5, 9)
    reshaped = 0
    bad_cells = rng.random() < 0.25
    bad_keys = rng.random() < 0.15
    for n in range(count):
        gkonto = 20000 + number * 10 + n
        amount = rng.choice(DATEV_AMOUNTS_INVALID if bad_cells and rng.random() < 0.3 else DATEV_AMOUNTS_VALID)
        date = rng.choice(DATEV_DATES_INVALID if bad_cells and rng.random() < 0.3 else DATEV_DATES_VALID)
        side = rng.choice(["S", "H", '"S"', '"H"', "s", '"h"', '"X"'])
        beleg = rng.choice(["RE1", "B4;x", "", "Teil \"1\""])
        # Most lines have the batch's number of fields: the first two at
        # least, on one line each.
        text = rng.choice([t for t in DATEV_TEXTS if "\n" not in t] if n < 2 else DATEV_TEXTS)
        key = rng.choice(DATEV_KEYS_REFUSED if bad_keys and rng.random() < 0.3 else DATEV_KEYS)
        fields = [amount, side, "", "", "", "", "1200", str(gkonto), key, date, written(beleg, rng, True), "", "",
                  written(text, rng, rng.random() < 0.8 or '"' in text)]
        shape = rng.random() if n >= 2 and reshaped < 1 else 1
        if shape < 0.1:
            del fields[rng.choice([2, 5, 12, 13])]
        elif shape < 0.2:
            fields.insert(rng.choice([3, 12, 14]), rng.choice(["x", "\"y\""]))
        reshaped += shape < 0.2
        line = ";".join(fields)
        strayed = n == count - 1 and rng.random() < 0.6
        if strayed:
            line = with_strays(line, rng)
        known.append(((amount, side, gkonto, date, beleg, text, key), len(fields), strayed, line.count("\n")))
        lines.append(line)
    body = "\r\n".join(lines) + "\r\n"
    line_of = {}
    at = 3
    for k in known:
        line_of[at] = k
        # The lines the line took: its text's line breaks, unless a field
        # short left the text out.
        at += 1 + k[3]
    expected = []
    for first, last, fields in records(body):
        first, last = first + 2, last + 2
        # Fields are taken by their column: a line of fewer fields, read
        # without a quote problem on one line, books with the fields it
        # leaves out empty. A record over lines needs every field.
        if fields is not None and (len(fields) == DATEV_WIDTH or (len(fields) < DATEV_WIDTH and first == last)):
            reading = datev_reading(fields + [""] * (DATEV_WIDTH - len(fields)))
            if reading == REFUSED:
                expected.append(("REFUSE", first, last, []))
            elif reading is not None:
                expected.append(("BOOK", first, last, reading))
        if first in line_of and line_of[first][2] and line_of[first][1] == DATEV_WIDTH:
            amount, side, gkonto, date, beleg, text, key = line_of[first][0]
            side = side.strip('"')
            reading = datev_reading([amount, side, "", "", "", "", "1200", str(gkonto), key, date, beleg, "", "", text])
            if reading is not None and reading != REFUSED:
                expected.append(("STRAY", first, last, reading))
    return head + body, expected


REFUSED = "refused"


def datev_key(text):
    """The tax key a BU key books without a tax-rate list: "" for none (no
    key, 0, or a key that books no tax: 1 and 40), the number for output and
    input tax (2, 3, 8, 9), REFUSED for any other."""
    key = text.replace('"', '').strip(' \t')
    if key == "" or re.fullmatch(r"0+", key):
        return ""
    if not re.fullmatch(r"\d{1,2}", key):
        return REFUSED
    number = int(key)
    if number in (1, 40):
        return ""
    return str(number) if number in (2, 3, 8, 9) else REFUSED


def datev_reading(fields):
    """The booking of a DATEV line read whole, None when it makes none,
    REFUSED when its key refuses the batch."""
    amount, side = fields[0], fields[1].replace('"', '').strip()
    # A mark is S or H in either case, its quotes aside; any other books
    # nothing.
    if amount == "" or side not in ("S", "s", "H", "h"):
        return None
    cents = amount_cents(amount, True, field=True)
    datum = datev_date(fields[9])
    if cents is None or datum is None or not re.fullmatch(r"\d+", fields[7]):
        return None
    key = datev_key(fields[8])
    if key == REFUSED:
        return REFUSED
    # A batch's amount is written unsigned, its side by the mark: a negative
    # one is its size on the other side.
    side = side.upper()
    if cents < 0:
        cents, side = -cents, "H" if side == "S" else "S"
    return [datum, "%d.%02d" % (cents // 100, cents % 100), side,
            "%05d" % int(fields[7]), shown(fields[10], False), shown(fields[13], False), key]


def main():
    folder = sys.argv[1]
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 65)
    out = []
    for n in range(files):
        for kind in ("csv", "datev"):
            name = "%s_%03d.csv" % (kind, n)
            text, expected = semicolon_file(rng) if kind == "csv" else datev_batch(rng, n)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(text.encode("utf-8" if kind == "csv" else "latin-1"))
            out.append("FILE\t%s\t%s" % (name, kind))
            for what, first, last, cells in expected:
                out.append("\t".join([what, str(first), str(last)] + cells))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
