#!/usr/bin/env python3
# An independent check of a DATEV booking batch ("EXTF", data category 21),
# written from DATEV's published description of the format, not from the
# program's writer. Reads the file as Windows-1252 with the csv module
# (';' separator, '"' quote, doubled quotes inside) and prints one line per
# problem; exit status 1 when there is any. With --texts it also prints the
# booking text (field 14) of each booking line, one a line, for comparison.
# With --balances it prints, before the problems, each account's balance as
# the batch posts it, one "<account> <cents>" a line sorted by
# account: field 1 read as a German amount, the account of field 7 on the
# side of field 2 and the counter account of field 8 on the other, Soll
# positive. With --postings it prints, before the problems, each booking
# line's posting as "<Konto> <S|H> <cents> <Gegenkonto> <BU>" (BU "-" for
# none): DATEV puts the BU key with the Gegenkonto, and 2, 3, 8 and 9 are
# its keys of output tax (2 reduced, 3 full rate) and input tax (8, 9).
import csv
import datetime
import re
import sys

TITLE_HINTS = {1: "Umsatz", 2: "Soll/Haben", 7: "Konto", 8: "Gegenkonto", 9: "BU", 10: "Belegdatum",
               11: "Belegfeld 1", 14: "Buchungstext", 37: "KOST1"}


def date(text):
    try:
        return datetime.datetime.strptime(text, "%Y%m%d").date()
    except ValueError:
        return None


def main():
    path = sys.argv[-1]
    show_texts = "--texts" in sys.argv
    show_balances = "--balances" in sys.argv
    show_postings = "--postings" in sys.argv
    balances = {}
    raw = open(path, "rb").read()
    problems = []
    if raw and not raw.endswith(b"\r\n"):
        problems.append("file does not end with CR LF")
    if re.search(rb"(?<!\r)\n", raw) or re.search(rb"\r(?!\n)", raw):
        problems.append("a line break other than CR LF")
    text = raw.decode("cp1252", errors="replace")
    rows = list(csv.reader(text.split("\r\n")[:-1] if text.endswith("\r\n") else text.split("\r\n"),
                           delimiter=";", quotechar='"', doublequote=True, strict=True))
    if len(rows) < 2:
        problems.append("fewer than two lines")
        print("\n".join(problems))
        return 1
    head = rows[0]
    if len(head) not in (26, 31):
        problems.append("header has %d fields" % len(head))
    head += [""] * (31 - len(head))
    if head[0] != "EXTF":
        problems.append("header field 1 is %r" % head[0])
    if head[1] not in ("300", "700"):
        problems.append("header version %r" % head[1])
    if head[2] != "21":
        problems.append("data category %r" % head[2])
    if head[3] != "Buchungsstapel":
        problems.append("format name %r" % head[3])
    if not re.fullmatch(r"\d{17}", head[5]):
        problems.append("created-at %r is not 17 digits" % head[5])
    fy, start, end = date(head[12]), date(head[14]), date(head[15])
    if not fy or not start or not end:
        problems.append("header dates %r %r %r" % (head[12], head[14], head[15]))
    elif start > end or start.year != end.year:
        problems.append("period %s..%s" % (start, end))
    titles = rows[1]
    for pos, hint in TITLE_HINTS.items():
        if pos > len(titles) or hint not in titles[pos - 1]:
            print("warning: title %d is %r" % (pos, titles[pos - 1] if pos <= len(titles) else None),
                  file=sys.stderr)
    for n, row in enumerate(rows[2:], start=3):
        for f in row:
            if any(ord(c) < 0x20 for c in f):
                problems.append("line %d: control character in a field" % n)
        if len(row) != 94:
            problems.append("line %d: %d fields" % (n, len(row)))
            continue
        if not re.fullmatch(r"-?\d+,\d{2}", row[0]):
            problems.append("line %d: amount %r" % (n, row[0]))
        if row[1] not in ("S", "H"):
            problems.append("line %d: debit/credit %r" % (n, row[1]))
        m = re.fullmatch(r"(\d{2})(\d{2})", row[9])
        if not m:
            problems.append("line %d: Belegdatum %r" % (n, row[9]))
        elif start and end:
            try:
                d = datetime.date(start.year, int(m.group(2)), int(m.group(1)))
                if not (start.replace(day=1) <= d <= end):
                    problems.append("line %d: Belegdatum %r outside the header's months" % (n, row[9]))
            except ValueError:
                problems.append("line %d: Belegdatum %r is no date" % (n, row[9]))
        if show_texts:
            print(row[13])
        if show_postings and re.fullmatch(r"-?\d+,\d{2}", row[0]) and row[1] in ("S", "H"):
            if row[8] and row[8] not in ("2", "3", "8", "9"):
                problems.append("line %d: BU key %r" % (n, row[8]))
            print("%s %s %d %s %s" % (row[6], row[1], int(row[0].replace(",", "")), row[7], row[8] or "-"))
        if show_balances and re.fullmatch(r"-?\d+,\d{2}", row[0]) and row[1] in ("S", "H"):
            cents = int(row[0].replace(",", ""))
            sign = 1 if row[1] == "S" else -1
            balances[row[6]] = balances.get(row[6], 0) + sign * cents
            balances[row[7]] = balances.get(row[7], 0) - sign * cents
    if show_balances:
        for account in sorted(balances):
            print("%s %d" % (account, balances[account]))
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
