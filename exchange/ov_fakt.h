// The size of a period's bookings in typed characters, which the EW-Modus
// leaves for its operator in a count file when its window closes.
// Not the reading of the bookings (the working state's one reader does that).
#pragma once

#include "datafiles/ov_buchungen.h"

#include <string>

// Sums over the bookings that count: in check mode those whose PRF is absent
// or begins with '2', otherwise all but those whose PRF begins with '1'. A
// counted booking adds the length of DATUM less 4 and, in check mode, the
// lengths of GKONTO, BETRAG, KONTO and STKZ2, otherwise also of SK_BETRAG,
// SK_STKZ, STAT2, BELEG and TEXT. Lengths count characters (as stored in
// ISO-8859-1); absent fields add nothing.
long ov_faktCount(const ov_xml_buchungen &b, bool checkMode);

// "<datHome>/tmp/%06d%04d%02d%02d.cnt", the last month 00 when it equals the
// first.
std::string ov_faktPath(const std::string &datHome, int fkn, int jahr, int von, int bis);
