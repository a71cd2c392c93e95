// Which bookings count as cash-discount sources, and the run that keeps
// their pairs in "Umbuchungen" over a document, without a window: the two
// halves of a pair, the discount account by counter account and date,
// refreshing, marking of lost pairs and the running numbers.
#include "journal/ov_journal_skonto.h"

#include "ov_journal_rules_testutil.h"

#include "base/kel_format.h"
#include "masterdata/kelq_ov_konten.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Each case fills only SK_BETRAG, KONTO and DEL on an otherwise empty booking, so the expected
// result rests on those three fields alone.
TEST(JournalSkonto, SourcePredicate)
{
    struct Case {
        const char *name;
        // A brace-initialised {} leaves a field absent, while "" makes it present but empty; the
        // table checks both states for the amount and for the counter account.
        kel_xml2_str skBetrag, konto, del;
        bool want;
    };
    // Counter accounts 40001 and 70010 count as sources, and those starting with 0 (01800, 01500)
    // do not. The amount must parse whole in the stored form and round to more than zero cents:
    // 0.005 passes and 0.004 does not. A comma, a sign, a blank or trailing text makes no source.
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
        // Only an amount above 0 in the stored form makes a pair.
        {"amount without decimals", "20", "40001", {}, true},
        {"three decimals round to a cent", "0.005", "40001", {}, true},
        {"not an amount", "abc", "40001", {}, false},
        {"a blank", " ", "40001", {}, false},
        {"zero", "0.00", "40001", {}, false},
        {"less than half a cent", "0.004", "40001", {}, false},
        {"decimal comma", "20,50", "40001", {}, false},
        {"negative", "-3.00", "40001", {}, false},
        {"trailing text", "20.00 EUR", "40001", {}, false},
    };
    for (const auto &c : cases) {
        // A fresh booking per case, so no field carries over from the case before.
        ov_xml_buchung b;
        b.SK_BETRAG = c.skBetrag;
        b.KONTO = c.konto;
        b.DEL = c.del;
        EXPECT_EQ(ov_journalIsSkontoSource(b), c.want) << c.name;
    }
}

// The SKR03 defaults with supplier digit 7; ids "{t1}", "{t2}", ...
struct Env {
    // Counts the ids handed out by newBid across every run made with this Env. Later tests read it
    // to prove that a run which books nothing uses up no ids.
    int ids = 0;
    std::map<std::string, int> accounts; // KONTO -> discount account, overrides
    ovJournalSkontoEnv env()
    {
        ovJournalSkontoEnv e;
        e.vzLieferant = '7';
        // Variant 2 of kelq_ovSkontoVariant selects 8735 for customers and 3737 for everyone else,
        // and any other variant selects 8730 or 3730. The run stores the result zero-padded to
        // five digits, as in "08735".
        e.skontoKonto = [](const char *type, const char *date) {
            const int v = kelq_ovSkontoVariant(date);
            return std::string(type) == "Kunde" ? (v == 2 ? 8735 : 8730) : (v == 2 ? 3737 : 3730);
        };
        // Captures this, so the Env must outlive the returned env. Ids come out as "{t1}", "{t2}"
        // in the order the run requests them.
        e.newBid = [this] { return kel_format("{t%d}", ++ids); };
        return e;
    }
};

