#!/usr/bin/env python3
"""A second reading of import amounts and dates, written from their rules
alone, for the tests to hold the program's readers against.

Reads lines "A C <hex>", "A F <hex>" (an amount of a table cell or of a
booking file's field; "A C, <hex>" and "A C. <hex>" a cell in a file whose
decimal mark is ',' or '.' and whose amounts have two decimals, "A C,3
<hex>" and "A C.3 <hex>" one whose amounts have three), "M C <hex>" (the
decimal mark a cell shows by
itself: ',', '.' or 0 for none) and "D <forms> <hex>" (a date; forms a sum of 1
DD.MM.YYYY, 2 DD.MM.YY, 4 YYYY-MM-DD), the text hex-encoded bytes of
ISO-8859-1. Writes one line each: the cents, "-" for no amount or "~" for
a cell that reads two ways, the mark, the day "DD.MM.YYYY" or the message for a
date."""
import calendar
import re
import sys

WS = ' \t\n\v\f\r'


def cents_of(sign, whole, frac):
    """Cents of the digits of the euros and the decimals, or None."""
    if not whole and not frac:
        return None
    if frac[2:].strip('0'):
        return None  # a decimal beyond the cents would be rounded away
    euros = whole.lstrip('0')
    if len(euros) > 11:
        return None
    cents = int(euros or '0') * 100 + int((frac + '00')[:2])
    return -cents if sign == '-' else cents


def grouped(text, seps):
    """The digits of text when it is plain digits, or groups of three joined
    by one of seps (the same throughout) whose first group has one to three
    digits and does not begin with 0; else None."""
    if re.fullmatch(r'[0-9]*', text):
        return text
    for sep in seps:
        if re.fullmatch(r'[1-9][0-9]{0,2}(?:' + re.escape(sep) + r'[0-9]{3})+', text):
            return text.replace(sep, '')
    return None


def cell_parts(text):
    """A cell taken apart: (sign, number) with the number as written, and
    whether it had ',-' for its cents; None when what stands around the
    number is not what a cell may hold."""
    s = text
    bracket = len(s) >= 2 and s[0] == '(' and s[-1] == ')'
    if bracket:
        s = s[1:-1].strip(' ')
    m = re.fullmatch(r'(EUR *)?([+-]?) *(EUR *)?(.*)', s)
    lead_euro = bool(m.group(1)) or bool(m.group(3))
    if m.group(1) and m.group(3):
        return None
    sign, s = m.group(2), m.group(4)
    if not lead_euro and s.endswith('EUR'):
        s = s[:-3].rstrip(' ')
    m = re.fullmatch(r'(.*[0-9]) *-', s)
    if m and not sign:
        sign, s = '-', m.group(1)
    dash = False
    m = re.fullmatch(r'(.*,)--?', s)
    if m:
        dash, s = True, m.group(1)
    if bracket:
        if sign:
            return None
        sign = '-'
    return sign, s, dash


def cell_reading(text, mark, three=False):
    """(cents or None or TWO_WAYS, the mark the cell shows or None). mark is
    the file's decimal mark (None: not known); three says that the file's
    amounts are written with three decimals."""
    # The spaces that group digits are blanks, as the no-break one is.
    s = text.replace('\u2009', ' ').replace('\u202f', ' ').replace('\xa0', ' ').strip(WS)
    parts = cell_parts(s)
    if parts is None:
        return None, None
    sign, num, dash = parts
    blanks = [' ', "'"]
    shown = None
    if '.' in num and ',' in num:
        dec = num[max(num.rfind('.'), num.rfind(','))]
        grp = ',' if dec == '.' else '.'
        if num.count(dec) != 1:
            return None, None
        whole, frac = num.split(dec)
        digits = grouped(whole, [grp]) if grp in whole else None
        shown = dec
    elif num.count('.') > 1 or num.count(',') > 1:
        sep = '.' if '.' in num else ','
        digits, frac = grouped(num, [sep]), ''
        shown = ',' if sep == '.' else '.'
        if digits is None or '.' in digits or ',' in digits:
            return None, None
    elif '.' in num or ',' in num:
        sep = '.' if '.' in num else ','
        whole, frac = num.split(sep)
        if re.fullmatch(r'[1-9][0-9]{0,2}', whole) and re.fullmatch(r'[0-9]{3}', frac):
            # One separator before three digits: the file's mark decides
            # when it is the other separator (thousands); when it is the
            # mark itself, the cell writes three decimals, which only a file
            # of three decimals means.
            if mark is None or (mark == sep and not three):
                return TWO_WAYS, None
            if mark == sep:
                return cents_of(sign, whole, frac), None
            return cents_of(sign, whole + frac, ''), None
        digits = grouped(whole, blanks)
        shown = sep if frac else None
    else:
        digits, frac = grouped(num, blanks), ''
    if digits is None or not re.fullmatch(r'[0-9]*', frac):
        return None, None
    value = cents_of(sign, digits, frac)
    if dash:
        shown = ','
    return value, (shown if value is not None else None)


def field_reading(text):
    """The cents of a booking file's field, or None."""
    s = text.replace('\xa0', ' ').strip(WS)
    m = re.fullmatch(r'([+-]?)(.*)', s)
    sign, num = m.group(1), m.group(2)
    if ',' in num:
        m = re.fullmatch(r'([^,]*),([0-9]*)', num)
        if not m:
            return None
        digits = grouped(m.group(1), ['.', ' '])
        return None if digits is None else cents_of(sign, digits, m.group(2))
    # A '.' before one or two digits at the end, or after a lone 0, is the
    # decimal point.
    m = re.fullmatch(r'([0-9 ]*)\.([0-9]{1,2})', num) or re.fullmatch(r'(0)\.([0-9]+)', num)
    if m:
        digits = grouped(m.group(1), [' '])
        return None if digits is None else cents_of(sign, digits, m.group(2))
    digits = grouped(num, ['.'] if '.' in num else [' '])
    return None if digits is None else cents_of(sign, digits, '')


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
        return 'Unbekanntes Datumsformat'
    return '%02d.%02d.%04d' % (d, mo, y) if day_valid(y, mo, d) else bad


def main():
    out = []
    for line in sys.stdin.buffer.read().decode('ascii').splitlines():
        kind, arg, *rest = line.split(' ')
        text = bytes.fromhex(rest[0] if rest else '').decode('latin-1')
        if kind == 'A':
            if arg == 'F':
                v = field_reading(text)
            else:
                v = cell_reading(text, arg[1:2] or None, arg[2:] == '3')[0]
                if arg != 'C' and v == TWO_WAYS:
                    v = None  # the file's mark does not decide it: none to book
            out.append('-' if v is None else '~' if v == TWO_WAYS else str(v))
        elif kind == 'M':
            out.append(cell_reading(text, None)[1] or '0')
        else:
            out.append(date(text, int(arg)))
    sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))


if __name__ == "__main__":
    main()
