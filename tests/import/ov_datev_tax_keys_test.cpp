// The tax keys of a DATEV batch read back: a BU key is booked as the
// tax-rate list's code of the same kind and rate, on the booking that keeps
// it with the batch's Gegenkonto once the evaluation run has handed the keys
// of "Umbuchungen" to their partners; a key the list has nothing for refuses
// the batch. Our own export of generated journals comes back as the same
// postings with the same keys on the same accounts. The Erweiterter
// Buchungsbeleg's key, written with its six-character Konto, goes the same
// way.
#include "base/kel_cents.h"
#include "base/kel_format.h"
#include "datafiles/ov_steuer.h"
#include "exchange/ov_run_pack.h"
#include "import/core/ov_datev_export.h"
#include "import/core/ov_import_bb.h"
#include "import/core/ov_import_datev.h"
#include "ov_datev_journals_testutil.h"
#include "support/estack.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>
#include <sstream>

// Named: the suite is built in one unit with the other DATEV tests.
namespace datev_tax_keys {

ovDatevExportHead head(int year, int from, int to)
{
    ovDatevExportHead h;
    h.stamp = "20150401102030";
    h.name = "Muster GmbH";
    h.gj = "01-12";
    h.year = year;
    h.monthFrom = from;
    h.monthTo = to;
    return h;
}

// The list shipped with the program: 2 and 3 output tax, 8 and 9 input tax,
// reduced and full, with their history.
std::unique_ptr<ov_xml_steuer> shippedRates()
{
    ov_test::Stack s;
    auto rates = ov_xml_steuer_read(std::string(OV_SOURCE_DIR) + "/share/data/etc/steuer.xml", s.st);
    EXPECT_TRUE(rates) << s.text();
    return rates;
}

std::unique_ptr<ov_xml_steuer> ratesOf(std::initializer_list<std::array<const char *, 4>> entries)
{
    auto rates = ov_xml_steuer_new();
    for (const auto &[from, kz, desc, proz] : entries) {
        auto r = ov_xml_steuersatz_new();
        r->VALID_FROM = from;
        r->KZ = kz;
        r->DESC = desc;
        r->PROZ = proz;
        rates->STEUER_LIST.push_back(std::move(r));
    }
    return rates;
}

struct Read {
    int rc = 0;
    std::vector<ovImportPair> pairs;
    ovImportReadNotes notes;
    std::string errors;
};

Read read(const std::string &text, bool counter, const ov_xml_steuer *rates, int year = 2015)
{
    ovImportTextLines lines(text);
    ov_test::Stack s;
    Read r;
    r.rc = ov_import_datev_bookings(lines, year, counter, r.pairs, "importDatev()", s.st, &r.notes, rates);
    r.errors = s.text();
    return r;
}

// The pairs as the import writer files them: linked by GID.
kel_xml2_list<ov_xml_buchung> filed(std::vector<ovImportPair> &pairs)
{
    kel_xml2_list<ov_xml_buchung> list;
    for (size_t i = 0; i < pairs.size(); ++i) {
        auto main = std::make_unique<ov_xml_buchung>(*pairs[i].main);
        main->BID = kel_format("m%zu", i);
        if (pairs[i].counter) {
            auto counter = std::make_unique<ov_xml_buchung>(*pairs[i].counter);
            counter->BID = kel_format("c%zu", i);
            main->GID = counter->BID;
            counter->GID = main->BID;
            list.push_back(std::move(main));
            list.push_back(std::move(counter));
        } else {
            list.push_back(std::move(main));
        }
    }
    return list;
}

// Each tax key as the evaluation run hands it to the data centre: with the
// account of its pack booking's KONTO ("08400/3").
std::multiset<std::string> keysAtDataCentre(kel_xml2_list<ov_xml_buchung> &list)
{
    kel_xml2_list<ov_xml_buchung> pack;
    EXPECT_EQ(ov_runPackBookings(list, pack, nullptr), OV_RUN_PACK_OK);
    std::multiset<std::string> keys;
    for (const auto &b : pack)
        if (b->STKZ2 && !b->STKZ2->empty())
            keys.insert(b->KONTO.value_or("") + "/" + *b->STKZ2);
    return keys;
}

// Kasse: a sale on 08400 with U 3 "Umsatzsteuer voll", and a customer's
// payment with a discount of key 3, as the journal stores them.
std::unique_ptr<ov_xml_buchungen> kasse()
{
    auto doc = ov_xml_buchungen_new();
    auto sale = ov_xml_buchung_new();
    sale->JID = "01000";
    sale->SEQ = "01000/00000001";
    sale->BID = "{sale}";
    sale->DATUM = "05.03.2015";
    sale->GKONTO = "01000";
    sale->KONTO = "08400";
    sale->SH = "H";
    sale->BETRAG = "119.00";
    sale->STKZ2 = "3";
    sale->BELEG = "KA-1";
    sale->TEXT = "Verkauf";
    doc->BUCHUNGEN_LIST.push_back(std::move(sale));
    auto pay = ov_xml_buchung_new();
    pay->JID = "01000";
    pay->SEQ = "01000/00000002";
    pay->BID = "{pay}";
    pay->DATUM = "20.03.2015";
    pay->GKONTO = "01000";
    pay->KONTO = "40001";
    pay->SH = "H";
    pay->BETRAG = "1166.20";
    pay->SK_BETRAG = "23.80";
    pay->SK_STKZ = "3";
    pay->BELEG = "KA-5";
    pay->TEXT = "Zahlung";
    doc->BUCHUNGEN_LIST.push_back(std::move(pay));
    ov_test::SkontoEnv ids;
    ov_journalSkontoRun(*doc, 3, ids.env());
    return doc;
}

// Seen: `KA-1 08400/3` came back as `01000/9`, the discount `KA-5 08730/3`
// as `40001/9`: output tax read back as input tax, on the other account.
TEST(DatevTaxKeys, OwnExportComesBackWithItsKeysOnTheirAccounts)
{
    auto doc = kasse();
    const std::multiset<std::string> journal = keysAtDataCentre(doc->BUCHUNGEN_LIST);
    ASSERT_EQ(journal, (std::multiset<std::string>{"08400/3", "08730/3"}));
    const std::string text = ov_datev_export_text(head(2015, 3, 0), doc->BUCHUNGEN_LIST, nullptr);
    const auto rates = shippedRates();
    for (bool counter : {false, true}) {
        SCOPED_TRACE(counter ? "with counter-bookings" : "without");
        Read r = read(text, counter, rates.get());
        ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
        ASSERT_EQ(r.pairs.size(), 3u);
        // The booking's Konto column (GKONTO) is the batch's Gegenkonto, the
        // account the key goes with; a counter-booking has it as KONTO, and
        // its U then shows the key beside it.
        for (size_t i : {0u, 2u}) {
            const ovImportPair &p = r.pairs[i];
            const ov_xml_buchung &keyed = counter ? *p.counter : *p.main;
            EXPECT_EQ(keyed.STKZ2, "3");
            if (counter) {
                EXPECT_FALSE(p.main->STKZ2);
                EXPECT_EQ(p.counter->KONTO, p.main->GKONTO);
            }
        }
        EXPECT_EQ(r.pairs[0].main->GKONTO, "08400");
        EXPECT_EQ(r.pairs[2].main->GKONTO, "08730");
        auto list = filed(r.pairs);
        EXPECT_EQ(keysAtDataCentre(list), journal);
    }
}

// The list is the user's: a key is booked by kind and rate in force on the
// booking's day, whatever code the list gives them; a key the list has no
// entry of that kind and rate for, and a key with no meaning, are named.
TEST(DatevTaxKeys, KeysAreBookedByKindAndRateOfTheList)
{
    // Output tax full under code 5, input tax full under 1 and also under
    // 9, reduced output tax under 2 only since 2021, nothing for reduced
    // input tax; the half year of lower rates in 2020.
    const auto rates = ratesOf({{"01.01.2007", "5", "Umsatzsteuer 19 %", "19.00"},
                                {"01.07.2020", "5", "Umsatzsteuer 16 %", "16.00"},
                                {"01.01.2021", "5", "Umsatzsteuer 19 %", "19.00"},
                                {"01.01.2007", "1", "VSt voll", "19.00"},
                                {"01.01.2007", "9", "Abziehbare Vorsteuer", "19.00"},
                                {"01.07.2020", "9", "Abziehbare Vorsteuer", "16.00"},
                                {"01.01.2021", "9", "Abziehbare Vorsteuer", "19.00"},
                                {"01.01.2021", "2", "Umsatzsteuer ermäßigt", "7.00"}});
    struct Case {
        const char *bu;
        int year;
        const char *key;     // booked, nullptr: none
        const char *refusal; // the batch refused, nullptr: read
    } const cases[] = {
        {"3", 2015, "5", nullptr},
        {"\"3\"", 2020, "5", nullptr}, // 16 % on 05.08.2020: the same code
        {"9", 2015, "9", nullptr},     // its own number among two that fit
        {"9", 2020, "9", nullptr},
        {"2", 2021, "2", nullptr},
        {"", 2015, nullptr, nullptr},
        {"0", 2015, nullptr, nullptr},
        {"2", 2015, nullptr, "Zeile 3: BU-Schlüssel '2' ohne Steuersatz in der Steuerliste"},
        {"8", 2021, nullptr, "Zeile 3: BU-Schlüssel '8' ohne Steuersatz in der Steuerliste"},
        {"5", 2015, nullptr, "Zeile 3: BU-Schlüssel '5' ohne Steuersatz in der Steuerliste"},
        {"40", 2015, nullptr, nullptr}, // no tax, as the batch says
        {"x", 2015, nullptr, "Zeile 3: BU-Schlüssel 'x' ohne Steuersatz in der Steuerliste"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.bu) + " in " + std::to_string(c.year));
        const std::string text = std::string("\"EXTF\";300;21\r\nUmsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen\r\n") +
                                 "1,00;S;;;;;1200;8400;" + c.bu + ";0508\r\n";
        Read r = read(text, false, rates.get(), c.year);
        if (c.refusal) {
            EXPECT_EQ(r.rc, OV_IMPORT_READ_FAILED);
            EXPECT_EQ(r.notes.refusal, c.refusal);
            EXPECT_TRUE(r.pairs.empty());
            continue;
        }
        ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
        ASSERT_EQ(r.pairs.size(), 1u);
        EXPECT_EQ(r.pairs[0].main->STKZ2, c.key ? kel_xml2_str(c.key) : std::nullopt);
    }
    // Without any list nothing is guessed.
    const auto none = ov_xml_steuer_new();
    EXPECT_EQ(read("Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen\r\n1,00;S;;;;;1200;8400;3;0508\r\n", false,
                   none.get())
                  .notes.refusal,
              "Zeile 2: BU-Schlüssel '3' ohne Steuersatz in der Steuerliste");
}

