// Cash-discount rules; see the header.
#include "journal/ov_journal_skonto.h"

bool ov_journalIsSkontoSource(const ov_xml_buchung &b)
{
    // An empty amount or a counter account that became a general-ledger
    // account must not make a source: such a pair would be created and
    // marked deleted on alternate runs, using up running numbers.
    return b.SK_BETRAG && !b.SK_BETRAG->empty() && b.KONTO && !b.KONTO->empty() && (*b.KONTO)[0] != '0';
}
