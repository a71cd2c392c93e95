// Counter-bookings from the journal (button, F5 and the dialog), deleting a
// booking with those tied to it, the list's context menu and F3.
#include "ov_journal_fixture.h"

#include "app/kelq_ov_forms_testutil.h"
#include "journal/kelq_ov_gegenbuchung.h"
#include "journal/ov_journal_gegen.h"

#include "ui/kelq_msg.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTimer>

namespace {

using ov_test::booking;
using ov_test::discountFamily;
using ov_test::rowByKey;
using ov_test::fileBytes;
using ov_test::JournalFixture;

using JournalGegen = JournalFixture;

using GegenAnswer = ov_test::FormAnswers<kelqOVGegenbuchung>;

// "Speichern" pressed without typing anything.
int save(kelqOVGegenbuchung &d)
{
    // Clicks Speichern and hands back the dialog's result; it serves as the answer where nothing
    // needs typing.
    d.saveButton()->click();
    return d.result();
}

// ov_journalCounterOf builds a counter-booking from a stored one: the source's GID becomes the new
// BID and its BID the new GID, the new SEQ uses the source's journal and the given running number
// 9, KONTO and GKONTO swap, SH turns over and the discount stays with the source.
TEST(JournalGegenRules, TheCounterBookingOfAStoredBookingCarriesNoDiscount)
{
    auto s = booking("Kunden", 3, "16.05.2015", "40001", "H", "50.00", "01200");
    s->GID = "{new}";
    s->GKONTO_NZ = "01";
    s->SK_BETRAG = "1.00";
    s->SK_STKZ = "1";
    s->BELEG = "R1";
    // The third argument becomes STKZ2 and the fourth STAT2; as these calls show, -1 leaves STKZ2
    // absent.
    auto n = ov_journalCounterOf(*s, 9, -1, 100);
    EXPECT_EQ(n->BID, "{new}");
    EXPECT_EQ(n->GID, s->BID);
    EXPECT_EQ(n->JID, "Kunden");
    EXPECT_EQ(n->SEQ, "Kunden/00000009");
    EXPECT_EQ(n->KONTO, "40001");
    // The source's GKONTO_NZ 01 moves to the counter-booking's KONTO_NZ, and GKONTO_NZ stays
    // absent here.
    EXPECT_EQ(n->KONTO_NZ, "01");
    EXPECT_EQ(n->GKONTO, "01200");
    EXPECT_FALSE(n->GKONTO_NZ);
    EXPECT_EQ(n->SH, "S");
    EXPECT_FALSE(n->STKZ2);
    EXPECT_EQ(n->STAT2, "100");
    EXPECT_EQ(n->PRF, "1");
    // The discount is posted once, on the source, so the counter-booking carries neither SK_BETRAG
    // nor SK_STKZ.
    EXPECT_FALSE(n->SK_BETRAG);
    EXPECT_FALSE(n->SK_STKZ);
    EXPECT_EQ(n->BELEG, "R1");
    s->SH = "S";
    // A source on S gives a counter-booking on H, and the tax key 1 passed here arrives as STKZ2.
    EXPECT_EQ(ov_journalCounterOf(*s, 9, 1, -1)->SH, "H");
    EXPECT_EQ(ov_journalCounterOf(*s, 9, 1, -1)->STKZ2, "1");
}

// In discountFamily, record 0 is unlinked, 1 the booking, 2 its partner, and 3 and 4 its discount
// bookings; ov_journalTiedTo reports whether a record goes along with the source, and the source
// counts as tied to itself.
TEST(JournalGegenRules, OnlyPresentIdsTieBookings)
{
    auto family = discountFamily();
    const ov_xml_buchung &source = *family[1];
    std::vector<bool> tied;
    for (const auto &b : family)
        tied.push_back(ov_journalTiedTo(*b, source));
    // Only the unlinked record 0 is not tied to the booking.
    EXPECT_EQ(tied, (std::vector<bool>{false, true, true, true, true}));
    // From the partner's side the discount bookings of its partner go too.
    EXPECT_TRUE(ov_journalTiedTo(*family[3], *family[2]));
    // Two bookings without GID or SID are not tied by their absent ids.
    auto a = booking("01200", 7, "", "", "", "", "");
    auto b = booking("01200", 8, "", "", "", "", "");
    a->GID = "";
    EXPECT_FALSE(ov_journalTiedTo(*b, *a));
    EXPECT_FALSE(ov_journalIsPartner(*a, *b));
    // The partner is the record whose ids pair with the booking's.
    EXPECT_TRUE(ov_journalIsPartner(*family[2], *family[1]));
}

// A row counts as empty for deletion when no column holds text except saldo and key; with the
// second argument true, the Konto column, which holds the journal's own account, is ignored too.
TEST(JournalGegenRules, EmptyForDeletionLooksAtTheTextTooAndIgnoresTheJournalsAccount)
{
    ovJournalRow row;
    EXPECT_TRUE(ov_journalRowEmptyForDelete(row, false));
    row[OVJ_COL_KONTO] = "0   1200";
    EXPECT_TRUE(ov_journalRowEmptyForDelete(row, true));
    // The same Konto value makes the row non-empty once Konto is taken into account.
    EXPECT_FALSE(ov_journalRowEmptyForDelete(row, false));
    row[OVJ_COL_KONTO].clear();
    for (int c : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
        ovJournalRow one;
        one[static_cast<size_t>(c)] = "x";
        // A single value in any one of the listed columns, text included, is enough for the row
        // not to count as empty.
        EXPECT_FALSE(ov_journalRowEmptyForDelete(one, true)) << c;
    }
    row[OVJ_COL_SALDO] = "1.00";
    row[OVJ_COL_KEY] = "01200/00000001";
    // Saldo and key are ignored, so a row holding only those still counts as empty.
    EXPECT_TRUE(ov_journalRowEmptyForDelete(row, false));
}

// A new Kunden row gets its counter-booking from the dialog: Abbrechen writes nothing, Speichern
// writes both records, and a second press on a row whose partner is listed selects that partner
// instead.
TEST_F(JournalGegen, ANewKundenRowGetsItsCounterBookingThroughTheDialog)
{
    build();
    ASSERT_TRUE(open());
    choose("Kunden");
    // Kunden hides the saldo column by giving it zero width.
    EXPECT_EQ(journal->list()->columnWidth(OVJ_COL_SALDO), 0);
    EXPECT_TRUE(journal->gegenButton()->isVisible());
    // The discount fields start marked Skip in Kunden.
    EXPECT_EQ(journal->markOf(OVJ_SKONTO), kelqOVBuchungen::Mark::Skip);
    EXPECT_EQ(journal->markOf(OVJ_SKONTO_U), kelqOVBuchungen::Mark::Skip);
    journal->entryField(OVJ_TAG)->setFocus();
    // Eight digits run through Tag, Monat and Jahr, giving 16.05.2015.
    keys("16052015");
    journal->entryField(OVJ_KONTO_VZ)->setFocus();
    keys("4");
    keys("0001");
    journal->entryField(OVJ_SOLL)->setFocus();
    keys("5000");
    press(Qt::Key_Return);
    journal->entryField(OVJ_GKONTO_VZ)->setFocus();
    keys("0");
    keys("1200");
    journal->entryField(OVJ_BELEG)->setFocus();
    keys("R1");
    press(Qt::Key_Return);
    // Return in Beleg moves on to Text without committing the row.
    EXPECT_EQ(focusIndex(), OVJ_TEXT);

    // "Abbrechen" makes nothing.
    {
        GegenAnswer cancel([](kelqOVGegenbuchung &d) {
            d.cancelButton()->click();
            return d.result();
        });
        // Abbrechen closes the dialog without writing.
        journal->gegenButton()->click();
        EXPECT_EQ(cancel.runs, 1);
    }
    // No bookings file exists yet, so neither the dialog nor the typed row was saved.
    EXPECT_FALSE(std::filesystem::exists(bookingsFile()));

    bool checked = false;
    // Each kelqOVGegenbuchung dialog shown is answered by this callback and counted in runs; the
    // dialog's result is what the callback returns.
    GegenAnswer answer([&](kelqOVGegenbuchung &d) {
        EXPECT_EQ(d.windowTitle(), "Gegenbuchung - k.e.l. Ovanta");
        EXPECT_EQ(d.parentWidget(), journal.data());
        // The dialog shows the mirror of the row: Konto is the row's GKonto 01200, and the row's
        // 50.00 Soll stands under Haben.
        EXPECT_EQ(d.kontoField()->fieldVal(), "01200");
        EXPECT_EQ(d.habenField()->fieldVal(), "50.00");
        EXPECT_EQ(d.sollField()->fieldVal(), "");
        EXPECT_EQ(d.gkontoField()->fieldVal(), "40001");
        EXPECT_EQ(d.dayField()->fieldVal(), "16");
        EXPECT_EQ(d.belegField()->fieldVal(), "R1");
        // Without module 4 the dialog has no KST field or caption.
        EXPECT_FALSE(d.kstField());
        EXPECT_FALSE(d.kstCaption());
        EXPECT_TRUE(kelq_test::showActive(d));
        EXPECT_EQ(d.focusWidget(), d.uField());
        // Letters are not taken; a digit fills U, which keeps the focus:
        // the next key typed would press "Speichern".
        QTest::keyClick(d.uField(), 'a');
        EXPECT_EQ(d.uField()->fieldVal(), "");
        QTest::keyClick(d.uField(), '1');
        EXPECT_EQ(d.focusWidget(), d.uField());
        checked = true;
        // Speichern writes the row and the counter-booking, and the dialog is hidden before the
        // callback returns.
        d.saveButton()->click();
        d.hide();
        return d.result();
    });
    journal->gegenButton()->click();
    EXPECT_TRUE(checked);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[0];
    const ov_xml_buchung &m = *doc->BUCHUNGEN_LIST[1];
    EXPECT_EQ(b.JID, "Kunden");
    EXPECT_EQ(m.JID, "Kunden");
    EXPECT_EQ(b.GID, m.BID);
    EXPECT_EQ(m.GID, b.BID);
    // The U digit 1 becomes STKZ2; with no KST field, STAT2 stays absent.
    EXPECT_EQ(m.STKZ2, "1");
    EXPECT_FALSE(m.STAT2);
    // PRF "1", as ov_journalCounterOf also sets it.
    EXPECT_EQ(m.PRF, "1");
    // The list's Konto column is the record's GKONTO.
    EXPECT_EQ(b.GKONTO, "40001");
    EXPECT_EQ(m.KONTO, "40001");
    EXPECT_EQ(m.GKONTO, "01200");
    EXPECT_TRUE(rowByKey(*journal, QString::fromStdString(*b.SEQ)));
    EXPECT_TRUE(rowByKey(*journal, QString::fromStdString(*m.SEQ)));
    // Both records are listed and counted.
    EXPECT_EQ(journal->countLabel()->text(), "2");

    // On a row whose partner is listed: the partner becomes current, no
    // dialog.
    journal->list()->selectItem(rowByKey(*journal, QString::fromStdString(*b.SEQ)));
    journal->gegenButton()->click();
    // Still one run: the second press showed no dialog.
    EXPECT_EQ(answer.runs, 1);
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), QString::fromStdString(*m.SEQ));
    EXPECT_EQ(seenTexts(), "");
}

