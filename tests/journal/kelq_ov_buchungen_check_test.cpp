// The journal's one check and the bookings it guards: a rule added to the
// check reaches the entry line, the counter-booking (its dialog, and the
// counter-booking of a stored booking) and the cash-discount pairs without
// a change to their code; and with no rule added they book what they booked
// before.
#include "ov_journal_fixture.h"
#include "ov_journal_rules_testutil.h"

#include "app/kelq_ov_forms_testutil.h"
#include "journal/kelq_ov_gegenbuchung.h"
#include "journal/ov_journal_gegen.h"
#include "journal/ov_journal_line.h"
#include "journal/ov_journal_skonto.h"

#include "ui/kelq_ov_lined.h"
#include "ui/kelq_push_button.h"

namespace {

using ov_test::booking;
using ov_test::JournalFixture;
using ov_test::rowByKey;

using CheckReachGegenAnswer = ov_test::FormAnswers<kelqOVGegenbuchung>;

// A rule the program does not have, as a test adds it: "Kunden" refuses a
// booking without Beleg, the counter-booking's tax key 3 is refused, and
// "Umbuchungen" refuses a text beginning "Skonto/Sperre". Every call is
// counted by its journal and field, so a test sees which caller asked.
struct CheckReachAddedRule {
    std::vector<std::string> asked;
    CheckReachAddedRule()
    {
        ov_journalSetExtraRule([this](const ovJournalFields &f, int field,
                                      const ovJournalKind &journal) -> std::optional<ovJournalFault> {
            asked.push_back(journal.key.toStdString() + ":" + std::to_string(field));
            if (field < 0 && journal.key == "Kunden" && f[OVJ_BELEG].isEmpty())
                return ovJournalFault{OVJ_BELEG, "Beleg fehlt"};
            if (field == OVJ_STKZ && f[OVJ_STKZ] == "3")
                return ovJournalFault{OVJ_STKZ, "Steuerkennzeichen 3 gesperrt"};
            if (field < 0 && journal.key == "Umbuchungen" && f[OVJ_TEXT].startsWith("Skonto/Sperre"))
                return ovJournalFault{OVJ_TEXT, "Skonto gesperrt"};
            return std::nullopt;
        });
    }
    ~CheckReachAddedRule() { ov_journalSetExtraRule(nullptr); }
    bool askedIn(const std::string &journalField) const
    {
        return std::find(asked.begin(), asked.end(), journalField) != asked.end();
    }
};

ov_test::TableLookups checkReachRatesUpTo9()
{
    ov_test::TableLookups l;
    l.rateFrom = 9;
    return l;
}

// A "Kunden" line typed whole: 16.05.2015, customer 40001, Soll 50.00
// against 01200, no Beleg.
void typeCheckReachKundenLine(ovJournalLine &line)
{
    line.setJournal(ovJournalKind::of("Kunden", '4', '6'), false, 0);
    const char *typed[] = {"16", "05", "2015", "", "", "4", "0001", "", "", "", "5000", "", "0", "1200", "", "", "", "",
                           "Zahlung"};
    for (int i = 0; i < OVJ_FIELDS; ++i)
        line.setField(i, QString::fromUtf8(typed[i]));
}

// The entry line without a window: the rule is the line's.
TEST(JournalCheckReach, ARuleAddedToTheCheckReachesTheEntryLine)
{
    const ov_test::TableLookups lookups = checkReachRatesUpTo9();
    ovJournalLine line;
    typeCheckReachKundenLine(line);
    const auto noQuestion = [](int) { return 1; };
    EXPECT_FALSE(line.check(-1, lookups, noQuestion, nullptr));
    CheckReachAddedRule rule;
    const std::optional<ovJournalFault> fault = line.check(-1, lookups, noQuestion, nullptr);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->message, "Beleg fehlt");
    line.setField(OVJ_BELEG, "R1");
    EXPECT_FALSE(line.check(-1, lookups, noQuestion, nullptr));
}

