// One scripted run of the journal through the main window, from opening to
// closing, in normal entry and then in check mode: the data directory made
// by the skeleton script with the journal fixture's company on top, every
// start through the start's window factory, the real parts registered,
// keys typed into the journal as the user types them, a fixed clock and
// counted booking ids, the printout written to a PDF file, and the files
// checked by decrypting them with the company key: a discount whose tax key
// is refused first, check mode taking a booking with F7 in fields left
// empty, and at the end every field of the file as typed.
#include "ov_e2e_testutil.h"

#include "kelq_ov_forms_testutil.h"
#include "journal/kelq_ov_gegenbuchung.h"
#include "journal/ov_journal_fixture.h"
#include "journal/ov_journal_rules_testutil.h"
#include "journal/ov_journal_totals.h"
#include "masterdata/kelq_ov_konten_adresse_form.h"
#include "masterdata/kelq_ov_konten_dialog.h"
#include "masterdata/kelq_ov_konten_form.h"
#include "support/print_to.h"

#include "app/kelq_ov_menu_state.h"
#include "base/kel_time.h"
#include "datafiles/ov_kostenstellen.h"
#include "datafiles/ov_user.h"
#include "ui/kelq_push_button.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QSignalSpy>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using ov_test::Boxes;
using ov_test::E2eSandbox;
using ov_test::ProgramRun;
using I = kelqOVItem;

// Makes kel_time_now_str give a known time, so the backup's name in step 9 and the "20.05.2015" on
// the printout can be predicted.
kel_time_t journalE2eClock()
{
    return 1432108800; // 20.05.2015 08:00 UTC
}


// Builds on the journal fixture: its company goes into a data directory made like a real one, and
// the main program then runs on that directory. The fixture's `journal`, `keys`, `press` and
// `choose` act on the window that startJournal stores.
struct JournalRun : ov_test::JournalFixture {
    E2eSandbox box;
    std::string D;
    std::string P; // the period directory below D
    Boxes boxes;