// Return in the empty U field moves on to KST, so that a cost centre typed
// next lands there; Return in KST goes on to Speichern.
TEST_F(JournalGegen, ReturnInTheDialogMovesFromUToKst)
{
    // With module 4 the dialog has a KST field, which the setup without it lacks.
    modules = {4};
    build();
    ASSERT_TRUE(open());
    choose("Kunden");
    journal->entryField(OVJ_TAG)->setFocus();
    keys("16052015");
    journal->entryField(OVJ_KONTO_VZ)->setFocus();
    keys("40001");
    journal->entryField(OVJ_SOLL)->setFocus();
    keys("5000");
    journal->entryField(OVJ_GKONTO_VZ)->setFocus();
    keys("01200");
    journal->textBox()->setFocus();
    keys("Zahlung");
    bool checked = false;
    GegenAnswer answer([&](kelqOVGegenbuchung &d) {
        EXPECT_TRUE(kelq_test::showActive(d));
        EXPECT_EQ(d.focusWidget(), d.uField());
        // Each key waits 100 ms first, so focus moves made by the dialog are done before the next
        // key goes to whichever widget holds the focus.
        QTest::qWait(100);
        // The key goes to the application's focus widget, the one a user's key would reach.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(d.focusWidget(), d.kstField()) << "Return in the empty U";
        for (char c : {'0', '0', '2'}) {
            QTest::qWait(100);
            QTest::keyClick(QApplication::focusWidget(), c);
        }
        EXPECT_EQ(d.uField()->fieldVal(), "");
        EXPECT_EQ(d.kstField()->fieldVal(), "002");
        EXPECT_EQ(d.focusWidget(), d.kstField()) << "a full KST keeps the focus off Speichern";
        d.uField()->setFocus();
        // U takes one character, so a single digit fills it and the focus moves on to KST.
        QTest::keyClick(d.uField(), '1');
        EXPECT_EQ(d.focusWidget(), d.kstField()) << "a full U moves on";
        // The full KST moved into is typed over; a key past it is refused
        // in words, never dropped.
        EXPECT_EQ(d.kstField()->selectedText(), "002");
        dialogs->seen.clear();
        // 0, 0 and 3 replace the selected 002 and fill the three places; the fourth key is refused
        // with the message naming the limit.
        for (char c : {'0', '0', '3', '4'})
            QTest::keyClick(QApplication::focusWidget(), c);
        EXPECT_EQ(d.kstField()->fieldVal(), "003");
        EXPECT_EQ(seenTexts(), "Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt höchstens 3 "
                               "Zeichen auf.\n");
        EXPECT_EQ(d.focusWidget(), d.kstField());
        QTest::keyClick(d.kstField(), Qt::Key_Return);
        // Return in KST only moves the focus to Speichern; Return on the button then saves.
        EXPECT_EQ(d.focusWidget(), d.saveButton());
        EXPECT_TRUE(d.isVisible()) << "Return moved the focus only";
        checked = true;
        QTest::keyClick(d.saveButton(), Qt::Key_Return);
        d.hide();
        return d.result();
    });
    journal->gegenButton()->click();
    ASSERT_TRUE(checked);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    // STKZ2 comes from U 1, and STAT2 from KST 003 as 3.
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->STKZ2, "1");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->STAT2, "3");
}