// Bookings 1 to 7 of "01200/Bank" without discount, then the sources.
std::unique_ptr<ov_xml_buchungen> period()
{
    // Seven bookings without SK_BETRAG, none of them a source, fill list slots 0 to 6. The first
    // source therefore lands at slot 7 and its new pair at slots 8 and 9.
    auto doc = ov_xml_buchungen_new();
    for (int i = 1; i <= 7; ++i) {
        auto b = ov_xml_buchung_new();
        b->JID = "01200";
        b->SEQ = kel_format("01200/%08d", i);
        b->BID = kel_format("{b%d}", i);
        b->DATUM = "01.08.2020";
        b->GKONTO = "01200";
        b->SH = "H";
        b->BETRAG = "10.00";
        b->KONTO = "40001";
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    return doc;
}

// The reference points at the heap booking behind the list's smart pointer, not at the list slot.
// It therefore stays valid while later runs append to the list.
ov_xml_buchung &addSource(ov_xml_buchungen &doc, const std::string &bid, const std::string &konto = "40001",
                          const std::string &datum = "15.08.2020")
{
    auto b = ov_xml_buchung_new();
    b->JID = "01200";
    b->SEQ = "01200/00000007";
    b->BID = bid;
    b->DATUM = datum;
    b->GKONTO = "01200";
    b->SH = "H";
    b->BETRAG = "980.00";
    b->KONTO = konto;
    b->STAT2 = "100";
    b->BELEG = "R17";
    b->TEXT = "Zahlung Meier";
    // The pair copies this amount, and SK_STKZ becomes STKZ2 on the first half only.
    b->SK_BETRAG = "20.00";
    b->SK_STKZ = "3";
    doc.BUCHUNGEN_LIST.push_back(std::move(b));
    return *doc.BUCHUNGEN_LIST.back();
}

// Matches on SID in list order, so slot 0 holds the half appended first (T1). A source has no SID,
// and an absent SID never equals a string, so sources never appear here.
std::vector<const ov_xml_buchung *> pairOf(const ov_xml_buchungen &doc, const std::string &sid)
{
    std::vector<const ov_xml_buchung *> out;
    for (const auto &b : doc.BUCHUNGEN_LIST)
        if (b->SID == sid)
            out.push_back(b.get());
    return out;
}

TEST(JournalSkonto, ASourceGetsBothHalvesOfItsPair)
{
    auto doc = period();
    addSource(*doc, "{s}");
    Env run;
    // The int overload takes 8 as the first running number.
    const ovJournalSkontoResult r = ov_journalSkontoRun(*doc, 8, run.env());
    EXPECT_TRUE(r.booked);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.withoutAccount, 0);
    const auto pair = pairOf(*doc, "{s}");
    ASSERT_EQ(pair.size(), 2u);
    // 7 period bookings, 1 source and 2 new halves make 10.
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 10u);
    const ov_xml_buchung t1 = *pair[0], t2 = *pair[1];
    ov_xml_buchung want1;
    want1.JID = "Umbuchungen";
    want1.SEQ = "Umbuchungen/00000008";
    want1.BID = "{t1}";
    want1.SID = "{s}";
    want1.DATUM = "15.08.2020";
    // T1 debits the discount account 08735, the account for 15.08.2020 in variant 2, against the
    // source's counter account. T2 mirrors it with the accounts and S/H swapped.
    want1.GKONTO = "40001";
    want1.SH = "S";
    want1.BETRAG = "20.00";
    want1.KONTO = "08735";
    want1.STKZ2 = "3";
    want1.STAT2 = "100";
    want1.BELEG = "R17";
    want1.TEXT = "Skonto/Zahlung Meier";
    want1.PRF = "1";
    ov_xml_buchung want2 = want1;
    want2.SEQ = "Umbuchungen/00000009";
    want2.BID = "{t2}";
    want2.GKONTO = "08735";
    want2.SH = "H";
    want2.KONTO = "40001";
    want2.STKZ2.reset();
    want2.STAT2.reset();
    // bookingFields keeps only present fields, so an extra field on either side fails the
    // comparison just as a different value would.
    EXPECT_EQ(ov_test::bookingFields(t1), ov_test::bookingFields(want1));
    EXPECT_EQ(ov_test::bookingFields(t2), ov_test::bookingFields(want2));
    // The source itself is left as it was.
    EXPECT_FALSE(doc->BUCHUNGEN_LIST[7]->DEL);
}

