// The EW-Modus count of typed characters.
#include "exchange/ov_fakt.h"

#include "base/kel_datadir.h"
#include "base/kel_format.h"

#include <initializer_list>

namespace {

// Characters, not bytes: the data files store one byte per character.
long length(const kel_xml2_str &s)
{
    // Counts every byte not of the form 10xxxxxx, so an absent field and an empty one both give 0
    // and "abc" gives 3.
    if (!s)
        return 0;
    long n = 0;
    for (unsigned char c : *s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

bool counts(const ov_xml_buchung &b, bool checkMode)
{
    // Check mode counts a booking whose PRF is absent or starts with '2'; an empty PRF is not
    // counted here.
    if (checkMode)
        return !b.PRF || (!b.PRF->empty() && (*b.PRF)[0] == '2');
    // Otherwise only a PRF starting with '1' leaves the booking out; an absent or empty PRF
    // counts.
    return !b.PRF || b.PRF->empty() || (*b.PRF)[0] != '1';
}

} // namespace

long ov_faktCount(const ov_xml_buchungen &b, bool checkMode)
{
    long sum = 0;
    for (const auto &x : b.BUCHUNGEN_LIST) {
        if (!counts(*x, checkMode))
            continue;
        if (x->DATUM)
            sum += length(x->DATUM) - 4;
        for (const kel_xml2_str *f : {&x->GKONTO, &x->BETRAG, &x->KONTO, &x->STKZ2})
            sum += length(*f);
        if (!checkMode)
            for (const kel_xml2_str *f : {&x->SK_BETRAG, &x->SK_STKZ, &x->STAT2, &x->BELEG, &x->TEXT})
                sum += length(*f);
    }
    return sum;
}

std::string ov_faktPath(const std::string &datHome, int fkn, int jahr, int von, int bis)
{
    // With von 3 and bis 3 the name ends in 0300.
    return kel_dd_path(datHome, KEL_DD_TMP) + kel_format("/%06d%04d%02d%02d.cnt", fkn, jahr, von, bis == von ? 0 : bis);
}