// A stored booking with no partner gets its counter-booking in its own journal, with the dialog's
// U and KST, while a booking whose partner is stored in another journal gets nothing.
TEST_F(JournalGegen, AStoredBookingWithoutPartnerGetsOneInItsOwnJournal)
{
    modules = {4};
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("Kunden", 1, "15.05.2015", "01200", "H", "50.00", "40001"));
    // The source's discount must stay on the source alone.
    list.back()->SK_BETRAG = "1.00";
    list.back()->SK_STKZ = "1";
    list.back()->BELEG = "R1";
    list.back()->TEXT = "Zahlung";
    // A pair whose partner is stored in another journal.
    list.push_back(booking("Kunden", 2, "15.05.2015", "40001", "H", "20.00", "01200"));
    list.push_back(booking("01200", 3, "15.05.2015", "01200", "S", "20.00", "40001"));
    list[1]->GID = list[2]->BID;
    list[2]->GID = list[1]->BID;
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    choose("Kunden");
    GegenAnswer answer([](kelqOVGegenbuchung &d) {
        EXPECT_TRUE(d.kstField());
        EXPECT_TRUE(d.kstCaption());
        // setText fills U and KST directly, without going through the focus moves that keys would
        // cause.
        d.uField()->setText("1");
        d.kstField()->setText("100");
        return save(d);
    });
    journal->list()->selectItem(rowByKey(*journal, "Kunden/00000001"));
    journal->gegenButton()->click();
    EXPECT_EQ(answer.runs, 1) << seenTexts();
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 4u);
    const ov_xml_buchung &s = *doc->BUCHUNGEN_LIST[0];
    // The counter-booking is stored last and numbered 00000004, after the three stored bookings.
    const ov_xml_buchung &n = *doc->BUCHUNGEN_LIST[3];
    EXPECT_EQ(n.SEQ, "Kunden/00000004");
    // The source now carries the new BID in its GID, so the two records point at each other.
    EXPECT_EQ(n.BID, s.GID);
    EXPECT_EQ(n.GID, s.BID);
    EXPECT_EQ(n.KONTO, "01200");
    EXPECT_EQ(n.GKONTO, "40001");
    EXPECT_EQ(n.SH, "S");
    EXPECT_EQ(n.STKZ2, "1");
    EXPECT_EQ(n.STAT2, "100");
    EXPECT_EQ(n.TEXT, "Zahlung");
    EXPECT_FALSE(n.SK_BETRAG) << "the discount is posted once";
    EXPECT_FALSE(n.SK_STKZ);
    EXPECT_EQ(s.SK_BETRAG, "1.00");
    QTreeWidgetItem *added = rowByKey(*journal, "Kunden/00000004");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->text(OVJ_COL_HABEN), "50.00");
    // Accounts are listed as the type digit, three spaces and the four-digit number: 40001 reads 4
    // 0001 and 01200 reads 0   1200.
    EXPECT_EQ(added->text(OVJ_COL_KONTO), "4   0001");
    EXPECT_EQ(added->text(OVJ_COL_GKONTO), "0   1200");
    EXPECT_EQ(journal->countLabel()->text(), "4");

    // The partner is stored elsewhere: nothing is made.
    const std::string before = fileBytes(bookingsFile());
    journal->list()->selectItem(rowByKey(*journal, "Kunden/00000002"));
    journal->gegenButton()->click();
    // The file is byte for byte the same and no box came up.
    EXPECT_EQ(fileBytes(bookingsFile()), before);
    EXPECT_EQ(seenTexts(), "");
}

