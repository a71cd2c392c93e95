#!/usr/bin/env python3
"""A second reading of every import format's amounts, dates and Soll/Haben
marks, written from the formats' rules alone, for the table test to hold
each format's own reader against.

Reads lines "<what> <format> <hex>": what A (an amount), D (a date) or M (a
Soll/Haben mark); format the file type 1-7, a semicolon file's cell as "4"
(its file's decimal mark not known), "4," or "4." (the file's mark ',' or
'.', its amounts of two decimals), "4,3" or "4.3" (of three); the text
hex-encoded bytes of ISO-8859-1. Writes one line each: the
cents, the day "DD.MM.YYYY" or the side "S"/"H"; "-" for none, "~" for an
amount that reads two ways, "x" where the format has no such text.

The rules:
- A booking file's field (DATEV 6, Buchungsbeleg 3 and 7): a ',' is the
  decimal mark, '.' and blanks group thousands before it; without a ',' a
  single '.' before one or two digits at the end, or after a lone 0, is the
  decimal point, else '.' groups thousands. An empty Buchungsbeleg field is
  0; an empty DATEV field no amount.
- Dates: a cell DD.MM.YY, DD.MM.YYYY or YYYY-MM-DD, an Erweiterter
  Buchungsbeleg DD.MM.YYYY (strict_check.date); a DATEV Belegdatum (6) TTMM
  or TMM of the batch's year 2016, blanks and apostrophes (which a batch
  reads as blanks) at its ends aside; a statement's value date (5) YYMMDD,
  six digits, the year 20YY.
- Marks: "S" or "s" Soll, "H" or "h" Haben, quotes and blanks aside.
- A bank's cell (4): strict_check.cell_reading with the file's mark: a
  single separator before three digits groups thousands when it is not the
  file's mark; when it is, the cell has three decimals and reads only in a
  file of three decimals (else it is none).
- A statement (5): digits and one ',', at most 15 characters, the ',' the
  decimal mark.
- The older XML files (1, 2): whole cents, a sign and digits; empty is 0.
No group of thousands begins with 0; at most two decimals but zeros; at
most 13 digits of cents.
"""
import re
import sys

import strict_check

CENTS_MAX = 9_999_999_999_999
WS = ' \t\n\v\f\r'


def bounded(cents):
    return cents if cents is None or cents == strict_check.TWO_WAYS or abs(cents) <= CENTS_MAX else None


def amount(fmt, text):
    if fmt in ('3', '7'):
        if not text.replace('\xa0', ' ').strip(WS):
            return 0
        return bounded(strict_check.field_reading(text))
    if fmt == '6':
        return bounded(strict_check.field_reading(text))
    if fmt.startswith('4'):
        v = strict_check.cell_reading(text, fmt[1:2] or None, fmt[2:] == '3')[0]
        if fmt != '4' and v == strict_check.TWO_WAYS:
            return None
        return bounded(v)
    if fmt == '5':
        if len(text) > 15 or not re.fullmatch(r'[0-9][0-9]*,[0-9]*', text):
            return None
        whole, frac = text.split(',')
        return bounded(strict_check.cents_of('', whole, frac))
    if fmt in ('1', '2'):
        s = text.strip(' \t')
        if not s:
            return 0
        m = re.fullmatch(r'([+-]?)([0-9]{1,13})', s)
        if not m:
            return None
        return bounded(-int(m.group(2)) if m.group(1) == '-' else int(m.group(2)))
    return 'x'


def side(text):
    letter = ''.join(c for c in text if c not in '" \t')
    return {'S': 'S', 's': 'S', 'H': 'H', 'h': 'H'}.get(letter)


def belegdatum(text, year):
    s = text.replace("'", ' ').strip(' \t\r\n')
    if len(s) == 3:
        s = '0' + s
    m = re.fullmatch(r'([0-9]{2})([0-9]{2})', s)
    if not m or not strict_check.day_valid(year, int(m.group(2)), int(m.group(1))):
        return '-'
    return '%s.%s.%04d' % (m.group(1), m.group(2), year)


def main():
    out = []
    for line in sys.stdin.buffer.read().decode('ascii').splitlines():
        what, fmt, *rest = line.split(' ')
        text = bytes.fromhex(rest[0] if rest else '').decode('latin-1')
        if what == 'A':
            v = amount(fmt, text)
            out.append('-' if v is None else '~' if v == strict_check.TWO_WAYS else str(v))
        elif what == 'M':
            out.append(side(text) or '-')
        elif fmt == '6':
            out.append(belegdatum(text, 2016))
        elif fmt == '5':
            m = re.fullmatch(r'([0-9]{2})([0-9]{2})([0-9]{2})', text)
            ok = m and strict_check.day_valid(2000 + int(m.group(1)), int(m.group(2)), int(m.group(3)))
            out.append('%s.%s.20%s' % (m.group(3), m.group(2), m.group(1)) if ok else '-')
        else:
            forms = 7 if fmt.startswith('4') else 1 if fmt == '7' else 0
            day = strict_check.date(text, forms) if forms else 'x'
            out.append(day if day == 'x' or re.fullmatch(r'[0-9]{2}\.[0-9]{2}\.[0-9]{4}', day) else '-')
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
