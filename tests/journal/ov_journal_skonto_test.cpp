// Which bookings count as cash-discount sources.
#include "journal/ov_journal_skonto.h"

#include <gtest/gtest.h>

namespace {

TEST(JournalSkonto, SourcePredicate)
{
    struct Case {
        const char *name;
        kel_xml2_str skBetrag, konto, del;
        bool want;
    };
    const Case cases[] = {
        {"customer payment with discount", "20.00", "40001", {}, true},
        {"supplier payment with discount", "3.00", "70010", {}, true},
        {"deleted source still counts", "20.00", "40001", "1", true},
        {"empty discount amount", "", "40001", {}, false},
        {"no discount amount", {}, "40001", {}, false},
        {"general-ledger counter account", "20.00", "01800", {}, false},
        {"counter account changed to 01500", "20.00", "01500", {}, false},
        {"no counter account", "20.00", {}, {}, false},
        {"empty counter account", "20.00", "", {}, false},
    };
    for (const auto &c : cases) {
        ov_xml_buchung b;
        b.SK_BETRAG = c.skBetrag;
        b.KONTO = c.konto;
        b.DEL = c.del;
        EXPECT_EQ(ov_journalIsSkontoSource(b), c.want) << c.name;
    }
}

} // namespace