// The counter-booking's tax key is checked as the entry line checks one,
// on the booking's date: a key the rates do not hold is refused with the
// entry line's message, the dialog stays open and nothing is stored until
// "Speichern" finds a key that is right.
TEST_F(JournalGegen, TheDialogRefusesATaxKeyTheRatesDoNotHold)
{
    // The dialog checks its tax key against the rates file on the booking's date, and refuses any
    // key that isn't valid then with the entry line's message.
    build();
    auto rates = ov_xml_steuer_new();
    // Keys 2, 3, 8 and 9 at 7.00 percent; all but 8 apply from 2007.
    for (const char *kz : {"2", "3", "8", "9"}) {
        auto r = ov_xml_steuersatz_new();
        r->VALID_FROM = "01.01.2007";
        r->KZ = kz;
        r->PROZ = "7.00";
        rates->STEUER_LIST.push_back(std::move(r));
    }
    // 8 applies only after the booking's date.
    rates->STEUER_LIST[2]->VALID_FROM = "01.06.2015";
    // The rates are written where the journal reads them; stack.text() explains a failed write.
    ASSERT_EQ(ov_xml_steuer_write(rates.get(), data.path("etc/steuer.xml"), stack.st), 0) << stack.text();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("Kunden", 1, "15.05.2015", "01200", "H", "50.00", "40001"));
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    choose("Kunden");
    journal->list()->selectItem(rowByKey(*journal, "Kunden/00000001"));
    journal->textEdit()->setFocus();
    const std::string before = fileBytes(bookingsFile());
    std::vector<std::string> refused;
    GegenAnswer answer([&](kelqOVGegenbuchung &d) {
        EXPECT_TRUE(kelq_test::showActive(d));
        // 7 and 1 are not in the rates, and 8 applies only from 01.06.2015, after the 15.05.2015
        // booking; each is refused, the dialog stays open with the focus in U and the file does
        // not change.
        for (char key : {'7', '1', '8'}) {
            d.uField()->clear();
            QTest::keyClick(d.uField(), key);
            EXPECT_EQ(d.uField()->fieldVal(), QString(QChar::fromLatin1(key)));
            d.saveButton()->click();
            EXPECT_TRUE(d.isVisible()) << key;
            EXPECT_EQ(d.focusWidget(), d.uField()) << key;
            EXPECT_EQ(fileBytes(bookingsFile()), before) << key;
            refused.push_back(std::string(1, key) + ": " + seenTexts());
            // Clearing the recorded boxes lets each refusal be read on its own.
            dialogs->seen.clear();
        }
        // 2 is valid from 2007, so Speichern stores the pair.
        d.uField()->clear();
        QTest::keyClick(d.uField(), '2');
        d.saveButton()->click();
        d.hide();
        return d.result();
    });
    // F5 opens the same dialog as the button.
    press(Qt::Key_F5);
    EXPECT_EQ(answer.runs, 1);
    EXPECT_EQ(refused, (std::vector<std::string>{"7: Ungültiges Steuerkennzeichen\n", "1: Ungültiges Steuerkennzeichen\n",
                                                 "8: Ungültiges Steuerkennzeichen\n"}));
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    // Only the accepted key reaches the counter-booking.
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->STKZ2, "2");
    EXPECT_EQ(seenTexts(), "");
}

// U and KST of the dialog are offered only where they reach the file: a
// booking whose counter-booking is stored shows that one's tax key and cost
// centre and takes no typing there, so "Speichern" drops nothing typed; a
// new row of an account journal, whose mirror takes the row's own cost
// centre, shows that one.
TEST_F(JournalGegen, UAndKstAreOfferedOnlyWhereTheyReachTheCounterBooking)
{
    // A stored pair shows the partner's keys read-only and saves nothing, while a new row of the
    // bank journal passes its own KST to the counter-booking.
    modules = {4};
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "20.00", "40001"));
    list.push_back(booking("Kunden", 2, "15.05.2015", "40001", "S", "20.00", "01200"));
    // A pair across two journals; only the Kunden side carries STKZ2 1 and STAT2 5.
    list[0]->GID = list[1]->BID;
    list[1]->GID = list[0]->BID;
    list[1]->STKZ2 = "1";
    list[1]->STAT2 = "5";
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    const std::string before = fileBytes(bookingsFile());
    for (const char *journalName : {"01200/Bank", "Kunden"}) {
        SCOPED_TRACE(journalName);
        choose(journalName);
        // The pair's row that is stored in the chosen journal.
        const QString key = QString::fromLatin1(journalName[0] == '0' ? "01200/00000001" : "Kunden/00000002");
        // Two runs per journal show that pressing again still writes nothing.
        for (int run = 0; run < 2; ++run) {
            journal->list()->selectItem(rowByKey(*journal, key));
            bool checked = false;
            GegenAnswer answer([&](kelqOVGegenbuchung &d) {
                // keysFixed means U and KST take no input here.
                EXPECT_TRUE(d.keysFixed());
                const bool ownSide = journalName[0] != '0';
                // In the customer journal the partner is the bank's booking,
                // which has no keys; from the bank the customer's shows.
                EXPECT_EQ(d.kstField()->fieldVal(), ownSide ? "" : "5");
                EXPECT_EQ(d.uField()->fieldVal(), ownSide ? "" : "1");
                EXPECT_TRUE(d.kstField()->isReadOnly());
                EXPECT_TRUE(d.uField()->isReadOnly());
                // Keys typed into the read-only fields leave the values shown as they were.
                QTest::keyClicks(d.kstField(), "003");
                QTest::keyClicks(d.uField(), "2");
                EXPECT_EQ(d.kstField()->fieldVal(), ownSide ? "" : "5") << "nothing typed is taken";
                checked = true;
                return save(d);
            });
            journal->gegenButton()->click();
            EXPECT_TRUE(checked);
            // For a stored pair, Speichern leaves the file byte for byte unchanged.
            EXPECT_EQ(fileBytes(bookingsFile()), before) << "run " << run;
        }
    }
    EXPECT_EQ(seenTexts(), "");

    // A new row of the bank journal: its mirror takes the row's KST.
    choose("01200/Bank");
    // The last row is the entry row.
    journal->list()->selectItem(journal->list()->topLevelItem(journal->list()->topLevelItemCount() - 1));
    journal->entryField(OVJ_TAG)->setFocus();
    keys("16052015");
    journal->entryField(OVJ_SOLL)->setFocus();
    keys("1000");
    journal->entryField(OVJ_GKONTO_VZ)->setFocus();
    keys("40001");
    journal->entryField(OVJ_KST)->setFocus();
    keys("4");
    journal->textBox()->setFocus();
    keys("Neu");
    GegenAnswer fresh([&](kelqOVGegenbuchung &d) {
        EXPECT_TRUE(d.keysFixed());
        EXPECT_EQ(d.uField()->fieldVal(), "");
        // The dialog's KST is the one typed in the entry line.
        EXPECT_EQ(d.kstField()->fieldVal(), static_cast<kelQLineEdit *>(journal->entryField(OVJ_KST))->fieldVal());
        EXPECT_FALSE(d.kstField()->fieldVal().isEmpty());
        return save(d);
    });
    journal->gegenButton()->click();
    EXPECT_EQ(fresh.runs, 1);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 4u);
    // The new counter-booking takes the row's STAT2 and, with U empty, no STKZ2.
    EXPECT_EQ(doc->BUCHUNGEN_LIST[3]->STAT2, doc->BUCHUNGEN_LIST[2]->STAT2);
    EXPECT_FALSE(doc->BUCHUNGEN_LIST[3]->STKZ2);
}

