#!/usr/bin/env python3
"""A second reading of import amounts and dates, written from their rules
alone, for the tests to hold the program's readers against.

Reads lines "A C <hex>", "A F <hex>" (an amount of a table cell or of a
booking file's field) and "D <forms> <hex>" (a date; forms a sum of 1
DD.MM.YYYY, 2 DD.MM.YY, 4 YYYY-MM-DD), the text hex-encoded bytes of
ISO-8859-1. Writes one line each: the cents, "-" for no amount or "~" for
a cell that reads two ways, the day "DD.MM.YYYY" or the message for a
date."""
import calendar
import re
import sys

WS = ' \t\n\v\f\r'


def amount(text, cell):
    """The cents of an amount, None for no amount, or TWO_WAYS for a cell
    that reads two ways."""
    # A no-break blank is a blank wherever a number may hold one.
    s = text.replace('\xa0', ' ').strip(WS)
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
    point_groups = r'[0-9]{1,3}(?:\.[0-9]{3})+'
    if ',' in num:
        m = re.fullmatch(r'([0-9]*|' + groups + r'),([0-9]*)', num)
    elif not cell or num.count('.') > 1:
        # Without a decimal comma a booking file's '.' groups thousands, and
        # so do several in a cell.
        m = re.fullmatch(r'([0-9]*|' + point_groups + r')()', num)
    else:
        # One '.' before exactly three digits after one to three that do not
        # begin with 0, and no other separator: a thousand or one.
        if re.fullmatch(r'[1-9][0-9]{0,2}\.[0-9]{3}', num):
            return TWO_WAYS
        m = re.fullmatch(r'([0-9]*|' + blank_groups + r')(?:\.([0-9]*))?', num)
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


TWO_WAYS = 'two ways'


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
            out.append('-' if v is None else '~' if v == TWO_WAYS else str(v))
        else:
            out.append(date(text, int(arg)))
    sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))


main()
