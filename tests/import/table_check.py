#!/usr/bin/env python3
"""Writes bank exports of semicolon tables whose width is a matter of
reading, and what a reading that is not ours proves of each.

Usage: table_check.py <folder> [files] [seed]

Each file has lines before its table (a title, keys beside their values,
two pairs to a line and the lines alike, a balance far to the right, empty
lines, a value over a line break), a header whose last column holds the
Soll/Haben marks under a title that may be blank or empty in quotes, and
rows: whole, without their last field, or with a field more; a purpose may
run over a line break. The file may end every line in a ';' or be padded as
a spreadsheet saves it, every line to the widest with empty fields.

Python's csv module (';') reads each file: it says where every record and
its fields are. Printed per file:
  FILE <name> <header's first line> <columns>
  ROW <first line> <last line> <kind> <Betrag> <SH> [<cells>...]
with kind PRE (before the header), HEAD, WHOLE (its cells as read, trimmed,
each line break a blank), SHORT or LONG (a field less or more than the
header: named for its count); Betrag and SH those of its booking, with the
mark's column as S/H, "-" where none is made. A row without its last field reads whole in a
padded file: the padding gives it that field, empty, and no reading can tell
it from a row that wrote it empty.
"""
import csv
import io
import os
import random
import sys

TITLE_LINES = [["Umsatzanzeige"], ["Ums\u00e4tze Girokonto", "Zeitraum: 30 Tage"]]
KEY_VALUE_LINES = [
    ["BLZ:", "12345678", "", "Datum:", "01.04.2015"],
    ["Konto:", "1234567", "", "Uhrzeit:", "10:20:30"],
    ["Abfrage von:", "Erika Muster", "", "Kontoinhaber:", "Muster GmbH"],
]
OTHER_LINES = [
    ["Zeitraum:", "", "von:", "01.03.2015", "bis:", "31.03.2015"],
    ["Sortiert nach:", "Buchungstag", "absteigend"],
    ["Kontoinhaber:", "Muster GmbH\r\nHauptstra\u00dfe 1"],
]
MIDDLE = [("Kundenreferenz", lambda r: r.choice(["", "NOTPROVIDED", "KREF 77"])),
          ("IBAN", lambda r: r.choice(["DE89370400440532013000", ""])),
          ("BIC", lambda r: r.choice(["COBADEFFXXX", ""]))]
PURPOSES = ["Abschlag", "RE 2015-051 Danke", "\u00dcberweisungsgutschr.\r\nRE 2015-051", "Miete\nM\u00e4rz",
            "Porto; Versand", "Gast \"Zur Post\""]
CENTS = {"1.500,50": "1500.50", "81,60": "81.60", "1.190,00": "1190.00", "0,99": "0.99", "10.228,90": "10228.90"}


def quoted(field):
    return '"' + field.replace('"', '""') + '"'


def written(field, quote_all, rng):
    must = any(c in field for c in ';"\r\n')
    return quoted(field) if must or (field and (quote_all or rng.random() < 0.2)) else field