// A stored booking changed in the line and given its counter-booking
// through the dialog: the dialog shows the line, and the file the dialog's
// commit writes holds the booking and its counter-booking as shown, in a
// journal whose left fields carry a change into the stored booking and in
// one that waits for the commit.
TEST_F(JournalGegen, AChangedBookingAndTheCounterBookingOfF5AgreeInTheFile)
{
    // A stored booking whose Beleg and Text were changed in the line gets its counter-booking
    // through F5; the file then holds both records with the new values, once from Kunden and once
    // from the bank journal.
    build();
    // Each pass writes the same single booking again and opens a new journal.
    for (const char *chosen : {"Kunden", "01200/Bank"}) {
        SCOPED_TRACE(chosen);
        std::vector<std::unique_ptr<ov_xml_buchung>> list;
        list.push_back(booking("Kunden", 1, "15.05.2015", "01200", "H", "50.00", "40001"));
        list.back()->BELEG = "R1";
        list.back()->TEXT = "Zahlung";
        writeBookings(std::move(list));
        dialogs.reset();
        ASSERT_TRUE(open());
        choose(chosen);
        journal->list()->selectItem(rowByKey(*journal, "Kunden/00000001"));
        // The old R1 is selected and replaced by R2; Return moves on to Text.
        journal->entryField(OVJ_BELEG)->setFocus();
        journal->lineField(OVJ_BELEG)->selectAll();
        keys("R2");
        press(Qt::Key_Return);
        ASSERT_EQ(focusIndex(), OVJ_TEXT);
        // Text is replaced in the same way.
        journal->textEdit()->selectAll();
        keys("Zahlung korrigiert");
        GegenAnswer answer([](kelqOVGegenbuchung &d) {
            EXPECT_EQ(d.textField()->fieldVal(), "Zahlung korrigiert");
            EXPECT_EQ(d.belegField()->fieldVal(), "R2");
            return save(d);
        });
        // F5 opens the dialog while the line still holds the changes.
        press(Qt::Key_F5);
        EXPECT_EQ(answer.runs, 1) << seenTexts();
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
        const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[0];
        const ov_xml_buchung &n = *doc->BUCHUNGEN_LIST[1];
        EXPECT_EQ(n.GID, b.BID);
        EXPECT_EQ(b.GID, n.BID);
        EXPECT_EQ(b.TEXT, "Zahlung korrigiert");
        EXPECT_EQ(n.TEXT, "Zahlung korrigiert");
        EXPECT_EQ(b.BELEG, "R2");
        EXPECT_EQ(n.BELEG, "R2");
        // The counter-booking mirrors the booking: accounts swap and the amount is copied.
        EXPECT_EQ(n.KONTO, b.GKONTO);
        EXPECT_EQ(n.GKONTO, b.KONTO);
        EXPECT_EQ(n.BETRAG, b.BETRAG);
        EXPECT_EQ(seenTexts(), "");
        // The journal is deleted and the window reset, so the next pass starts from the file.
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// A discount booking gets neither a counter-booking nor a deletion: both are refused with a
// message, and the file keeps its five records.
TEST_F(JournalGegen, DiscountBookingsAreRefusedACounterBookingAndADeletion)
{
    build();
    writeBookings(discountFamily());
    ASSERT_TRUE(open());
    choose("Umbuchungen");
    GegenAnswer answer(save);
    // Umbuchungen/00000004 is one of the discount bookings in discountFamily.
    journal->list()->selectItem(rowByKey(*journal, "Umbuchungen/00000004"));
    journal->gegenButton()->click();
    press(Qt::Key_F8);
    EXPECT_EQ(answer.runs, 0);
    // The button and F8 each bring their own refusal, in that order.
    EXPECT_EQ(seenTexts(),
              "Gegenbuchung für Skontobuchung ist nicht erlaubt!\nLöschen von Skontobuchungen nicht erlaubt!\n");
    EXPECT_EQ(readBookings()->BUCHUNGEN_LIST.size(), 5u);
}

// Deleting asks first; answering B2 keeps everything, and B3 deletes the booking with its partner
// and both discount bookings, leaving only the unlinked one.
TEST_F(JournalGegen, DeletingTakesThePartnerAndTheDiscountBookingsAlong)
{
    build();
    writeBookings(discountFamily());
    ASSERT_TRUE(open());
    ASSERT_EQ(journal->journalText(), "01200/Bank");
    const std::string before = fileBytes(bookingsFile());
    // The entry row: nothing.
    journal->list()->selectItem(rowByKey(*journal, "Z/99999999"));
    press(Qt::Key_F8);
    EXPECT_EQ(seenTexts(), "");
    journal->list()->selectItem(rowByKey(*journal, "01200/00000002"));
    // B2 to the question leaves the file and the row as they were.
    dialogs->answers = {KELQ_ASK_B2};
    press(Qt::Key_F8);
    EXPECT_EQ(seenTexts(), "Buchung löschen?\n");
    EXPECT_EQ(fileBytes(bookingsFile()), before);
    EXPECT_TRUE(rowByKey(*journal, "01200/00000002"));

    // B3 deletes.
    dialogs->answers = {KELQ_ASK_B3};
    press(Qt::Key_F8);
    EXPECT_FALSE(rowByKey(*journal, "01200/00000002"));
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 1u) << "booking, partner, T1 and T2 gone; the unlinked one stays";
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->SEQ, "01200/00000001");
    // Two rows are left, the unlinked booking and the entry row, and the entry row is current.
    EXPECT_EQ(journal->list()->topLevelItemCount(), 2);
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "Z/99999999");
}