// Seen: a batch with key 40 ("no automatic tax") on line 4 and key 5 on
// line 5 was refused for line 4 alone. A key the DATEV format documents
// without a tax (1 tax-free, 40 the automatic tax switched off) books its
// line without a key, as the batch's writer meant; a key it documents with a
// tax the list has no rate for refuses the batch, and every such line is
// named, not only the first.
TEST(DatevTaxKeys, KeysWithoutATaxBookWithoutOneAndEveryRefusedLineIsNamed)
{
    const auto rates = shippedRates();
    const std::string head = "\"EXTF\";300;21\r\nUmsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen\r\n";
    auto booking = [](const std::string &bu) { return "1,00;S;;;;;1200;8400;" + bu + ";0508\r\n"; };
    for (const char *bu : {"40", "\"40\"", "1", "\"01\""}) {
        for (bool counter : {false, true}) {
            SCOPED_TRACE(std::string(bu) + (counter ? " with counter-bookings" : ""));
            Read r = read(head + booking("3") + booking(bu) + booking("9"), counter, rates.get());
            ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.notes.refusal;
            ASSERT_EQ(r.pairs.size(), 3u);
            const ov_xml_buchung &keyOf1 = counter ? *r.pairs[0].counter : *r.pairs[0].main;
            EXPECT_EQ(keyOf1.STKZ2, "3");
            EXPECT_FALSE(r.pairs[1].main->STKZ2);
            if (counter) {
                EXPECT_FALSE(r.pairs[1].counter->STKZ2);
            }
            EXPECT_TRUE(r.notes.passedOver.empty());
        }
    }
    // Keys of a tax the list has no rate for: the reduced and full rates of
    // the other numbering (4-7), intra-Community acquisition (18, 19), the
    // reverse charge (91, 92, 94); and keys this reader gives no meaning.
    for (const char *bu : {"4", "5", "6", "7", "18", "19", "91", "92", "94", "20", "x"}) {
        SCOPED_TRACE(bu);
        Read r = read(head + booking("3") + booking(bu), false, rates.get());
        EXPECT_EQ(r.rc, OV_IMPORT_READ_FAILED);
        EXPECT_TRUE(r.pairs.empty());
        EXPECT_EQ(r.notes.refusal, kel_format("Zeile 4: BU-Schlüssel '%s' ohne Steuersatz in der Steuerliste", bu));
    }
    // The batch as it was seen, and one more line of a key refused: both
    // refused lines are named, the ones that book are not.
    Read seen = read(head + booking("3") + booking("40") + booking("5") + booking("1") + booking("91"), false,
                     rates.get());
    EXPECT_EQ(seen.rc, OV_IMPORT_READ_FAILED);
    EXPECT_TRUE(seen.pairs.empty());
    EXPECT_EQ(seen.notes.refusal, "Zeile 5: BU-Schlüssel '5' ohne Steuersatz in der Steuerliste\n"
                                  "Zeile 7: BU-Schlüssel '91' ohne Steuersatz in der Steuerliste");
    EXPECT_NE(seen.errors.find("Zeile 7: BU-Schlüssel '91'"), std::string::npos) << seen.errors;
}