// The next running number costs a pass over the period: asked once, when
// the first booking is appended, and not at all by a run that appends none.
TEST(JournalSkonto, TheFirstNumberIsAskedOnlyWhenABookingIsAppended)
{
    auto doc = period();
    Env run;
    int asked = 0;
    // The callable overload lets the test count how often the run asks for the first number.
    const auto firstSeq = [&asked] {
        ++asked;
        return 8;
    };
    // The period holds no source, so nothing is appended and the callback is never called.
    EXPECT_FALSE(ov_journalSkontoRun(*doc, firstSeq, run.env()).changed);
    EXPECT_EQ(asked, 0);

    addSource(*doc, "{s}");
    addSource(*doc, "{u}", "70010");
    EXPECT_TRUE(ov_journalSkontoRun(*doc, firstSeq, run.env()).changed);
    // Four halves are appended but the number is asked for only once; the run counts up from 8 by
    // itself.
    EXPECT_EQ(asked, 1);
    std::vector<std::string> seqs;
    // Slots 0 to 8 hold the period and the two sources, so the appended halves start at slot 9.
    for (size_t i = 9; i < doc->BUCHUNGEN_LIST.size(); ++i)
        seqs.push_back(doc->BUCHUNGEN_LIST[i]->SEQ.value_or(""));
    EXPECT_EQ(seqs, (std::vector<std::string>{"Umbuchungen/00000008", "Umbuchungen/00000009",
                                              "Umbuchungen/00000010", "Umbuchungen/00000011"}));

    // Pairs refreshed in place take no number.
    EXPECT_FALSE(ov_journalSkontoRun(*doc, firstSeq, run.env()).changed);
    EXPECT_EQ(asked, 1);
}

TEST(JournalSkonto, TheDiscountAccountFollowsCounterAccountAndDate)
{
    struct Case {
        const char *konto, *datum;
        const char *account; // nullptr: no pair
    };
    // Dates from 01.07.2020 to 31.12.2020 take 08735, and dates either side take 08730. An
    // unpadded "1.7.2020" also gets 08730, so that spelling does not reach variant 2. The counter
    // account 60001 gets the customer account, since 6 is not the supplier digit 7 here.
    const Case cases[] = {
        {"40001", "30.06.2020", "08730"}, {"40001", "01.07.2020", "08735"}, {"40001", "31.12.2020", "08735"},
        {"40001", "01.01.2021", "08730"}, {"40001", "1.7.2020", "08730"},   {"70010", "30.06.2020", "03730"},
        {"70010", "15.08.2020", "03737"}, {"60001", "15.08.2020", "08735"}, {"01800", "15.08.2020", nullptr},
    };
    for (const auto &c : cases) {
        auto doc = period();
        addSource(*doc, "{s}", c.konto, c.datum);
        Env run;
        ov_journalSkontoRun(*doc, 8, run.env());
        const auto pair = pairOf(*doc, "{s}");
        const std::string what = std::string(c.konto) + " " + c.datum;
        if (!c.account) {
            EXPECT_TRUE(pair.empty()) << what;
            continue;
        }
        ASSERT_EQ(pair.size(), 2u) << what;
        // T1 books on the discount account, T2 is countered by it, and T1's counter account is the
        // source's KONTO.
        EXPECT_EQ(pair[0]->KONTO, c.account) << what;
        EXPECT_EQ(pair[1]->GKONTO, c.account) << what;
        EXPECT_EQ(pair[0]->GKONTO, c.konto) << what;
    }
}