// A row that counts as empty is deleted without a question; a row holding only a text is not empty
// and brings the question first.
TEST_F(JournalGegen, EmptyRowsGoWithoutQuestionAndATextCounts)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    // Only GKONTO 01200, the journal's own account, is left, and it does not count for emptiness
    // there.
    auto only = booking("01200", 1, "", "01200", "", "", "");
    only->DATUM.reset();
    only->SH.reset();
    only->BETRAG.reset();
    only->KONTO.reset();
    list.push_back(std::move(only));
    // All fields are cleared except the text.
    auto text = booking("Kunden", 2, "", "", "", "", "");
    for (auto *f : {&text->DATUM, &text->SH, &text->BETRAG, &text->KONTO, &text->GKONTO})
        f->reset();
    text->TEXT = "nur Text";
    list.push_back(std::move(text));
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    journal->list()->selectItem(rowByKey(*journal, "01200/00000001"));
    // No question came up, and the row and its record are gone.
    press(Qt::Key_F8);
    EXPECT_EQ(seenTexts(), "");
    EXPECT_FALSE(rowByKey(*journal, "01200/00000001"));
    EXPECT_EQ(readBookings()->BUCHUNGEN_LIST.size(), 1u);

    choose("Kunden");
    journal->list()->selectItem(rowByKey(*journal, "Kunden/00000002"));
    journal->list()->setFocus();
    dialogs->answers = {KELQ_ASK_B2};
    // Escape in the list deletes as F8 does; the question comes because of the text, and B2 keeps
    // the row.
    press(Qt::Key_Escape);
    EXPECT_EQ(seenTexts(), "Buchung löschen?\n");
    EXPECT_TRUE(rowByKey(*journal, "Kunden/00000002"));
}

// The entry line as "Tag.Monat.Jahr|Konto|Soll|Haben|GKonto|Beleg|Text",
// the accounts as type digit and number.
std::string entryLine(const kelqOVBuchungen &j)
{
    // Reads a line field as a std::string; type digit and number are joined, so 0 and 8800 give
    // 08800.
    auto f = [&](int i) { return j.lineField(i)->fieldVal().toStdString(); };
    return f(OVJ_TAG) + "." + f(OVJ_MONAT) + "." + f(OVJ_JAHR) + "|" + f(OVJ_KONTO_VZ) + f(OVJ_KONTO) + "|" +
           f(OVJ_SOLL) + "|" + f(OVJ_HABEN) + "|" + f(OVJ_GKONTO_VZ) + f(OVJ_GKONTO) + "|" + f(OVJ_BELEG) + "|" +
           f(OVJ_TEXT);
}

// Three Bank bookings of 15, 16 and 17 May against 40001, 08800 and 40001,
// with the Belege R1 to R3; only the first when told.
std::vector<std::unique_ptr<ov_xml_buchung>> deletionBank(bool onlyFirst = false)
{
    // Each booking gets a Beleg, R1 to R3, so the entry line's Beleg shows which row it copied.
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "10.00", "40001"));
    list.back()->BELEG = "R1";
    // With onlyFirst set, the single booking on 15 May is returned.
    if (onlyFirst)
        return list;
    list.push_back(booking("01200", 2, "16.05.2015", "01200", "S", "20.00", "08800"));
    list.back()->BELEG = "R2";
    list.push_back(booking("01200", 3, "17.05.2015", "01200", "H", "30.00", "40001"));
    list.back()->BELEG = "R3";
    return list;
}