// What the independent checker reads of a batch: each booking line's
// posting "<Konto> <S|H> <cents> <Gegenkonto> <BU>".
std::multiset<std::string> checkerPostings(const std::string &text)
{
    ov_test::TempDir dir;
    const std::string path = dir.path() + "/export.csv";
    std::ofstream(path, std::ios::binary) << text;
    int status = 0;
    const std::string out = ov_test::shell_out(
        "python3 " + ov_test::shell_quote(std::string(OV_TEST_SOURCE_DIR) + "/datev_check.py") + " --postings " +
            ov_test::shell_quote(path) + " 2>/dev/null",
        &status);
    EXPECT_EQ(status, 0) << out;
    std::multiset<std::string> postings;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        postings.insert(line);
    return postings;
}

// 30 generated journals with discounts, counter-bookings and every key the
// shipped list holds, exported and imported again, with and without
// counter-bookings: each batch line is booked once as the same posting
// (account, side, amount), the accounts balance as in the journal, and each
// key reaches the data centre with the batch line's Gegenkonto.
TEST(DatevTaxKeys, GeneratedJournalsComeBackAsTheSamePostingsAndKeys)
{
    const auto rates = shippedRates();
    ov_test::JournalKeys keys;
    keys.discount = {"2", "3", "8", "9"};
    keys.booking = {"2", "3", "8", "9"};
    keys.counter = {2, 3, 8, 9};
    std::set<std::string> keysSeen;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const ov_test::GeneratedJournal j = ov_test::generateJournal(seed, keys);
        const std::string text = ov_datev_export_text(head(2015, 3, 0), j.doc->BUCHUNGEN_LIST, nullptr);
        const std::multiset<std::string> batch = checkerPostings(text);
        std::multiset<std::string> want, wantKeys;
        for (const std::string &line : batch) {
            std::istringstream in(line);
            std::string konto, side, cents, gegen, bu;
            in >> konto >> side >> cents >> gegen >> bu;
            want.insert(konto + " " + side + " " + cents + " " + gegen);
            if (bu != "-") {
                wantKeys.insert(gegen + "/" + bu);
                keysSeen.insert(bu);
            }
        }
        for (bool counter : {false, true}) {
            SCOPED_TRACE(counter ? "with counter-bookings" : "without");
            Read r = read(text, counter, rates.get());
            ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
            std::multiset<std::string> got;
            std::map<std::string, int64_t> balances;
            for (const ovImportPair &p : r.pairs) {
                const ov_xml_buchung &m = *p.main;
                const int64_t c = *kel_cents_stored(*m.BETRAG);
                got.insert(*m.KONTO + " " + *m.SH + " " + std::to_string(c) + " " + *m.GKONTO);
                balances[*m.KONTO] += *m.SH == "S" ? c : -c;
                balances[*m.GKONTO] -= *m.SH == "S" ? c : -c;
            }
            std::erase_if(balances, [](const auto &kv) { return kv.second == 0; });
            EXPECT_EQ(got, want);
            EXPECT_EQ(balances, j.balances);
            auto list = filed(r.pairs);
            EXPECT_EQ(keysAtDataCentre(list), wantKeys);
        }
    }
    EXPECT_EQ(keysSeen, (std::set<std::string>{"2", "3", "8", "9"}));
}