// The counter-booking dialog's keys and a made booking are checked by the
// same rules: a booking the program makes passes what a typed one passes,
// its texts counted as not typed.
TEST(JournalCheckReach, TheCounterKeysAndAMadeBookingGoThroughTheOneCheck)
{
    ov_test::TableLookups lookups;
    lookups.rates = {{2, "16.05.2015"}};
    ovJournalLine line;
    typeCheckReachKundenLine(line);
    // As before the rule: U empty, "0" and a key with a rate on the date
    // pass, any other key is refused with the entry line's message.
    struct Case {
        const char *u;
        const char *message;
    };
    for (const Case &c : {Case{"", nullptr}, Case{"0", nullptr}, Case{"2", nullptr},
                          Case{"3", "Ungültiges Steuerkennzeichen"}, Case{"7", "Ungültiges Steuerkennzeichen"}}) {
        SCOPED_TRACE(c.u);
        const std::optional<ovJournalFault> f = line.checkCounterKeys(c.u, "100", lookups);
        EXPECT_EQ(f ? f->message : std::string(), c.message ? c.message : "");
        if (f) {
            EXPECT_EQ(f->field, OVJ_STKZ);
        }
    }
    lookups.rates.insert({3, "16.05.2015"});
    EXPECT_FALSE(line.checkCounterKeys("3", "", lookups));
    {
        CheckReachAddedRule rule;
        const std::optional<ovJournalFault> f = line.checkCounterKeys("3", "", lookups);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->message, "Steuerkennzeichen 3 gesperrt");
        // A new Kunden row's counter-booking stays in "Kunden".
        EXPECT_TRUE(rule.askedIn("Kunden:" + std::to_string(OVJ_STKZ))) << ::testing::PrintToString(rule.asked);
    }

    // A booking the program makes: a text longer than the entry line takes
    // is no fault of a booking nobody typed.
    auto made = booking("Umbuchungen", 5, "16.05.2015", "08800", "S", "3.00", "40001");
    made->TEXT = "Skonto/" + std::string(128, 'x');
    const ovJournalKind umbuchungen = ovJournalKind::of("Umbuchungen", '4', '6');
    EXPECT_FALSE(ov_journalCheckBooking(*made, umbuchungen, false, lookups));
    made->DATUM = "31.02.2015";
    const std::optional<ovJournalFault> f = ov_journalCheckBooking(*made, umbuchungen, false, lookups);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->message, "Ungültiges Datum");
}

// The discount run asks the check of each pair as it would store it; a
// source whose pair is refused gets neither half, keeps a pair it has
// unchanged, and the others are booked as without the rule, also one whose
// fault is its source's.
TEST(JournalCheckReach, TheDiscountRunBooksOnlyPairsTheCheckPasses)
{
    const ov_test::TableLookups lookups = checkReachRatesUpTo9();
    auto doc = ov_xml_buchungen_new();
    for (const char *text : {"Zahlung", "Sperre 1", "Zahlung 2"}) {
        auto s = booking("01200", static_cast<int>(doc->BUCHUNGEN_LIST.size()) + 1, "15.05.2015", "01200", "H",
                         "100.00", "40001");
        s->SK_BETRAG = std::string("2.00");
        s->TEXT = std::string(text);
        doc->BUCHUNGEN_LIST.push_back(std::move(s));
    }
    // A discount's tax key without a rate, as a booking read from elsewhere
    // may hold it: the pair carries the source's fault, which the journal
    // holds already, and is booked as before.
    doc->BUCHUNGEN_LIST[2]->SK_STKZ = std::string("12");
    int bids = 0;
    ovJournalSkontoEnv env;
    env.vzLieferant = '6';
    env.skontoKonto = [](const char *, const char *) { return 8800; };
    env.newBid = [&bids] { return "{pair-" + std::to_string(++bids) + "}"; };
    env.check = [&lookups](const ov_xml_buchung &pair, const ov_xml_buchung &source) -> std::optional<std::string> {
        if (std::optional<ovJournalFault> f = ov_journalCheckMade(pair, source, false, lookups))
            return f->message;
        return std::nullopt;
    };
    auto without = ov_xml_buchungen_new();
    for (const auto &b : doc->BUCHUNGEN_LIST)
        without->BUCHUNGEN_LIST.push_back(std::make_unique<ov_xml_buchung>(*b));

    // Without the rule the check passes every pair: the run books what it
    // booked with no check at all.
    {
        auto unchecked = ov_xml_buchungen_new();
        for (const auto &b : doc->BUCHUNGEN_LIST)
            unchecked->BUCHUNGEN_LIST.push_back(std::make_unique<ov_xml_buchung>(*b));
        ovJournalSkontoEnv plain = env;
        plain.check = nullptr;
        bids = 0;
        ov_journalSkontoRun(*unchecked, 10, plain);
        bids = 0;
        const ovJournalSkontoResult r = ov_journalSkontoRun(*without, 10, env);
        EXPECT_EQ(r.refused, 0);
        ASSERT_EQ(without->BUCHUNGEN_LIST.size(), 9u);
        for (size_t i = 0; i < without->BUCHUNGEN_LIST.size(); ++i)
            EXPECT_EQ(ov_test::bookingFields(*without->BUCHUNGEN_LIST[i]), ov_test::bookingFields(*unchecked->BUCHUNGEN_LIST[i]))
                << i;
    }

    CheckReachAddedRule rule;
    bids = 0;
    const ovJournalSkontoResult r = ov_journalSkontoRun(*doc, 10, env);
    EXPECT_EQ(r.refused, 1);
    EXPECT_EQ(r.refusal, "Skonto gesperrt");
    EXPECT_TRUE(rule.askedIn("Umbuchungen:-1"));
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 7u);
    std::vector<std::string> pairs;
    for (const auto &b : doc->BUCHUNGEN_LIST)
        if (b->SID)
            pairs.push_back(*b->SEQ + " " + *b->TEXT);
    EXPECT_EQ(pairs, (std::vector<std::string>{"Umbuchungen/00000010 Skonto/Zahlung", "Umbuchungen/00000011 Skonto/Zahlung",
                                               "Umbuchungen/00000012 Skonto/Zahlung 2",
                                               "Umbuchungen/00000013 Skonto/Zahlung 2"}));

    // A pair booked before keeps what it holds when its source's change
    // is refused.
    doc->BUCHUNGEN_LIST[0]->TEXT = std::string("Sperre 0");
    const auto before = ov_test::bookingFields(*doc->BUCHUNGEN_LIST[3]);
    const ovJournalSkontoResult again = ov_journalSkontoRun(*doc, 20, env);
    EXPECT_EQ(again.refused, 2);
    EXPECT_EQ(doc->BUCHUNGEN_LIST.size(), 7u);
    EXPECT_EQ(ov_test::bookingFields(*doc->BUCHUNGEN_LIST[3]), before);
}