TEST(JournalSkonto, RunsRefreshMarkAndNumberThePairs)
{
    auto doc = period();
    ov_xml_buchung &s = addSource(*doc, "{s}");
    Env run;
    ov_journalSkontoRun(*doc, 8, run.env());

    // A second run adds and changes nothing.
    ovJournalSkontoResult r = ov_journalSkontoRun(*doc, 10, run.env());
    EXPECT_TRUE(r.booked);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(doc->BUCHUNGEN_LIST.size(), 10u);

    // Amount and text follow the source; ids, numbers and marks stay.
    s.SK_BETRAG = "25.00";
    s.TEXT = "Zahlung Meier R17";
    // A mark set by hand on T1 must survive the refresh below.
    doc->BUCHUNGEN_LIST[8]->PRF = "2";
    r = ov_journalSkontoRun(*doc, 10, run.env());
    EXPECT_TRUE(r.changed);
    auto pair = pairOf(*doc, "{s}");
    ASSERT_EQ(pair.size(), 2u);
    for (const ov_xml_buchung *t : pair) {
        EXPECT_EQ(t->BETRAG, "25.00");
        EXPECT_EQ(t->TEXT, "Skonto/Zahlung Meier R17");
    }
    // The refresh rewrites the amount and text in place but keeps SEQ, BID and PRF.
    EXPECT_EQ(pair[0]->SEQ, "Umbuchungen/00000008");
    EXPECT_EQ(pair[0]->BID, "{t1}");
    EXPECT_EQ(pair[0]->PRF, "2");
    EXPECT_EQ(doc->BUCHUNGEN_LIST.size(), 10u);

    // Source, T1 and T2 deleted together: refreshed, still marked.
    for (size_t i = 7; i < 10; ++i)
        doc->BUCHUNGEN_LIST[i]->DEL = "1";
    // With source and pair all deleted, the amount still follows the source while the deletion
    // marks stay.
    s.SK_BETRAG = "26.00";
    ov_journalSkontoRun(*doc, 10, run.env());
    pair = pairOf(*doc, "{s}");
    EXPECT_EQ(pair[0]->BETRAG, "26.00");
    EXPECT_EQ(pair[0]->DEL, "1");
    EXPECT_EQ(pair[1]->DEL, "1");
    for (size_t i = 7; i < 10; ++i)
        doc->BUCHUNGEN_LIST[i]->DEL.reset();

    // Without its amount the source loses its pair: both marked, nothing
    // new; an empty amount the same, however often it runs.
    for (const kel_xml2_str &amount : std::vector<kel_xml2_str>{std::string(), std::nullopt}) {
        s.SK_BETRAG = amount;
        // Running twice shows that marking is stable and appends nothing on the second pass.
        for (int i = 0; i < 2; ++i) {
            r = ov_journalSkontoRun(*doc, 10, run.env());
            EXPECT_FALSE(r.booked);
            EXPECT_EQ(doc->BUCHUNGEN_LIST.size(), 10u);
            EXPECT_EQ(doc->BUCHUNGEN_LIST[8]->DEL, "1");
            EXPECT_EQ(doc->BUCHUNGEN_LIST[9]->DEL, "1");
            // Only the pair is marked deleted, never the source.
            EXPECT_FALSE(s.DEL);
        }
    }
    // Only the first run drew ids ({t1}, {t2}); every later run drew none.
    EXPECT_EQ(run.ids, 2) << "no running numbers or ids used up";
    for (size_t i = 8; i < 10; ++i)
        doc->BUCHUNGEN_LIST[i]->DEL.reset();

    // A counter account that became a general-ledger account: marked too.
    s.SK_BETRAG = "20.00";
    // Once the counter account starts with 0 the booking is no longer a source, so its pair is
    // marked deleted.
    s.KONTO = "01500";
    r = ov_journalSkontoRun(*doc, 10, run.env());
    EXPECT_EQ(doc->BUCHUNGEN_LIST[8]->DEL, "1");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[9]->DEL, "1");
}

