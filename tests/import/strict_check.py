#!/usr/bin/env python3
"""A second reading of import amounts and dates, written from their rules
alone, for the tests to hold the program's readers against.

Reads lines "A C <hex>", "A F <hex>" (an amount of a table cell or of a
booking file's field) and "D <forms> <hex>" (a date; forms a sum of 1
DD.MM.YYYY, 2 DD.MM.YY, 4 YYYY-MM-DD), the text hex-encoded bytes of
ISO-8859-1. Writes one line each: the cents or "-" for an amount, the day
"DD.MM.YYYY" or the message for a date."""
import calendar
import re
import sys

WS = ' \t\n\v\f\r'


def amount(text, cell):
    s = text.strip(WS)
    if cell:
        m = re.fullmatch(r'(?:EUR *)?([+-]?) *(?:EUR *)?(.*?)(?: *EUR)?', s)
        if not m:
            return None
        if s.count('EUR') > 1 and not m.group(2).count('EUR'):
            # The euro sign stands once; a second one is no part of a number.
            return None
        sign, num = m.group(1), m.group(2)
        groups = r'[0-9]{1,3}(?:\.[0-9]{3})+|[0-9]{1,3}(?: [0-9]{3})+'
        blank_groups = r'[0-9]{1,3}(?: [0-9]{3})+'
    else:
        m = re.fullmatch(r'([+-]?)(.*)', s)
        sign, num = m.group(1), m.group(2)
        groups = r'[0-9]{1,3}(?:\.[0-9]{3})+'
        blank_groups = None
    if ',' in num:
        m = re.fullmatch(r'([0-9]*|' + groups + r'),([0-9]*)', num)
    else:
        whole = r'[0-9]*' if blank_groups is None else r'[0-9]*|' + blank_groups
        m = re.fullmatch(r'(' + whole + r')(?:\.([0-9]*))?', num)
    if not m:
        return None
    whole = re.sub(r'[. ]', '', m.group(1))
    frac = m.group(2) or ''
    if not whole and not frac:
        return None
    if frac[2:].strip('0'):
        return None
    euros = whole.lstrip('0')
    if len(euros) > 11:
        return None
    cents = int(euros or '0') * 100 + int((frac + '00')[:2])
    return -cents if sign == '-' else cents


def day_valid(y, m, d):
    if 0 <= y <= 99:
        y += 1900
    if y < 1752 or (y == 1752 and (m < 9 or (m == 9 and d < 14))):
        return False
    return 1 <= m <= 12 and 1 <= d <= calendar.monthrange(y, m)[1]


def date(text, forms):
    bad = 'Ungültiges Datum'
    s = text.strip(WS)
    if len(s) < 8:
        return bad
    if s[2] == '.' and s[5] == '.':
        m = re.fullmatch(r'([0-9][0-9])\.([0-9][0-9])\.([0-9]{4})', s) if forms & 1 else None
        m2 = re.fullmatch(r'([0-9][0-9])\.([0-9][0-9])\.([0-9][0-9])', s) if forms & 2 else None
        if m:
            d, mo, y = int(m.group(1)), int(m.group(2)), int(m.group(3))
        elif m2:
            d, mo, y = int(m2.group(1)), int(m2.group(2)), 2000 + int(m2.group(3))
        else:
            return bad
    elif s[4] == '-' and s[7] == '-':
        m = re.fullmatch(r'([0-9]{4})-([0-9][0-9])-([0-9][0-9])', s) if forms & 4 else None
        if not m:
            return bad
        y, mo, d = int(m.group(1)), int(m.group(2)), int(m.group(3))
    else:
        return 'Unbekanntes Datumformat'
    return '%02d.%02d.%04d' % (d, mo, y) if day_valid(y, mo, d) else bad


def main():
    out = []
    for line in sys.stdin.buffer.read().decode('ascii').splitlines():
        kind, arg, *rest = line.split(' ')
        text = bytes.fromhex(rest[0] if rest else '').decode('latin-1')
        if kind == 'A':
            v = amount(text, arg == 'C')
            out.append('-' if v is None else str(v))
        else:
            out.append(date(text, int(arg)))
    sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))


main()
