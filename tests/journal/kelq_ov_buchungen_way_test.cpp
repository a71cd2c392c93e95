// The way of a typed amount and date through the journal window: from the
// keys typed into the entry line to the booking in the written file, in
// every kind of journal that takes bookings and in every check mode, with
// nothing the list shows taken back on the way.
#include "ov_journal_fixture.h"
#include "ov_journal_rules_testutil.h"

#include "base/kel_cents.h"
#include "datafiles/ov_info.h"

#include <random>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;
using ov_test::rowByKey;

struct JournalWay : JournalFixture {
    void SetUp() override
    {
        JournalFixture::SetUp();
        chart = {{"Sachkonto", "1200", "Bank", "1", "S A T"}, {"Sachkonto", "4210", "Miete", "", ""},
                 {"Sachkonto", "8800", "Gewährte Skonti", "", ""}, {"Kunde", "0001", "Kunde A", "", ""},
                 {"Lieferant", "0001", "Lieferant A", "", ""}};
    }

    // Every value cell of every row of the list shows a text that is no
    // value: a way that took a value back from what the list shows would
    // store it, and the booking would not hold what was typed.
    void scramble()
    {
        kelQOVListView *l = journal->list();
        for (int r = 0; r < l->topLevelItemCount(); ++r)
            for (int c = 0; c <= OVJ_COL_TEXT; ++c)
                l->topLevelItem(r)->setText(c, QStringLiteral("#%1").arg(c));
    }

    // Clicks into field i and types text; Return unless the field moves on
    // when full. The list's texts are scrambled then.
    void typeInto(int i, const QString &text)
    {
        if (i == OVJ_TEXT)
            journal->textBox()->setFocus();
        else
            journal->entryField(i)->setFocus();
        journal->lineField(i)->selectAll();
        keys(text);
        const bool movesOn = i != OVJ_TEXT && i != OVJ_SOLL && i != OVJ_HABEN && i != OVJ_BELEG &&
                             text.size() == ov_journalFieldMaxLen(i);
        if (!movesOn)
            press(Qt::Key_Return);
        scramble();
    }

    void setFinal(bool on)
    {
        auto info = ov_xml_info_read(dir + "/info.xml", key.c_str(), stack.st);
        ASSERT_TRUE(info) << stack.text();
        if (on)
            info->IS_FINAL = "1";
        else
            info->IS_FINAL.reset();
        ASSERT_EQ(ov_xml_info_write(info.get(), dir + "/info.xml", key.c_str(), stack.st), 0) << stack.text();
    }

    void closeJournal()
    {
        if (journal) {
            journal->hide();
            delete journal.data();
        }
        window.reset();
    }
};

const ov_xml_buchung *byBeleg(const ov_xml_buchungen &doc, const std::string &beleg)
{
    for (const auto &b : doc.BUCHUNGEN_LIST)
        if (b->BELEG == beleg)
            return b.get();
    return nullptr;
}