// Each case deletes one row and checks which row becomes current and what the entry row holds
// afterwards; the journal is reopened from the file for every case.
TEST_F(JournalGegen, AfterADeletionTheEntryRowKeepsItsAccountAndCopiesTheRowNowAboveIt)
{
    // The three ways to delete: F8, Escape in the list, and the context menu's entry.
    enum How { F8, Escape, Menu };
    struct Case {
        const char *what;
        // A factory, so each case writes fresh records.
        std::function<std::vector<std::unique_ptr<ov_xml_buchung>>()> bookings;
        const char *journal;
        const char *deleted;
        How how;
        const char *current;  // the row current afterwards
        const char *konto;    // the entry row's Konto and GKonto
        const char *gkonto;
        const char *line;     // the entry line
    };
    // GKonto is marked "Duplizieren" (below): the entry row took it from the
    // last booking when the journal opened, and takes it again from the row
    // that stays above it, never from the one deleted, when it becomes the
    // current row.
    const Case cases[] = {
        {"the first booking", [] { return deletionBank(); }, "01200/Bank", "01200/00000001", F8, "01200/00000002",
         "0   1200", "4   0001", "16.05.2015|01200||2000|08800|R2|"},
        {"a booking in the middle", [] { return deletionBank(); }, "01200/Bank", "01200/00000002", F8,
         "01200/00000003", "0   1200", "4   0001", "17.05.2015|01200|3000||40001|R3|"},
        {"the last booking", [] { return deletionBank(); }, "01200/Bank", "01200/00000003", F8, "Z/99999999",
         "0   1200", "0   8800", "..|01200|||08800||"},
        {"the only booking", [] { return deletionBank(true); }, "01200/Bank", "01200/00000001", F8, "Z/99999999",
         "0   1200", "4   0001", "..|01200|||40001||"},
        {"the only booking, empty, by Escape",
         [] {
             std::vector<std::unique_ptr<ov_xml_buchung>> list;
             list.push_back(booking("01200", 1, "", "01200", "", "", ""));
             for (auto *f : {&list.back()->DATUM, &list.back()->SH, &list.back()->BETRAG, &list.back()->KONTO})
                 f->reset();
             return list;
         },
         "01200/Bank", "01200/00000001", Escape, "Z/99999999", "0   1200", "", "..|01200|||||"},
        {"the last booking, its counter-booking and discount bookings along",
         [] {
             auto list = discountFamily();
             list[0]->KONTO = "08800";
             return list;
         },
         "01200/Bank", "01200/00000002", F8, "Z/99999999", "0   1200", "0   8800", "..|01200|||08800||"},
        {"the last booking of Kunden, from the context menu",
         [] {
             std::vector<std::unique_ptr<ov_xml_buchung>> list;
             list.push_back(booking("Kunden", 4, "15.05.2015", "40001", "S", "20.00", "01200"));
             list.push_back(booking("Kunden", 5, "16.05.2015", "40001", "H", "30.00", "08800"));
             return list;
         },
         "Kunden", "Kunden/00000005", Menu, "Z/99999999", "", "0   1200", "..||||01200||"},
    };
    build();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The settings pairs given here are the "below" that the table's comment refers to; EVL
        // "1" stands for duplicate, as the flag test shows.
        writeBookings(c.bookings(), {{"13", "1"}, {"14", "1"}});
        dialogs.reset();
        ASSERT_TRUE(open());
        // The journal is chosen only when the one opened differs.
        if (journal->journalText() != QLatin1String(c.journal))
            choose(QString::fromLatin1(c.journal));
        ASSERT_EQ(journal->journalText(), QLatin1String(c.journal));
        journal->list()->selectItem(rowByKey(*journal, QString::fromLatin1(c.deleted)));
        dialogs->answers = {KELQ_ASK_B3};
        switch (c.how) {
        case F8:
            press(Qt::Key_F8);
            break;
        case Escape:
            journal->list()->setFocus();
            press(Qt::Key_Escape);
            break;
        case Menu:
            // Index 1 in the order listed in the context-menu test.
            journal->contextAction(1)->trigger(); // "Buchung löschen"
            break;
        }
        ASSERT_FALSE(rowByKey(*journal, QString::fromLatin1(c.deleted)));
        QTreeWidgetItem *entry = rowByKey(*journal, QString::fromLatin1(OVJ_ENTRY_KEY));
        ASSERT_TRUE(entry);
        // The entry row stays last in the list.
        EXPECT_EQ(journal->list()->indexOfTopLevelItem(entry), journal->list()->topLevelItemCount() - 1);
        ASSERT_TRUE(journal->list()->currentItem());
        EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), QLatin1String(c.current));
        EXPECT_EQ(entry->text(OVJ_COL_KONTO), QLatin1String(c.konto));
        // GKonto comes from the row left above the entry row: deleting 00000003 of deletionBank
        // leaves 00000002 there and gives 0   8800, while deleting 00000001 leaves 00000003 and
        // gives 4   0001.
        EXPECT_EQ(entry->text(OVJ_COL_GKONTO), QLatin1String(c.gkonto));
        EXPECT_EQ(entryLine(*journal), c.line);
        // In an account journal the entry row's Konto fields are read-only because they hold the
        // journal's own account; in Kunden they stay open.
        const bool account = journal->isKontoJournal();
        EXPECT_EQ(journal->lineField(OVJ_KONTO_VZ)->isReadOnly(), account);
        EXPECT_EQ(journal->lineField(OVJ_KONTO)->isReadOnly(), account);
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// After the last booking is deleted, a booking typed on the entry row is still stored with the
// journal's account 01200.
TEST_F(JournalGegen, ABookingTypedAfterTheLastOneWasDeletedGoesOnTheJournalsAccount)
{
    build();
    writeBookings(deletionBank());
    ASSERT_TRUE(open());
    journal->list()->selectItem(rowByKey(*journal, "01200/00000003"));
    dialogs->answers = {KELQ_ASK_B3};
    press(Qt::Key_F8);
    ASSERT_FALSE(rowByKey(*journal, "01200/00000003"));
    journal->entryField(OVJ_TAG)->setFocus();
    ov_test::typeFirstBooking(*this, QStringLiteral("Zahlung nach Storno"));
    // The only box was the delete question.
    EXPECT_EQ(seenTexts(), "Buchung löschen?\n");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    const ov_xml_buchung *typed = nullptr;
    // The typed record is found by its Beleg and journal.
    for (const auto &b : doc->BUCHUNGEN_LIST)
        if (b->BELEG == "R4711" && b->JID == "01200")
            typed = b.get();
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->GKONTO, "01200");
    EXPECT_EQ(typed->KONTO, "40001");
    EXPECT_EQ(typed->TEXT, "Zahlung nach Storno");
}

// Opens the context menu on a row's column and closes it again; the
// visibility of the entries stays.
void openContext(kelqOVBuchungen &j, QTreeWidgetItem *row, int column)
{
    // A zero-delay timer closes any popup once events are processed, so the menu is opened and
    // closed without waiting for a click.
    QTimer::singleShot(0, [] {
        if (QWidget *p = QApplication::activePopupWidget())
            p->close();
    });
    const QRect r = j.list()->visualItemRect(row);
    // A point 3 pixels into the column, at the height of the row's centre.
    const QPoint at(j.list()->header()->sectionViewportPosition(column) + 3, r.center().y());
    // Emitting the signal runs the journal's menu handler without a mouse event.
    emit j.list()->customContextMenuRequested(at);
}