    void SetUp() override
    {
        JournalFixture::SetUp();
        // The clock is set before build(), so anything build() stamps with the time uses the fixed
        // clock too.
        kel_time_set_clock(&journalE2eClock);
        build();
        // The account form made from the journal reads the cost centres.
        auto centres = ov_xml_kostenstellen_new();
        // Writes an empty cost-centre file into the fixture's directory, to be read by the account
        // form that the journal opens.
        EXPECT_EQ(ov_xml_kostenstellen_write(centres.get(), dir + "/" + OV_KOSTENSTELLEN_FILE, key.c_str(), stack.st),
                  0)
            << stack.text();
        D = box.makeDataDir("D");
        // Copies the fixture tree over the made directory; overwrite_existing lets the fixture's
        // files replace those already there.
        fs::copy(tmp.path(), D, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The fixture's period directory with its tmp prefix replaced by D.
        P = D + dir.substr(tmp.path().size());
    }
    void TearDown() override
    {
        // nullptr puts back the real clock before the fixture tears down.
        kel_time_set_clock(nullptr);
        kel_err_clear(kelqApp->errorStack());
        JournalFixture::TearDown();
    }

    std::vector<std::string> args(bool check) const
    {
        // `-p` starts in check mode, which the window title marks with "** Prüfung **".
        std::vector<std::string> a = {"-o", box.program(), "-O", D};
        if (check)
            a.push_back("-p");
        return a;
    }

    // Starts the program (the fixture's user file opens without a prompt)
    // and opens the journal.
    kelqOVBuchungen *startJournal(ProgramRun &run)
    {
        // Stores the journal in the fixture's `journal`, so the key and focus helpers act on it.
        // It returns null when the menu opened no journal, and the callers' ASSERT then stops the
        // test.
        EXPECT_TRUE(run.started());
        ov_test::choose(*run, I::Buchungen);
        journal = qobject_cast<kelqOVBuchungen *>(run->journal());
        if (!journal)
            return nullptr;
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_TRUE(kelq_test::showActive(*journal));
        return journal;
    }

    QAction *dateiAction(const char *text) const { return ov_test::journalMenuAction(*journal, text); }

    // Ends the journal with "Beenden" and then the program.
    void endRun(ProgramRun &run)
    {
        // The spy is made before "Beenden" so the `closed` signal is caught. The program is closed
        // only after the main window has let go of the journal.
        QSignalSpy closed(journal.data(), &kelQDialog::closed);
        dateiAction("Beenden")->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return run->journal() == nullptr; }, 5000));
        run->close();
        EXPECT_TRUE(run.ended());
    }

    // Reads the period's bookings with the company key. A failed read is reported and gives null,
    // and the stack is cleared for the next read.
    std::unique_ptr<ov_xml_buchungen> saved()
    {
        auto doc = ov_xml_buchungen_read(P + "/buchungen.xml", key.c_str(), stack.st);
        EXPECT_TRUE(doc) << stack.text();
        kel_err_clear(stack.st);
        return doc;
    }
    // Gives the first booking with this SEQ. A missing one fails the test and gives null, so
    // callers check for null before using it.
    const ov_xml_buchung *bySeq(const ov_xml_buchungen &doc, const std::string &seq)
    {
        for (const auto &b : doc.BUCHUNGEN_LIST)
            if (b->SEQ == seq)
                return b.get();
        ADD_FAILURE() << "no booking " << seq;
        return nullptr;
    }
    std::string label(int i) const { return journal->totalLabel(i)->text().toStdString(); }
    // A linear search of the top-level rows by the key column; gives null when no row has the key.
    QTreeWidgetItem *rowByKey(const QString &key) const
    {
        for (int i = 0; i < journal->list()->topLevelItemCount(); ++i)
            if (journal->list()->topLevelItem(i)->text(OVJ_COL_KEY) == key)
                return journal->list()->topLevelItem(i);
        return nullptr;
    }
    // Sorted, so comparisons do not depend on the list order. A booking without SEQ shows as "?",
    // and no document gives an empty list.
    std::vector<std::string> seqs() const
    {
        std::vector<std::string> out;
        if (const ov_xml_buchungen *d = journal->document())
            for (const auto &b : d->BUCHUNGEN_LIST)
                out.push_back(b->SEQ.value_or("?"));
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(JournalRun, TheJournalFromOpeningToClosingInBothModes)
{
    ov_test::RealParts real;
    ov_test::ModalGuard guard;
    const std::string pdf = box.root() + "/journal.pdf";
    // The journal's "Drucken" writes to this PDF file instead of a printer.
    ov_test::PrintTo print(pdf);

    {
        SCOPED_TRACE("normal entry");
        ProgramRun run(args(false));
        ASSERT_TRUE(startJournal(run));

        // 1. The window, the chooser and the main window's menus.
        EXPECT_EQ(journal->windowTitle().toStdString(), "k.e.l. Ovanta - Buchungen 123456 / 05/2015 ");
        // Normal entry starts with the two "Alle Buchungen" entries. Check mode leaves them out,
        // and the account journals 40001 and 40002 appear only in the last run.
        EXPECT_EQ(chooserEntries(), (std::vector<std::string>{"Alle Buchungen (Monat)", "Alle Buchungen (Jahr)",
                                                               "01200/Bank", "Kunden", "Lieferanten", "Umbuchungen"}));
        EXPECT_EQ(journal->journalText(), "01200/Bank");
        EXPECT_EQ(focusIndex(), OVJ_TAG);
        // While the journal is open, switching period or company is disabled in the main window.
        EXPECT_FALSE(run->item(I::ZRWechsel)->isEnabled());
        EXPECT_FALSE(run->item(I::FirmaWechsel)->isEnabled());

        // 2. The first booking with its counter-booking.
        typeHabenRoad("15", "11900", "0001", "R4711", "Zahlung Kunde A");
        EXPECT_EQ(seqs(), (std::vector<std::string>{"01200/00000001", "40001/00000002"}));
        EXPECT_EQ(boxes.all(), "");
        EXPECT_EQ(label(OVJ_TOT_SOLL), "119.00");
        EXPECT_EQ(label(OVJ_TOT_HABEN), "");
        EXPECT_EQ(label(OVJ_TOT_SALDO), "119.00S");
        EXPECT_EQ(label(OVJ_TOT_EB), "119.00");
        EXPECT_EQ(label(OVJ_TOT_SOLL_SIDE), "119.00");
        EXPECT_EQ(label(OVJ_TOT_HABEN_SIDE), "119.00");
        EXPECT_EQ(label(OVJ_TOT_PERIOD_SOLL), "119.00");
        EXPECT_EQ(label(OVJ_TOT_PERIOD_HABEN), "119.00");

        // 3. A payment with a cash discount: its pair goes to Umbuchungen.
        // The discount's tax key is checked: 7 names no rate.
        keys("16");
        keys("05");
        keys("2015");
        keys("300");
        press(Qt::Key_Return);
        {
            // Tax key 7 is refused with a message, and the cursor stays in the field. selectAll
            // lets the next key replace the 7.
            const size_t before = boxes.count();
            keys("7");
            EXPECT_EQ(boxes.textsSince(before), std::vector<std::string>{"Ungültiges Steuerkennzeichen"});
            EXPECT_EQ(focusIndex(), OVJ_SKONTO_U);
            journal->lineField(OVJ_SKONTO_U)->selectAll();
        }
        keys("1");
        EXPECT_EQ(focusIndex(), OVJ_SOLL);
        keys("11600");
        press(Qt::Key_Return);
        keys("4");
        keys("0001");
        keys("1");
        keys("R4712");
        press(Qt::Key_Return);
        keys("Zahlung mit Skonto");
        press(Qt::Key_Return);
        // The payment on the bank (3) and on 40001 (4) come with an Umbuchungen pair (5, 6), and
        // each of the pair's bookings has 08800 on one side.
        EXPECT_EQ(seqs(), (std::vector<std::string>{"01200/00000001", "01200/00000003", "40001/00000002",
                                                    "40001/00000004", "Umbuchungen/00000005",
                                                    "Umbuchungen/00000006"}));
        if (const ov_xml_buchungen *d = journal->document()) {
            for (const auto &t : d->BUCHUNGEN_LIST) {
                if (t->JID == "Umbuchungen") {
                    EXPECT_TRUE(t->KONTO == "08800" || t->GKONTO == "08800") << *t->SEQ;
                }
            }
        }
        // 119.00 + 116.00 on the bank gives 235.00S. Gesamt's 238.00 on both sides is 3.00 more,
        // the pair in Umbuchungen.
        EXPECT_EQ(label(OVJ_TOT_SALDO), "235.00S");
        EXPECT_EQ(focusIndex(), OVJ_TAG);
        // "Gesamt" holds the pair at once.
        EXPECT_EQ(label(OVJ_TOT_PERIOD_SOLL), "238.00");
        EXPECT_EQ(label(OVJ_TOT_PERIOD_HABEN), "238.00");

        // 4. A payment from a customer the chart lacks: created on the spot.
        {
            // The first button answers the missing-account question. The form creates customer
            // 0002, and the chart file then ends with that new customer.
            boxes.answers = {KELQ_ASK_B1};
            const size_t before = boxes.count();
            ov_test::FormAnswers<kelqOVKontenForm> form([](kelqOVKontenForm &f) {
                EXPECT_EQ(f.windowTitle(), "k.e.l. Ovanta - Konto Neu");
                f.descField()->setText("Kunde B");
                f.checkValues();
                return f.result();
            });
            keys("17");
            keys("05");
            keys("2015");
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            keys("5000");
            press(Qt::Key_Return);
            keys("4");
            keys("0002");
            EXPECT_EQ(boxes.textsSince(before),
                      std::vector<std::string>{"Konto nicht vorhanden!\nNeues Konto anlegen?"});
            EXPECT_EQ(form.runs, 1);
            EXPECT_EQ(focusIndex(), OVJ_STKZ);
        }
        {
            auto chart = ov_xml_konten_read(P + "/konten.xml", key.c_str(), stack.st);
            ASSERT_TRUE(chart) << stack.text();
            ASSERT_FALSE(chart->KONTEN_LIST.empty());
            EXPECT_EQ(chart->KONTEN_LIST.back()->TYPE, "Kunde");
            EXPECT_EQ(chart->KONTEN_LIST.back()->KONTO, "0002");
            EXPECT_EQ(chart->KONTEN_LIST.back()->DESC, "Kunde B");
        }
        // Stores booking 7 and its counter-booking 8 in the new 40002 journal, whose entry now
        // appears in the chooser.
        press(Qt::Key_Return);
        keys("R4713");
        press(Qt::Key_Return);
        keys("Zahlung Kunde B");
        press(Qt::Key_Return);
        EXPECT_NE(rowByKey("01200/00000007"), nullptr);
        {
            const std::vector<std::string> all = seqs();
            EXPECT_EQ(all.size(), 8u);
            EXPECT_NE(std::find(all.begin(), all.end(), "40002/00000008"), all.end());
        }
        EXPECT_NE(journal->journalBox()->findText(QStringLiteral("40002/Kunde B")), -1);

        // 5. A discount booking cannot be deleted; its source takes it along.
        {
            const size_t before = boxes.count();
            // Two Ups from the entry row reach the older booking of the pair. F8 is refused there.
            choose("Umbuchungen");
            press(Qt::Key_Up);
            press(Qt::Key_Up);
            ASSERT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "Umbuchungen/00000005");
            press(Qt::Key_F8);
            EXPECT_EQ(boxes.textsSince(before),
                      std::vector<std::string>{"Löschen von Skontobuchungen nicht erlaubt!"});
            choose("01200/Bank");
            press(Qt::Key_Up);
            press(Qt::Key_Up);
            ASSERT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "01200/00000003");
            // The third button answers the delete question. Deleting the source payment 3 also
            // removes 4, 5 and 6, leaving 119.00 + 50.00 = 169.00S.
            boxes.answers = {KELQ_ASK_B3};
            press(Qt::Key_F8);
            EXPECT_EQ(seqs(), (std::vector<std::string>{"01200/00000001", "01200/00000007", "40001/00000002",
                                                        "40002/00000008"}));
            EXPECT_EQ(label(OVJ_TOT_SALDO), "169.00S");
        }

        // 6. Up to the first booking, F2: its amount goes under Haben.
        QTreeWidget *l = journal->list();
        // Starts from the entry row Z/99999999 so that two Ups reach booking 1.
        l->setCurrentItem(rowByKey("Z/99999999"));
        press(Qt::Key_Up);
        press(Qt::Key_Up);
        ASSERT_EQ(l->currentItem()->text(OVJ_COL_KEY), "01200/00000001");
        // F2 moves the amount to the other side: 50.00 Soll - 119.00 Haben gives 69.00H.
        press(Qt::Key_F2);
        EXPECT_EQ(l->currentItem()->text(OVJ_COL_SOLL), "");
        EXPECT_EQ(l->currentItem()->text(OVJ_COL_HABEN), "119.00");
        EXPECT_EQ(label(OVJ_TOT_SALDO), "69.00H");

        // 7. Sorting, the find bar and the printout.
        QHeaderView *h = l->header();
        // The first click puts the empty Soll first. The second reverses the order, putting the
        // 50.00 booking first and the entry row third. Sort action 12 brings booking 1 back to the
        // top.
        emit h->sectionClicked(OVJ_COL_SOLL);
        EXPECT_EQ(l->topLevelItem(0)->text(OVJ_COL_KEY), "01200/00000001") << "the empty Soll first";
        emit h->sectionClicked(OVJ_COL_SOLL);
        EXPECT_EQ(l->topLevelItem(0)->text(OVJ_COL_KEY), "01200/00000007");
        EXPECT_EQ(l->topLevelItem(2)->text(OVJ_COL_KEY), "Z/99999999");
        journal->sortAction(12)->trigger();
        EXPECT_EQ(l->topLevelItem(0)->text(OVJ_COL_KEY), "01200/00000001");
        press(Qt::Key_F, Qt::ControlModifier);
        // The search ignores case, so "zahlung" finds the two bookings whose texts start with
        // "Zahlung". Ctrl+N steps to the next hit and wraps from the last hit to the first.
        keys("zahlung");
        auto *hits = journal->findChild<QLabel *>(QStringLiteral("findHits"));
        ASSERT_TRUE(hits);
        EXPECT_EQ(hits->text(), "2 Treffer");
        EXPECT_EQ(l->currentItem(), l->topLevelItem(0));
        press(Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(l->currentItem(), l->topLevelItem(1));
        press(Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(l->currentItem(), l->topLevelItem(0)) << "wrapped to the first hit";
        kelq_test::clickButton(*journal, QStringLiteral("Fertig"));
        EXPECT_FALSE(hits->isVisible());
        dateiAction("Drucken")->trigger();
        int status = -1;
        const std::string text = ov_test::shell_out("pdftotext -layout " + ov_test::shell_quote(pdf) + " -", &status);
        EXPECT_EQ(status, 0);
        // The printout uses a decimal comma, while the list shows 119.00. The date comes from the
        // fixed clock.
        for (const char *t : {"FKN: 123456", "Zeitraum: 05/2015", "01200/Bank", "119,00", "50,00", "20.05.2015"})
            EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
        // `echo $?` prints qpdf's exit status, so a clean file gives "0" and a newline.
        EXPECT_EQ(ov_test::shell_out("qpdf --check " + ov_test::shell_quote(pdf) + " >/dev/null 2>&1; echo $?"),
                  "0\n");

        // 8. A credit note in Kunden with its counter-booking through the
        // dialog.
        choose("Kunden");
        // A credit of 2000 (shown as 20.00) on 40001 against 0 and 1200 (shown as 01200).
        journal->entryField(OVJ_TAG)->setFocus();
        keys("18");
        keys("05");
        keys("2015");
        keys("4");
        keys("0001");
        keys("2000");
        press(Qt::Key_Return);
        keys("0");
        keys("1200");
        press(Qt::Key_Return);
        keys("R4714");
        press(Qt::Key_Return);
        keys("Gutschrift");
        {
            bool previewed = false;
            // The dialog opens active with the cursor in its U field. The typed 1 is saved as
            // STKZ2 on the counter-booking 10.
            ov_test::FormAnswers<kelqOVGegenbuchung> gegen([&](kelqOVGegenbuchung &d) {
                EXPECT_EQ(d.kontoField()->fieldVal(), "01200");
                EXPECT_EQ(d.habenField()->fieldVal(), "20.00");
                EXPECT_EQ(d.gkontoField()->fieldVal(), "40001");
                EXPECT_TRUE(kelq_test::showActive(d));
                EXPECT_EQ(d.focusWidget(), d.uField());
                QTest::keyClick(d.uField(), '1');
                previewed = true;
                d.saveButton()->click();
                d.hide();
                return d.result();
            });
            kelq_test::clickButton(*journal, QStringLiteral("Gegenbuchung"));
            EXPECT_TRUE(previewed);
            EXPECT_EQ(gegen.runs, 1);
        }
        EXPECT_NE(rowByKey("Kunden/00000009"), nullptr);
        EXPECT_NE(rowByKey("Kunden/00000010"), nullptr);

        // 9. Closing: the file, its backup copy, the last journal.
        endRun(run);
        EXPECT_EQ(run.code, 0);
        const std::string backup =
            P + "/backup/" + kel_time_now_str("%Y%m%d_%H%M%S") + ".xml";
        ASSERT_TRUE(fs::exists(backup));
        EXPECT_EQ(E2eSandbox::read(backup), E2eSandbox::read(P + "/buchungen.xml"));
        auto doc = saved();
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->BUCHUNGEN_LIST.size(), 6u);
        std::vector<std::vector<std::string>> sums;
        for (const auto &sum : doc->SUMMEN_LIST)
            sums.push_back({sum->KONTO.value_or("?"), sum->SOLL.value_or("?"), sum->HABEN.value_or("?")});
        // One sum per account or journal: 01200 has 119.00 Soll and 50.00 Haben, and 189.00 per
        // side is 119.00 + 50.00 + 20.00.
        EXPECT_EQ(sums, (std::vector<std::vector<std::string>>{{"01200", "119.00", "50.00"},
                                                               {"40001", "0.00", "119.00"},
                                                               {"40002", "50.00", "0.00"},
                                                               {"Kunden", "20.00", "20.00"}}));
        EXPECT_EQ(doc->SOLL_TOTAL, "189.00");
        EXPECT_EQ(doc->HABEN_TOTAL, "189.00");
        EXPECT_EQ(doc->EINSTELLUNGEN_LIST.size(), 17u);
        for (const auto &e : doc->EINSTELLUNGEN_LIST)
            EXPECT_EQ(e->EVL, "0");
        const ov_xml_buchung *b1 = bySeq(*doc, "01200/00000001");
        const ov_xml_buchung *m1 = bySeq(*doc, "40001/00000002");
        ASSERT_TRUE(b1 && m1);
        // A booking and its counter-booking point at each other: each GID is the other's BID.
        // Counter-bookings are written with PRF 1.
        EXPECT_EQ(b1->GID, m1->BID);
        EXPECT_EQ(m1->GID, b1->BID);
        EXPECT_EQ(b1->BETRAG, "119.00");
        EXPECT_EQ(b1->SH, "S") << "turned by F2";
        EXPECT_EQ(m1->SH, "H");
        EXPECT_EQ(m1->PRF, "1");
        const ov_xml_buchung *k9 = bySeq(*doc, "Kunden/00000009");
        const ov_xml_buchung *k10 = bySeq(*doc, "Kunden/00000010");
        ASSERT_TRUE(k9 && k10);
        EXPECT_EQ(k9->GID, k10->BID);
        EXPECT_EQ(k10->GID, k9->BID);
        EXPECT_EQ(k10->STKZ2, "1");
        EXPECT_EQ(k10->PRF, "1");
        int wrong = 0;
        auto u = ov_xml_user_read(D + "/etc/user/ov.xml", "xj", &wrong, stack.st);
        ASSERT_TRUE(u) << stack.text();
        EXPECT_EQ(u->LAST_JKONTO, "Kunden");
    }

    {
        SCOPED_TRACE("check mode");
        const size_t checkStart = boxes.count();
        ProgramRun run(args(true));
        ASSERT_TRUE(startJournal(run));
        EXPECT_EQ(journal->windowTitle().toStdString(), "k.e.l. Ovanta - Buchungen 123456 / 05/2015 ** Prüfung **");
        EXPECT_EQ(chooserEntries(),
                  (std::vector<std::string>{"01200/Bank", "Kunden", "Lieferanten", "Umbuchungen"}));
        // Three bookings are unchecked: the source bookings 1, 7 and 9. Their counter-bookings
        // stay at PRF 1 through check mode.
        EXPECT_EQ(journal->uncheckedLabel()->text(), "3");
        QTreeWidget *l = journal->list();

        // The last unchecked booking's journal opens on it.
        EXPECT_EQ(journal->journalText(), "Kunden");
        ASSERT_TRUE(l->currentItem());
        EXPECT_EQ(l->currentItem()->text(OVJ_COL_KEY), "Kunden/00000009");
        journal->entryField(OVJ_TAG)->setFocus();
        keys("18");
        keys("05");
        // After day and month the cursor jumps past the year to the account field.
        EXPECT_EQ(focusIndex(), OVJ_KONTO_VZ);
        keys("4");
        keys("0001");
        EXPECT_EQ(focusIndex(), OVJ_SOLL);
        {
            const size_t before = boxes.count();
            // A wrong amount gives a message with the stored amount, and the cursor stays in the
            // field until 2000 is typed.
            keys("1999");
            press(Qt::Key_Return);
            EXPECT_EQ(boxes.textsSince(before), std::vector<std::string>{"Soll= 2000"});
            EXPECT_EQ(focusIndex(), OVJ_SOLL);
        }
        journal->lineField(OVJ_SOLL)->clear();
        keys("2000");
        press(Qt::Key_Return);
        keys("0");
        keys("1200");
        press(Qt::Key_Return);
        keys("R4714");
        press(Qt::Key_Return);
        // The second Return passes the empty text field and takes the booking, so the unchecked
        // count drops to 2.
        press(Qt::Key_Return);
        EXPECT_EQ(journal->uncheckedLabel()->text(), "2");

        // The bank journal: the first booking with F7 on the Beleg, then the
        // one on Kunde B.
        choose("01200/Bank");
        ASSERT_TRUE(l->currentItem());
        EXPECT_EQ(l->currentItem()->text(OVJ_COL_KEY), "01200/00000001");
        journal->entryField(OVJ_TAG)->setFocus();
        keys("15");
        keys("05");
        EXPECT_EQ(focusIndex(), OVJ_SOLL);
        press(Qt::Key_Return);
        EXPECT_EQ(focusIndex(), OVJ_HABEN);
        keys("11900");
        press(Qt::Key_Return);
        keys("4");
        keys("0001");
        keys("1");
        EXPECT_EQ(focusIndex(), OVJ_BELEG);
        keys("R4711");
        // F7 on the Beleg field skips on to the text field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
        EXPECT_EQ(focusIndex(), OVJ_TEXT);
        press(Qt::Key_Return);
        EXPECT_EQ(journal->uncheckedLabel()->text(), "1");

        // The booking on Kunde B taken with F7 in every field, left empty:
        // each field shows what is stored, and the booking keeps it.
        ASSERT_EQ(l->currentItem()->text(OVJ_COL_KEY), "01200/00000007");
        journal->entryField(OVJ_TAG)->setFocus();
        const auto f7 = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7); };
        // Each listed field starts empty, and F7 takes the stored value and moves to the next
        // field in this order. STKZ and BELEG are reached only by setting the focus.
        for (int field : {OVJ_TAG, OVJ_MONAT, OVJ_SOLL, OVJ_GKONTO_VZ, OVJ_GKONTO}) {
            EXPECT_EQ(focusIndex(), field);
            EXPECT_EQ(journal->lineField(field)->fieldVal(), "");
            f7();
        }
        EXPECT_EQ(focusIndex(), OVJ_TEXT);
        for (int field : {OVJ_STKZ, OVJ_BELEG}) {
            journal->entryField(field)->setFocus();
            f7();
        }
        EXPECT_EQ(journal->lineField(OVJ_SOLL)->fieldVal(), "5000");
        EXPECT_EQ(journal->lineField(OVJ_GKONTO)->fieldVal(), "0002");
        EXPECT_EQ(journal->lineField(OVJ_BELEG)->fieldVal(), "R4713");
        EXPECT_EQ(focusIndex(), OVJ_TEXT);
        press(Qt::Key_Return);
        EXPECT_EQ(journal->uncheckedLabel()->text(), "0");
        // The one message of the whole check mode was the one for the wrong amount.
        EXPECT_EQ(boxes.textsSince(checkStart), std::vector<std::string>{"Soll= 2000"}) << boxes.all();
        endRun(run);
        auto doc = saved();
        ASSERT_TRUE(doc);
        // Checked source bookings are written with PRF 2, and their counter-bookings keep PRF 1.
        for (const char *seq : {"01200/00000001", "01200/00000007", "Kunden/00000009"})
            if (const ov_xml_buchung *b = bySeq(*doc, seq)) {
                EXPECT_EQ(b->PRF, "2") << seq;
            }
        for (const char *seq : {"40001/00000002", "40002/00000008", "Kunden/00000010"})
            if (const ov_xml_buchung *b = bySeq(*doc, seq)) {
                EXPECT_EQ(b->PRF, "1") << seq;
            }
    }

    {
        SCOPED_TRACE("check mode with everything checked");
        const size_t before = boxes.count();
        ProgramRun run(args(true));
        ASSERT_TRUE(startJournal(run));
        // With nothing left unchecked, check mode says so and opens like normal entry but without
        // the title's mark. The chooser now lists the account journals 40001 and 40002.
        EXPECT_EQ(boxes.textsSince(before), std::vector<std::string>{"Alle Buchungen sind schon geprüft!"});
        EXPECT_EQ(journal->windowTitle().toStdString(), "k.e.l. Ovanta - Buchungen 123456 / 05/2015");
        EXPECT_EQ(chooserEntries(), (std::vector<std::string>{"01200/Bank", "40001/Kunde A", "40002/Kunde B",
                                                               "Kunden", "Lieferanten", "Umbuchungen"}));
        EXPECT_EQ(journal->journalText(), "01200/Bank");
        // A booking typed now, on the entry row, is written as checked.
        journal->list()->setCurrentItem(rowByKey("Z/99999999"));
        ov_test::clickBackInto(*journal);
        journal->entryField(OVJ_TAG)->setFocus();
        typeHabenRoad("19", "1000", "0001", "R4715", "Nachtrag");
        endRun(run);
        auto doc = saved();
        ASSERT_TRUE(doc);
        if (const ov_xml_buchung *b = bySeq(*doc, "01200/00000011")) {
            EXPECT_EQ(b->PRF, "2");
        }
        // Every field of every booking is the one typed in the three runs
        // (the discount payment and its pair went with F8; check mode,
        // F7 on empty fields included, changed nothing but PRF).
        std::vector<std::string> all;
        for (const auto &b : doc->BUCHUNGEN_LIST) {
            std::string line;
            for (const auto &[k, v] : ov_test::bookingFields(*b))
                line += k + "=" + v + " ";
            all.push_back(line);
        }
        // The shared prefix of the counted booking ids. Each id ends with the counter's two digits
        // and "}", so booking 1 has BID …01}.
        const std::string id = "{00000000-0000-0000-0000-0000000000";
        EXPECT_EQ(all, (std::vector<std::string>{
                           "BELEG=R4711 BETRAG=119.00 BID=" + id + "01} DATUM=15.05.2015 GID=" + id +
                               "02} GKONTO=01200 JID=01200 KONTO=40001 PRF=2 SEQ=01200/00000001 SH=S STKZ2=1 "
                               "TEXT=Zahlung Kunde A ",
                           "BELEG=R4711 BETRAG=119.00 BID=" + id + "02} DATUM=15.05.2015 GID=" + id +
                               "01} GKONTO=40001 JID=40001 KONTO=01200 PRF=1 SEQ=40001/00000002 SH=H "
                               "TEXT=Zahlung Kunde A ",
                           "BELEG=R4713 BETRAG=50.00 BID=" + id + "07} DATUM=17.05.2015 GID=" + id +
                               "08} GKONTO=01200 JID=01200 KONTO=40002 PRF=2 SEQ=01200/00000007 SH=H "
                               "TEXT=Zahlung Kunde B ",
                           "BELEG=R4713 BETRAG=50.00 BID=" + id + "08} DATUM=17.05.2015 GID=" + id +
                               "07} GKONTO=40002 JID=40002 KONTO=01200 PRF=1 SEQ=40002/00000008 SH=S "
                               "TEXT=Zahlung Kunde B ",
                           "BELEG=R4714 BETRAG=20.00 BID=" + id + "09} DATUM=18.05.2015 GID=" + id +
                               "10} GKONTO=40001 JID=Kunden KONTO=01200 PRF=2 SEQ=Kunden/00000009 SH=H "
                               "TEXT=Gutschrift ",
                           "BELEG=R4714 BETRAG=20.00 BID=" + id + "10} DATUM=18.05.2015 GID=" + id +
                               "09} GKONTO=01200 JID=Kunden KONTO=40001 PRF=1 SEQ=Kunden/00000010 SH=S STKZ2=1 "
                               "TEXT=Gutschrift ",
                           "BELEG=R4715 BETRAG=10.00 BID=" + id + "11} DATUM=19.05.2015 GID=" + id +
                               "12} GKONTO=01200 JID=01200 KONTO=40001 PRF=2 SEQ=01200/00000011 SH=H STKZ2=1 "
                               "TEXT=Nachtrag ",
                           "BELEG=R4715 BETRAG=10.00 BID=" + id + "12} DATUM=19.05.2015 GID=" + id +
                               "11} GKONTO=40001 JID=40001 KONTO=01200 PRF=1 SEQ=40001/00000012 SH=S "
                               "TEXT=Nachtrag ",
                       }));
        // 189.00 from the first run plus the 10.00 typed as 1000 gives 199.00.
        EXPECT_EQ(doc->SOLL_TOTAL, "199.00");
        EXPECT_EQ(doc->HABEN_TOTAL, "199.00");
    }
    // No modal dialog came up that the script did not answer.
    EXPECT_TRUE(guard.unexpected.empty()) << guard.unexpected.size();
}