// Seen: "012009" (key 9 with Konto 01200) against 08400, imported with
// counter-bookings, reached the data centre as 08400/9.
TEST(EbbTaxKeys, KeyStaysWithTheKontoItWasWrittenWith)
{
    const std::string head = "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFCssel;Text\r\n";
    struct Case {
        const char *soll, *haben, *konto, *gegenkonto, *key;
    } cases[] = {
        {"119,00", "", "012009", "08400", "01200/9"},
        {"", "119,00", "012009", "08400", "01200/9"},
        {"-50,00", "", "084003", "01000", "08400/3"},
        {"10,70", "", "01200/2", "4300", "01200/2"}, // a '/' before the key
        {"10,00", "", "01200", "08400", ""},         // five characters: no key
    };
    for (const Case &c : cases)
        for (bool counter : {false, true}) {
            SCOPED_TRACE(std::string(c.konto) + (counter ? " with counter-bookings" : " without"));
            const std::string text = head + kel_format("02.03.2015;03/2015;%s;%s;%s;%s;;;Text\r\n", c.soll,
                                                       c.haben, c.konto, c.gegenkonto);
            ovImportTextLines lines(text);
            ov_test::Stack s;
            std::vector<ovImportPair> pairs;
            ASSERT_EQ(ov_import_ebb_bookings(lines, counter, pairs, "importEbb()", s.st), OV_IMPORT_READ_OK)
                << s.text();
            ASSERT_EQ(pairs.size(), 1u);
            const int keyed = (pairs[0].main->STKZ2 ? 1 : 0) + (pairs[0].counter && pairs[0].counter->STKZ2 ? 1 : 0);
            EXPECT_EQ(keyed, *c.key ? 1 : 0) << "the key is booked once";
            auto list = filed(pairs);
            const std::multiset<std::string> expected =
                *c.key ? std::multiset<std::string>{c.key} : std::multiset<std::string>{};
            EXPECT_EQ(keysAtDataCentre(list), expected);
        }
}

} // namespace datev_tax_keys