TEST(JournalSkonto, NewPairsTakeRunningNumbersInSourceOrder)
{
    auto doc = period();
    addSource(*doc, "{s1}");
    addSource(*doc, "{s2}", "70010");
    Env run;
    ov_journalSkontoRun(*doc, 12, run.env());
    auto p1 = pairOf(*doc, "{s1}"), p2 = pairOf(*doc, "{s2}");
    ASSERT_EQ(p1.size(), 2u);
    ASSERT_EQ(p2.size(), 2u);
    // Sources are handled in list order, each taking two consecutive numbers from 12.
    EXPECT_EQ(p1[0]->SEQ, "Umbuchungen/00000012");
    EXPECT_EQ(p1[1]->SEQ, "Umbuchungen/00000013");
    EXPECT_EQ(p2[0]->SEQ, "Umbuchungen/00000014");
    EXPECT_EQ(p2[1]->SEQ, "Umbuchungen/00000015");

    // Only T1 left: a new T2 with the next number, T1 kept.
    doc->BUCHUNGEN_LIST.erase(doc->BUCHUNGEN_LIST.begin() + 10);
    ov_journalSkontoRun(*doc, 16, run.env());
    p1 = pairOf(*doc, "{s1}");
    ASSERT_EQ(p1.size(), 2u);
    EXPECT_EQ(p1[0]->SEQ, "Umbuchungen/00000012");
    // The rebuilt T2 takes the next number, 16, books on the source's counter account and carries
    // no STKZ2.
    EXPECT_EQ(p1[1]->SEQ, "Umbuchungen/00000016");
    EXPECT_EQ(p1[1]->KONTO, "40001");
    EXPECT_FALSE(p1[1]->STKZ2);
}

TEST(JournalSkonto, ThePairCarriesTheDiscountAsTheJournalWritesAmounts)
{
    struct Case {
        const char *skBetrag, *betrag;
    } cases[] = {{"20", "20.00"}, {"20.5", "20.50"}, {"1.005", "1.01"}, {"2.675", "2.68"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.skBetrag);
        auto doc = period();
        addSource(*doc, "{s}").SK_BETRAG = c.skBetrag;
        Env run;
        ov_journalSkontoRun(*doc, 8, run.env());
        const auto pair = pairOf(*doc, "{s}");
        ASSERT_EQ(pair.size(), 2u);
        EXPECT_EQ(pair[0]->BETRAG, c.betrag);
        EXPECT_EQ(pair[1]->BETRAG, c.betrag);
        // Refreshing again changes nothing.
        EXPECT_FALSE(ov_journalSkontoRun(*doc, 10, run.env()).changed);
    }
    // A text that is no amount makes no pair, and an existing pair of it is
    // marked deleted.
    for (const char *bad : {"abc", " ", "0.00", "20,50"}) {
        SCOPED_TRACE(bad);
        auto doc = period();
        ov_xml_buchung &s = addSource(*doc, "{s}");
        Env run;
        ov_journalSkontoRun(*doc, 8, run.env());
        // The bad amount arrives after the pair exists, so the existing halves must be marked
        // deleted.
        s.SK_BETRAG = bad;
        const ovJournalSkontoResult r = ov_journalSkontoRun(*doc, 10, run.env());
        EXPECT_FALSE(r.booked);
        for (const ov_xml_buchung *t : pairOf(*doc, "{s}"))
            EXPECT_EQ(t->DEL, "1");
        // The same bad amount on a fresh document shows that no pair is created at all.
        auto fresh = period();
        addSource(*fresh, "{s}").SK_BETRAG = bad;
        ov_journalSkontoRun(*fresh, 8, run.env());
        EXPECT_TRUE(pairOf(*fresh, "{s}").empty());
    }
}