// The context menu shows only the entries that fit the pressed row and column, and a hidden
// entry's key does nothing.
TEST_F(JournalGegen, TheContextMenuShowsTheEntriesThatFitThePressedRow)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "10.00", "40001"));
    list.push_back(booking("Kunden", 2, "15.05.2015", "01200", "S", "20.00", "40001"));
    list.push_back(booking("01200", 3, "17.05.2015", "01200", "H", "30.00", "40001"));
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    QTreeWidgetItem *own = rowByKey(*journal, "01200/00000001");
    QTreeWidgetItem *kunden = rowByKey(*journal, "Kunden/00000002");
    QTreeWidgetItem *last = rowByKey(*journal, "01200/00000003");
    ASSERT_TRUE(own && kunden && last);
    // The Kunden booking is listed second in the bank journal, between the two 01200 bookings.
    ASSERT_EQ(journal->list()->indexOfTopLevelItem(kunden), 1);
    auto visible = [&] {
        std::vector<bool> v;
        // The six entries are read in menu order.
        for (int i = 0; i < 6; ++i)
            v.push_back(journal->contextAction(i)->isVisible());
        return v;
    };
    // Gegenbuchung, Löschen, Duplizieren, oben, unten, Standard Texte.
    openContext(*journal, own, OVJ_COL_TEXT);
    // On the first booking, at the text column, Gegenbuchung and "oben" are hidden and the rest
    // show.
    EXPECT_EQ(visible(), (std::vector<bool>{false, true, true, false, true, true}));
    // The hidden entry's key is inert until the menu opens elsewhere.
    GegenAnswer answer(save);
    journal->list()->selectItem(kunden);
    journal->list()->setFocus();
    press(Qt::Key_F5);
    EXPECT_EQ(answer.runs, 0);
    // On the Kunden row, at the Beleg column, Gegenbuchung and "oben" show, and "unten" and
    // Standard Texte are hidden.
    openContext(*journal, kunden, OVJ_COL_BELEG);
    EXPECT_EQ(visible(), (std::vector<bool>{true, true, true, true, false, false}));
    // The last booking has only the entry row below it.
    openContext(*journal, last, OVJ_COL_DATUM);
    // On the last booking, only Löschen and Duplizieren show.
    EXPECT_EQ(visible(), (std::vector<bool>{false, true, true, false, false, false}));
    // The entry row has no menu: the state stays.
    openContext(*journal, rowByKey(*journal, "Z/99999999"), OVJ_COL_TEXT);
    EXPECT_EQ(visible(), (std::vector<bool>{false, true, true, false, false, false}));
}

// F3 copies the focused field's value from the row above the current one; a field the row above
// leaves empty keeps its own value.
TEST_F(JournalGegen, F3CopiesTheFieldAboveAndChecksKontoInKorrekturen)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "9.50", "40001"));
    list.push_back(booking("01200", 2, "16.05.2015", "01200", "S", "20.00", "40001"));
    list.back()->TEXT = "Miete";
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    // Soll from the row above, in cents.
    journal->list()->selectItem(rowByKey(*journal, "01200/00000002"));
    journal->entryField(OVJ_SOLL)->setFocus();
    press(Qt::Key_F3);
    // The row above holds 9.50 under Soll, which is copied in cents as 950.
    EXPECT_EQ(journal->lineField(OVJ_SOLL)->fieldVal(), "950");
    // The row above without Haben: the field keeps its value.
    journal->entryField(OVJ_HABEN)->setFocus();
    // The row above has no Haben, so the 777 typed here stays.
    journal->lineField(OVJ_HABEN)->setText("777");
    journal->entryField(OVJ_HABEN)->setFocus();
    press(Qt::Key_F3);
    EXPECT_EQ(journal->lineField(OVJ_HABEN)->fieldVal(), "777");
    // The text field.
    journal->list()->selectItem(rowByKey(*journal, "Z/99999999"));
    journal->textBox()->setFocus();
    press(Qt::Key_F3);
    // No check refused any of the copies.
    EXPECT_EQ(journal->textEdit()->fieldVal(), "Miete");
    EXPECT_EQ(seenTexts(), "");
}

// In Korrekturen of a final period, F3 in Konto commits what it copies only if the value passes
// the account check.
TEST_F(JournalGegen, F3InKorrekturenKontoCommitsOnlyWhatPassesTheCheck)
{
    // A final period, whose "Korrekturen" takes Konto only.
    final = true;
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("Korrekturen", 1, "15.05.2015", "01200", "H", "10.00", "40001"));
    // An Umbuchungen booking on an account that is not numeric, listed in Korrekturen through its
    // GKONTO.
    list.push_back(booking("Umbuchungen", 2, "15.05.2015", " DIV.", "H", "20.00", "40001"));
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    choose("Korrekturen");
    QTreeWidgetItem *div = rowByKey(*journal, "Umbuchungen/00000002");
    ASSERT_TRUE(div);
    // The Konto column pads the account after the type digit and three spaces.
    ASSERT_EQ(div->text(OVJ_COL_KONTO), "0   DIV.     ");
    ASSERT_EQ(journal->list()->indexOfTopLevelItem(div), 1);
    const std::string before = fileBytes(bookingsFile());
    // Under "0   DIV.": the check refuses, nothing is written.
    journal->list()->selectItem(rowByKey(*journal, "Z/99999999"));
    // From the entry row, F3 copies 0   DIV. from the row above; the check refuses it with
    // "Ungültiger Wert" and the file does not change.
    journal->entryField(OVJ_KONTO)->setFocus();
    press(Qt::Key_F3);
    EXPECT_EQ(seenTexts(), "Ungültiger Wert\n");
    EXPECT_EQ(fileBytes(bookingsFile()), before);
    // Under a row corrected to 1200, which shows it: committed.
    dialogs->seen.clear();
    // The first row's Konto is typed over with 1200, and the list shows it at once.
    journal->list()->selectItem(journal->list()->topLevelItem(0));
    journal->entryField(OVJ_KONTO)->setFocus();
    journal->lineField(OVJ_KONTO)->selectAll();
    keys("1200");
    ASSERT_EQ(journal->list()->topLevelItem(0)->text(OVJ_COL_KONTO), "0   1200");
    // F3 on the DIV. row copies the 1200 from the row above it; it passes the check and is
    // committed without a message.
    journal->list()->selectItem(div);
    journal->entryField(OVJ_KONTO)->setFocus();
    press(Qt::Key_F3);

    EXPECT_EQ(seenTexts(), "");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    // The list's Konto column is the record's GKONTO, so the committed copy lands there as 01200.
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->GKONTO, "01200");
}

} // namespace