// The counter-booking of a stored booking, now made by the mirror a commit
// makes: over bookings of every kind of journal with every field a booking
// may hold, it is the stored booking with the fields the counter-booking
// changes, and no other.
TEST(JournalCheckReach, TheCounterBookingOfAStoredBookingChangesOnlyItsOwnFields)
{
    struct Case {
        const char *jid;
        const char *sh;
        int stkz, kst;
    };
    for (const Case &c : {Case{"Kunden", "H", -1, 100}, Case{"01200", "S", 2, -1}, Case{"01200", "H", -1, -1},
                          Case{"Korrekturen", "X", 0, 7}, Case{"40001", "", 9, 999}}) {
        SCOPED_TRACE(std::string(c.jid) + " " + c.sh);
        auto s = booking(c.jid, 3, "16.05.2015", "40001", c.sh, "50.00", "01200");
        s->GID = "{new}";
        int value = 0;
        for (kel_xml2_str ov_xml_buchung::*m :
             {&ov_xml_buchung::GKONTO_NZ, &ov_xml_buchung::KONTO_NZ, &ov_xml_buchung::STKZ, &ov_xml_buchung::STKZ2,
              &ov_xml_buchung::STAT1, &ov_xml_buchung::STAT2, &ov_xml_buchung::BELEG, &ov_xml_buchung::TEXT,
              &ov_xml_buchung::SK_BETRAG, &ov_xml_buchung::SK_STKZ, &ov_xml_buchung::IMP, &ov_xml_buchung::PRF,
              &ov_xml_buchung::SID, &ov_xml_buchung::DEL})
            s.get()->*m = "v" + std::to_string(++value);
        std::map<std::string, std::string> want = ov_test::bookingFields(*s);
        want["BID"] = "{new}";
        want["GID"] = *s->BID;
        want["SEQ"] = std::string(c.jid) + "/00000009";
        want["KONTO"] = *s->GKONTO;
        want["KONTO_NZ"] = *s->GKONTO_NZ;
        want["GKONTO"] = *s->KONTO;
        want["GKONTO_NZ"] = *s->KONTO_NZ;
        want["SH"] = std::string(c.sh) == "H" ? "S" : "H";
        want["PRF"] = "1";
        for (const char *gone : {"SK_BETRAG", "SK_STKZ", "SID", "DEL", "STKZ2", "STAT2"})
            want.erase(gone);
        if (c.stkz != -1)
            want["STKZ2"] = std::to_string(c.stkz);
        if (c.kst != -1)
            want["STAT2"] = std::to_string(c.kst);
        ovJournalLine line;
        line.setCounterKeys(c.stkz, c.kst);
        EXPECT_EQ(ov_test::bookingFields(*line.counterOf(*s, 9)), want);
    }
}