// The Seen: digits typed into Soll became "123.45", went into the list's
// text, and the booking took its amount from there. Now the line's cents
// are what the booking stores (the test reads them from the line, the one
// hook it uses) and the list's texts are never read back: every cell of the
// list is overwritten after every field, and the file still holds the date
// and the amount as typed. Each journal kind that takes bookings, in
// normal entry, check mode (a new booking, and a stored one typed again)
// and check mode with nothing left to check; "Korrekturen", which takes the
// account only, keeps date and amount as stored and takes the account.
TEST_F(JournalWay, TypedAmountAndDateReachTheFileAsTyped)
{
    struct Case {
        const char *journal;
        int check;           // the program's check mode
        bool retype;         // check mode: the stored booking typed again
        bool haben;          // the amount under Haben
        const char *konto;   // type digit and number typed (empty: the journal's own)
        const char *gkonto;
        bool korrekturen;    // a final period's corrections: Konto only
    } cases[] = {
        {"01200/Bank", 0, false, true, "", "40001", false},
        {"Kunden", 0, false, false, "40001", "01200", false},
        {"Lieferanten", 0, false, true, "60001", "01200", false},
        {"Umbuchungen", 0, false, false, "04210", "40001", false},
        {"01200/Bank", 1, false, false, "", "40001", false},
        {"Kunden", 1, true, true, "40001", "01200", false},
        {"01200/Bank", -1, false, true, "", "40001", false},
        {"Kunden", -1, false, false, "40001", "01200", false},
        {"Korrekturen", 0, false, false, "04210", "", true},
    };
    std::mt19937 rng(8686);
    build();
    int n = 0;
    for (const Case &c : cases) {
        const std::string beleg = "W" + std::to_string(++n);
        const int day = 1 + static_cast<int>(rng() % 28);
        std::string digits(1 + rng() % 13, '0');
        for (char &d : digits)
            d = static_cast<char>('0' + rng() % 10);
        digits[0] = static_cast<char>('1' + rng() % 9);
        const std::string date = kel_format("%02d.05.2015", day);
        const std::string amount = kel_cents_text(std::stoll(digits));
        SCOPED_TRACE(std::string(c.journal) + " in check mode " + std::to_string(c.check) + ": " + digits +
                     " on the " + date);

        // The period's bookings: one to type again, one to correct, one
        // checked or unchecked as the check mode wants.
        std::vector<std::unique_ptr<ov_xml_buchung>> list;
        list.push_back(booking("Kunden", 1, date, "40001", c.haben ? "S" : "H", amount, "01200"));
        list.back()->BELEG = c.retype ? beleg : "S1";
        if (c.check != 1)
            list.back()->PRF = "2";
        if (c.korrekturen) {
            list.push_back(booking("Umbuchungen", 2, date, " DIV.", "H", amount, "40001"));
            list.back()->BELEG = beleg;
        }
        writeBookings(std::move(list));
        setFinal(c.korrekturen);
        dialogs.reset();
        ASSERT_TRUE(open(c.check == 0 ? 0 : 1));
        ASSERT_EQ(journal->checkMode(), c.check);
        choose(QString::fromUtf8(c.journal));
        ASSERT_EQ(journal->journalText(), QString::fromUtf8(c.journal));
        dialogs->seen.clear(); // "Alle Buchungen sind schon geprüft!"

        if (c.korrekturen) {
            journal->list()->selectItem(rowByKey(*journal, "Umbuchungen/00000002"));
            typeInto(OVJ_KONTO_VZ, QString::fromLatin1(c.konto).left(1));
            typeInto(OVJ_KONTO, QString::fromLatin1(c.konto).mid(1));
        } else {
            if (c.retype)
                journal->list()->selectItem(rowByKey(*journal, "Kunden/00000001"));
            typeInto(OVJ_TAG, QString::fromStdString(date.substr(0, 2)));
            typeInto(OVJ_MONAT, "05");
            if (!c.retype)
                typeInto(OVJ_JAHR, "2015");
            if (*c.konto) {
                typeInto(OVJ_KONTO_VZ, QString::fromLatin1(c.konto).left(1));
                typeInto(OVJ_KONTO, QString::fromLatin1(c.konto).mid(1));
            }
            const int side = c.haben ? OVJ_HABEN : OVJ_SOLL;
            if (c.haben && c.retype)
                typeInto(OVJ_SOLL, "");
            typeInto(side, QString::fromStdString(digits));
            EXPECT_EQ(journal->line().cents(side), std::stoll(digits)) << "the digits are the cents";
            typeInto(OVJ_GKONTO_VZ, QString::fromLatin1(c.gkonto).left(1));
            typeInto(OVJ_GKONTO, QString::fromLatin1(c.gkonto).mid(1));
            if (c.retype)
                typeInto(OVJ_STKZ, "");
            typeInto(OVJ_BELEG, QString::fromStdString(beleg));
            typeInto(OVJ_TEXT, "Weg");
        }
        EXPECT_EQ(seenTexts(), "");

        auto doc = readBookings();
        ASSERT_TRUE(doc);
        const ov_xml_buchung *b = byBeleg(*doc, beleg);
        ASSERT_TRUE(b) << "stored";
        EXPECT_EQ(b->DATUM, date);
        EXPECT_EQ(b->BETRAG, amount);
        EXPECT_EQ(b->SH, c.haben ? "S" : "H") << "under Soll the record's side is H";
        if (*c.konto) {
            EXPECT_EQ(b->GKONTO, c.konto);
        }
        if (!c.korrekturen) {
            EXPECT_EQ(b->KONTO, c.gkonto);
            EXPECT_EQ(b->TEXT, "Weg");
        }
        EXPECT_EQ(b->PRF, c.check == 0 ? std::nullopt : std::optional<std::string>("2"));
        // The document the window keeps holds the same.
        ASSERT_TRUE(journal->document());
        const ov_xml_buchung *kept = byBeleg(*journal->document(), beleg);
        ASSERT_TRUE(kept);
        EXPECT_EQ(ov_test::bookingFields(*kept), ov_test::bookingFields(*b));
        closeJournal();
    }
}

} // namespace