// A pair booking filed in the discount account's journal (as earlier files
// have them) moves with the account when a new date takes another one.
TEST(JournalSkonto, APairInAnAccountsJournalFollowsItsAccount)
{
    auto doc = period();
    ov_xml_buchung &s = addSource(*doc, "{s}", "40001", "15.08.2020");
    Env run;
    ov_journalSkontoRun(*doc, 8, run.env());
    auto pair = pairOf(*doc, "{s}");
    ASSERT_EQ(pair.size(), 2u);
    // Slot 9 is T2, the half countered by the discount account.
    ov_xml_buchung &t2 = *doc->BUCHUNGEN_LIST[9];
    ASSERT_EQ(t2.GKONTO, "08735");
    t2.JID = "08735";
    t2.SEQ = "08735/00000009";
    // 30.06.2020 falls outside variant 2, so the discount account becomes 08730.
    s.DATUM = "30.06.2020";
    EXPECT_TRUE(ov_journalSkontoRun(*doc, 10, run.env()).changed);
    EXPECT_EQ(t2.GKONTO, "08730");
    EXPECT_EQ(t2.JID, "08730");
    // JID and the SEQ prefix follow the new account, while the number after the slash is kept.
    EXPECT_EQ(t2.SEQ, "08730/00000009") << "its running number kept";
    EXPECT_EQ(doc->BUCHUNGEN_LIST[8]->JID, "Umbuchungen") << "a pair in Umbuchungen stays there";
    EXPECT_EQ(doc->BUCHUNGEN_LIST[8]->SEQ, "Umbuchungen/00000008");
    // A second run finds T2 already in 08730's journal and changes nothing.
    EXPECT_FALSE(ov_journalSkontoRun(*doc, 10, run.env()).changed);
}

TEST(JournalSkonto, ADeletedSourceGetsNoNewPair)
{
    auto doc = period();
    ov_xml_buchung &s = addSource(*doc, "{s}");
    s.DEL = "1";
    Env run;
    ov_journalSkontoRun(*doc, 8, run.env());
    EXPECT_TRUE(pairOf(*doc, "{s}").empty());
    // A deleted source draws no ids at all.
    EXPECT_EQ(run.ids, 0);
    // With one half left, the other is not made again.
    s.DEL.reset();
    ov_journalSkontoRun(*doc, 8, run.env());
    // Drops T2, so only T1 of the pair made on the previous line remains.
    doc->BUCHUNGEN_LIST.pop_back();
    s.DEL = "1";
    doc->BUCHUNGEN_LIST[8]->DEL = "1";
    // The source is deleted again, so the missing half is not rebuilt.
    ov_journalSkontoRun(*doc, 10, run.env());
    EXPECT_EQ(pairOf(*doc, "{s}").size(), 1u);
}

TEST(JournalSkonto, OnlyPresentIdsTieAndAMissingAccountSkipsOneSource)
{
    auto doc = period();
    // A source without BID would tie every booking without SID to it.
    ov_xml_buchung &nobid = addSource(*doc, "{x}");
    // The first source now has no BID.
    nobid.BID.reset();
    addSource(*doc, "{s}", "70010");
    addSource(*doc, "{k}", "40002");
    Env run;
    ovJournalSkontoEnv env = run.env();
    // Customers get account 0, meaning no discount account; suppliers get 3730.
    env.skontoKonto = [](const char *type, const char *) { return std::string(type) == "Kunde" ? 0 : 3730; };
    const ovJournalSkontoResult r = ov_journalSkontoRun(*doc, 8, env);
    // Two customer sources meet account 0, yet the count is 1, so the source without a BID never
    // reaches the account lookup.
    EXPECT_EQ(r.withoutAccount, 1);
    EXPECT_TRUE(r.booked);
    EXPECT_EQ(pairOf(*doc, "{s}").size(), 2u);
    EXPECT_TRUE(pairOf(*doc, "{k}").empty());
    // 7 period bookings plus 3 sources plus the one pair of {s} make 12.
    EXPECT_EQ(doc->BUCHUNGEN_LIST.size(), 12u);
    // No period booking is marked deleted, so bookings without SID were not tied to the BID-less
    // source.
    for (const auto &b : doc->BUCHUNGEN_LIST)
        EXPECT_FALSE(b->DEL) << b->SEQ.value_or("");
}

} // namespace