// The chart of accounts in the same program run: a supplier with address
// and IBAN, selected, then a new general-ledger account: the new account
// starts with an empty address form and is written without the supplier's
// address, BIC and IBAN.
TEST_F(JournalRun, ANewAccountAfterOneWithAnAddressStartsEmpty)
{
    ov_test::RealParts real;
    ov_test::ModalGuard guard;
    ProgramRun run(args(false));
    ASSERT_TRUE(run.started());
    bool ran = false;
    {
        int forms = 0;
        // The first form creates the supplier with address, BIC and IBAN. The second must open
        // with every address field empty and creates a general-ledger account. onFocusOut runs the
        // account number's check as leaving the field would.
        ov_test::FormAnswers<kelqOVKontenForm> form([&](kelqOVKontenForm &f) {
            kelqOVKontenAdresseForm *a = f.adresseForm();
            if (forms++ == 0) {
                f.typeBox()->setCurrentIndex(2);
                f.onSelectionChanged(2);
                f.numberField()->setText("7");
                f.onFocusOut();
                f.descField()->setText("Lieferant L");
                a->field(kelqOVKontenAdresseForm::Name)->setText("Lieferant L GmbH");
                a->field(kelqOVKontenAdresseForm::Str)->setText("Weg 1");
                a->field(kelqOVKontenAdresseForm::Bic)->setText("BICBICBI");
                a->field(kelqOVKontenAdresseForm::Iban)->setText("DE02120300000000202051");
            } else {
                for (int i = 0; i < kelqOVKontenAdresseForm::FieldCount; ++i)
                    EXPECT_EQ(a->field(static_cast<kelqOVKontenAdresseForm::Field>(i))->text(), "") << i;
                f.typeBox()->setCurrentIndex(0);
                f.onSelectionChanged(0);
                f.numberField()->setText("4980");
                f.onFocusOut();
                f.descField()->setText("Porto");
            }
            f.checkValues();
            return f.result();
        });
        // The first onNew opens the supplier's form. Selecting the supplier's row loads its
        // address, and the second onNew opens the form for the new account.
        ov_test::FormAnswers<kelqOVKontenDialog> chart([&](kelqOVKontenDialog &d) {
            d.onNew();
            for (int i = 0; i < d.list()->topLevelItemCount(); ++i)
                if (const ov_xml_konto *k = kelqOVKontenDialog::record(d.list()->topLevelItem(i));
                    k && k->DESC == "Lieferant L")
                    d.list()->setCurrentItem(d.list()->topLevelItem(i));
            EXPECT_EQ(d.currentAdresse() ? d.currentAdresse()->NAME : kel_xml2_str(), "Lieferant L GmbH");
            d.onNew();
            ran = true;
            return 0;
        });
        ov_test::choose(*run, I::Konten);
        EXPECT_EQ(forms, 2);
    }
    ASSERT_TRUE(ran);
    auto k = ov_xml_konten_read(P + "/konten.xml", key.c_str(), stack.st);
    ASSERT_TRUE(k) << stack.text();
    const ov_xml_konto *porto = nullptr, *supplier = nullptr;
    for (const auto &a : k->KONTEN_LIST) {
        if (a->DESC == "Porto")
            porto = a.get();
        if (a->DESC == "Lieferant L")
            supplier = a.get();
    }
    ASSERT_TRUE(porto && supplier);
    EXPECT_EQ(porto->TYPE, "Sachkonto");
    // The new account has no address, BIC or IBAN in the file, while the supplier keeps them.
    EXPECT_FALSE(porto->ADR);
    EXPECT_FALSE(porto->BIC);
    EXPECT_FALSE(porto->IBAN);
    ASSERT_TRUE(supplier->ADR);
    EXPECT_EQ(supplier->ADR->NAME, "Lieferant L GmbH");
    EXPECT_EQ(supplier->IBAN, "DE02120300000000202051");
    run->close();
    EXPECT_TRUE(run.ended());
    EXPECT_TRUE(guard.unexpected.empty()) << guard.unexpected.size();
}

} // namespace