using JournalCheckWindow = JournalFixture;

// In the window: the rule reaches the counter-booking of a stored booking
// (no dialog while the booking fails it) and the dialog's Speichern.
TEST_F(JournalCheckWindow, ARuleAddedToTheCheckReachesTheCounterBooking)
{
    build();
    auto rates = ov_xml_steuer_new();
    for (const char *kz : {"2", "3"}) {
        auto r = ov_xml_steuersatz_new();
        r->VALID_FROM = "01.01.2007";
        r->KZ = kz;
        r->PROZ = "7.00";
        rates->STEUER_LIST.push_back(std::move(r));
    }
    ASSERT_EQ(ov_xml_steuer_write(rates.get(), data.path("etc/steuer.xml"), stack.st), 0) << stack.text();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("Kunden", 1, "15.05.2015", "01200", "H", "50.00", "40001"));
    list.push_back(booking("Kunden", 2, "15.05.2015", "01200", "H", "60.00", "40001"));
    list.back()->BELEG = "R2";
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    choose("Kunden");
    CheckReachAddedRule rule;

    // Without Beleg the booking fails the rule: no dialog, the rule's
    // message, nothing stored.
    const std::string before = ov_test::fileBytes(bookingsFile());
    {
        CheckReachGegenAnswer none([](kelqOVGegenbuchung &d) { return d.result(); });
        journal->list()->selectItem(rowByKey(*journal, "Kunden/00000001"));
        journal->textEdit()->setFocus();
        press(Qt::Key_F5);
        EXPECT_EQ(none.runs, 0);
        EXPECT_EQ(seenTexts(), "Beleg fehlt\n");
        EXPECT_EQ(ov_test::fileBytes(bookingsFile()), before);
        dialogs->seen.clear();
    }

    // With Beleg the dialog comes, and its Speichern asks the rule of U.
    std::string refused;
    CheckReachGegenAnswer answer([&](kelqOVGegenbuchung &d) {
        EXPECT_TRUE(kelq_test::showActive(d));
        QTest::keyClick(d.uField(), '3');
        d.saveButton()->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(ov_test::fileBytes(bookingsFile()), before);
        refused = seenTexts();
        dialogs->seen.clear();
        d.uField()->clear();
        QTest::keyClick(d.uField(), '2');
        d.saveButton()->click();
        d.hide();
        return d.result();
    });
    journal->list()->selectItem(rowByKey(*journal, "Kunden/00000002"));
    journal->textEdit()->setFocus();
    press(Qt::Key_F5);
    EXPECT_EQ(answer.runs, 1);
    EXPECT_EQ(refused, "Steuerkennzeichen 3 gesperrt\n");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 3u);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[2]->STKZ2, "2");
    EXPECT_TRUE(rule.askedIn("Kunden:" + std::to_string(OVJ_STKZ))) << ::testing::PrintToString(rule.asked);
}

TEST_F(JournalCheckWindow, TheDiscountRunNamesAPairTheRuleRefusesOnce)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "100.00", "40001"));
    list.back()->SK_BETRAG = std::string("2.00");
    list.back()->TEXT = std::string("Sperre");
    list.push_back(booking("01200", 2, "15.05.2015", "01200", "H", "100.00", "40002"));
    list.back()->SK_BETRAG = std::string("3.00");
    list.back()->TEXT = std::string("Zahlung");
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    CheckReachAddedRule rule;
    ASSERT_EQ(journal->skontoBuchungen(), 0);
    EXPECT_EQ(seenTexts(), "Skontobuchung nicht erstellt: Skonto gesperrt\n");
    dialogs->seen.clear();
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    std::vector<std::string> pairs;
    for (const auto &b : doc->BUCHUNGEN_LIST)
        if (b->SID)
            pairs.push_back(*b->TEXT);
    EXPECT_EQ(pairs, (std::vector<std::string>{"Skonto/Zahlung", "Skonto/Zahlung"}));
    ASSERT_EQ(journal->skontoBuchungen(), 0);
    EXPECT_EQ(seenTexts(), "") << "named once";
}

} // namespace