def make_file(rng):
    quote_all = rng.random() < 0.6
    layout = rng.choice(["", "", "trailing", "padded"])
    end = rng.choice(["\r\n", "\n"])
    lines = []  # (kind, fields as written, fields meant)

    def add(kind, meant, quote_empty_last=False):
        out = [written(f, quote_all, rng) for f in meant]
        if quote_empty_last:
            out[-1] = quoted(meant[-1])
        lines.append((kind, out, meant))

    middle = rng.sample(MIDDLE, rng.randint(0, len(MIDDLE)))
    mark_title = rng.choice([" ", "", "S/H", "Soll/Haben"])
    header = ["Buchungstag", "Valuta", "Auftraggeber/Empf\u00e4nger", "Verwendungszweck"] + \
        [m[0] for m in middle] + ["W\u00e4hrung", "Umsatz", mark_title]
    preamble = []
    if rng.random() < 0.8:
        preamble.append(rng.choice(TITLE_LINES))
    if rng.random() < 0.6:
        preamble += KEY_VALUE_LINES[:rng.randint(2, 3)]
    if rng.random() < 0.4:
        preamble.append(rng.choice(OTHER_LINES))
    if rng.random() < 0.5:
        preamble.insert(rng.randrange(len(preamble) + 1), [""])
    if rng.random() < 0.3:
        # A balance as far to the right as the table's amounts.
        preamble.append(["Neuer Kontostand"] + [""] * (len(header) - 3) + ["25.000,00", "EUR"])
    for meant in preamble:
        add("PRE", meant)

    add("HEAD", header, quote_empty_last=mark_title.strip() == "")
    width = len(header)
    booked = []
    count = rng.randint(3, 6)
    for n in range(count):
        day = "%02d.03.2015" % (27 - n)
        amount = rng.choice(list(CENTS))
        mark = rng.choice(["S", "H", "s", "h"])
        row = [day, day, rng.choice(["Kunde S\u00fcd GmbH", "Muster GmbH"]), rng.choice(PURPOSES)] + \
            [m[1](rng) for m in middle] + ["EUR", amount, mark]
        # The first row is whole and holds its mark: the table's columns
        # are the header's.
        shape = rng.random() if n > 0 else 1
        if shape < 0.2:
            add("SHORT", row[:-1])
        elif shape < 0.3:
            at = rng.choice([4, width - 1])
            add("LONG", row[:at] + ["Zusatz"] + row[at:])
        elif shape < 0.4:
            add("WHOLE", row[:-1] + [""], quote_empty_last=rng.random() < 0.5)
        else:
            add("WHOLE", row)
    if rng.random() < 0.4:
        # A balance as a row of the table, as cooperative banks write it.
        add("WHOLE", ["31.03.2015", "", "", "Endsaldo"] + [""] * (width - 7) + ["EUR", "10.228,90", "H"])

    widest = max(len(f) for _, f, _ in lines)
    text = "\ufeff" if rng.random() < 0.2 else ""
    for kind, out, _ in lines:
        if layout == "padded":
            out = out + [""] * (widest - len(out))
        text += ";".join(out) + (";" if layout == "trailing" else "") + end

    # Where the records and their fields are: Python's csv module.
    reader = csv.reader(io.StringIO(text.lstrip("\ufeff"), newline=""), delimiter=";")
    read, last = [], 0
    for fields in reader:
        fields = fields or [""]  # an empty line is one empty field
        read.append((last + 1, reader.line_num, fields))
        last = reader.line_num
    assert len(read) == len(lines), (len(read), len(lines))
    proofs = []
    for (kind, out, meant), (first, lastline, fields) in zip(lines, read):
        own = len(fields) - (1 if layout == "trailing" else 0)
        if layout == "padded":
            own = len(out)
        assert own == len(meant), (own, meant, fields)
        if kind == "SHORT" and layout == "padded":
            kind = "WHOLE"
        cells, booked = [], ["-", "-"]
        if kind == "WHOLE":
            cells = [f.replace("\r\n", " ").replace("\n", " ").strip() for f in fields[:own]]
            cells += [""] * (width - len(cells))
            # A Soll mark books on the counter account's side.
            if cells[-1]:
                booked = [CENTS[cells[-2]], "H" if cells[-1] in "Ss" else "S"]
        proofs.append((first, lastline, kind, booked + cells))
    return text, width, proofs


def main():
    folder = sys.argv[1]
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 71)
    out = []
    for n in range(files):
        text, width, proofs = make_file(rng)
        name = "bank_%03d.csv" % n
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text.encode("utf-8"))
        head = next(p for p in proofs if p[2] == "HEAD")
        out.append("FILE\t%s\t%d\t%d" % (name, head[0], width))
        for first, last, kind, cells in proofs:
            out.append("\t".join(["ROW", str(first), str(last), kind] + cells))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
