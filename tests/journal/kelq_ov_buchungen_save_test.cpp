// Saving the journal: edited bookings and their counter-bookings, running
// numbers, the row that follows a commit, a failed write, closing with its
// completeness check and backup copy, and the plain file of a company
// without key checked by xmllint and Python.
#include "ov_journal_fixture.h"

#include "app/kelq_ov_forms_testutil.h"
#include "base/kel_time.h"
#include "datafiles/ov_buchungen_facts.h"
#include "datafiles/ov_keyring.h"
#include "journal/kelq_ov_gegenbuchung.h"
#include "support/io_fault.h"
#include "support/kill_at.h"
#include "support/shell.h"
#include "ui/kelq_msg.h"
#include "xml/kel_xml2_wr.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <random>

namespace {

using ov_test::booking;
using ov_test::rowByKey;
using ov_test::fileBytes;
using ov_test::JournalFixture;

using JournalSave = JournalFixture;

// A pair in "01200/Bank": booking 1 and its counter-booking 2 in 40001.
std::vector<std::unique_ptr<ov_xml_buchung>> pair()
{
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.push_back(booking("40001", 2, "15.05.2015", "40001", "S", "119.00", "01200"));
    list[0]->GID = list[1]->BID;
    list[1]->GID = list[0]->BID;
    list[0]->BELEG = "R1";
    list[0]->TEXT = "Zahlung";
    list[1]->BELEG = "R1-partner";
    list[1]->TEXT = "Partner";
    list[1]->STAT2 = "100";
    list[1]->PRF = "1";
    return list;
}

const ov_xml_buchung *byBid(const ov_xml_buchungen &doc, const std::string &bid)
{
    for (const auto &b : doc.BUCHUNGEN_LIST)
        if (b->BID == bid)
            return b.get();
    return nullptr;
}

// The fields of the counter-booking that the row leaves as stored keep the
// counter-booking's own values; a changed Beleg reaches it.
TEST_F(JournalSave, AnEditedBookingCarriesDateAmountSideAndAccountsToItsPartner)
{
    build();
    writeBookings(pair());
    ASSERT_TRUE(open());
    QTreeWidgetItem *row = journal->list()->topLevelItem(0);
    journal->list()->selectItem(row);
    putIntoRow(OVJ_TAG, "20");
    putIntoRow(OVJ_SOLL, "");
    putIntoRow(OVJ_HABEN, "5000");
    putIntoRow(OVJ_BELEG, "NEU");
    journal->commit(false);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    const ov_xml_buchung *r = doc->BUCHUNGEN_LIST[0].get();
    const ov_xml_buchung *p = doc->BUCHUNGEN_LIST[1].get();
    EXPECT_EQ(r->SH, "S");
    EXPECT_EQ(r->BETRAG, "50.00");
    EXPECT_EQ(r->BELEG, "NEU");
    EXPECT_EQ(p->DATUM, "20.05.2015");
    EXPECT_EQ(p->BETRAG, "50.00");
    EXPECT_EQ(p->SH, "H");
    EXPECT_EQ(p->GKONTO, "40001");
    EXPECT_EQ(p->KONTO, "01200");
    EXPECT_EQ(p->SEQ, "40001/00000002");
    EXPECT_EQ(p->BID, r->GID);
    EXPECT_EQ(p->BELEG, "NEU");
    EXPECT_EQ(p->TEXT, "Partner");
    EXPECT_EQ(p->STAT2, "100");
    EXPECT_EQ(p->PRF, "1");
    // The row below (the entry row) is current after an edited booking.
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "Z/99999999");
}

TEST_F(JournalSave, ANewCounterAccountMovesThePartnerKeepingItsNumber)
{
    chart.push_back({"Kunde", "0002", "Kunde B", "", ""});
    build();
    writeBookings(pair());
    ASSERT_TRUE(open());
    press(Qt::Key_Up);
    ASSERT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "01200/00000001");
    journal->entryField(OVJ_GKONTO)->setFocus();
    journal->lineField(OVJ_GKONTO)->selectAll();
    keys("0002");
    EXPECT_EQ(journal->lineField(OVJ_GKONTO)->fieldVal(), "0002");
    EXPECT_EQ(seenTexts(), "");
    EXPECT_EQ(focusIndex(), OVJ_STKZ);
    const ov_xml_buchung *partner = byBid(*journal->document(), "{b0000000-0000-0000-0000-000000000002}");
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->JID, "40002") << "moved at once in memory";
    EXPECT_EQ(partner->SEQ, "40002/00000002");
    EXPECT_EQ(partner->GKONTO, "40002");
    journal->textBox()->setFocus();
    press(Qt::Key_Return);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    const ov_xml_buchung *p = byBid(*doc, "{b0000000-0000-0000-0000-000000000002}");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->JID, "40002");
    EXPECT_EQ(p->SEQ, "40002/00000002");
    EXPECT_EQ(p->GKONTO, "40002");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->KONTO, "40002");
    EXPECT_EQ(chooserEntries()[3], "40002/Kunde B");
}

TEST_F(JournalSave, ACashDiscountAgainstAGeneralLedgerAccountIsRefused)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "10.00", "01000"));
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    press(Qt::Key_Up);
    journal->entryField(OVJ_SKONTO)->setFocus();
    keys("300");
    journal->entryField(OVJ_SKONTO_U)->setFocus();
    EXPECT_EQ(seenTexts(), "Skonto nur bei Kunden oder Lieferanten Gegenkonto erlaubt\n");
    EXPECT_EQ(journal->lineField(OVJ_SKONTO)->fieldVal(), "");
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_SKONTO), "");
    EXPECT_FALSE(journal->rowRecord(journal->list()->currentItem())->SK_BETRAG);
}

// The fixture's payment with discount (2) to customer 40001, its
// counter-booking (3) and its discount pair (4, 5), with Beleg and text,
// the counter-booking and the pair checked; an unrelated booking (1).
std::vector<std::unique_ptr<ov_xml_buchung>> checkedDiscountFamily()
{
    std::vector<std::unique_ptr<ov_xml_buchung>> list = ov_test::discountFamily();
    list[1]->BELEG = "ER-4711";
    list[1]->TEXT = "Zahlung";
    list[2]->PRF = "1";
    list[3]->STKZ2 = "1";
    for (size_t i = 3; i < 5; ++i) {
        list[i]->BELEG = "ER-4711";
        list[i]->TEXT = "Skonto/Zahlung";
        list[i]->PRF = "1";
    }
    return list;
}

// The counter account of a payment with discount changed to a
// general-ledger account: Return refuses it, and neither leaving the row
// nor closing the window takes it into the file.
TEST_F(JournalSave, ARefusedEditNeverReachesTheFile)
{
    build();
    for (const bool leaveRow : {false, true}) {
        SCOPED_TRACE(leaveRow ? "row left first" : "closed on the row");
        writeBookings(checkedDiscountFamily());
        const auto before = readBookings();
        ASSERT_TRUE(before);
        dialogs.reset();
        ASSERT_TRUE(open());
        QTreeWidgetItem *row = rowByKey(*journal, "01200/00000002");
        ASSERT_TRUE(row);
        journal->list()->selectItem(row);
        journal->entryField(OVJ_GKONTO_VZ)->setFocus();
        journal->lineField(OVJ_GKONTO_VZ)->selectAll();
        keys("0");
        ASSERT_EQ(focusIndex(), OVJ_GKONTO);
        journal->lineField(OVJ_GKONTO)->selectAll();
        keys("8800");
        journal->textBox()->setFocus();
        press(Qt::Key_Return);
        EXPECT_EQ(seenTexts(), "Skonto nur bei Kunden oder Lieferanten Gegenkonto erlaubt\n");
        // Nothing of it in memory either: the stored booking and its
        // counter-booking are as they were.
        EXPECT_EQ(ov_test::bookingsDiff(*before, *journal->document()), "");
        if (leaveRow) {
            journal->list()->selectItem(rowByKey(*journal, "01200/00000001"));
            EXPECT_EQ(row->text(OVJ_COL_GKONTO), "4   0001") << "the row shows the booking as stored";
            EXPECT_EQ(row->text(OVJ_COL_SKONTO), "3.00");
        }
        QSignalSpy closed(journal.data(), &kelQDialog::closed);
        journal->close();
        EXPECT_EQ(closed.count(), 1);
        const auto after = readBookings();
        ASSERT_TRUE(after);
        EXPECT_EQ(ov_test::bookingsDiff(*before, *after), "");
        if (journal) {
            journal->hide();
            delete journal.data();
        }
        window.reset();
    }
}

// An edit that passes the checks once the line is whole again is carried
// with the fields held back before it.
TEST_F(JournalSave, HeldBackFieldsFollowOnceTheLinePasses)
{
    chart.push_back({"Sachkonto", "1500", "Kasse", "", ""});
    build();
    writeBookings(checkedDiscountFamily());
    ASSERT_TRUE(open());
    journal->list()->selectItem(rowByKey(*journal, "01200/00000002"));
    journal->entryField(OVJ_GKONTO_VZ)->setFocus();
    journal->lineField(OVJ_GKONTO_VZ)->selectAll();
    keys("0");
    journal->lineField(OVJ_GKONTO)->selectAll();
    keys("1500");
    const ov_xml_buchung *stored = journal->document()->BUCHUNGEN_LIST[1].get();
    EXPECT_EQ(stored->KONTO, "40001") << "held back";
    // The discount taken off: the line passes, account and discount go on.
    journal->entryField(OVJ_SKONTO)->setFocus();
    journal->lineField(OVJ_SKONTO)->selectAll();
    press(Qt::Key_Delete);
    journal->entryField(OVJ_BELEG)->setFocus();
    EXPECT_EQ(seenTexts(), "");
    stored = journal->document()->BUCHUNGEN_LIST[1].get();
    EXPECT_EQ(stored->KONTO, "01500");
    EXPECT_FALSE(stored->SK_BETRAG);
    journal->close();
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 3u) << "the pair went with the discount";
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->KONTO, "01500");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[2]->GKONTO, "01500") << "the counter-booking moved with it";
    EXPECT_EQ(doc->BUCHUNGEN_LIST[2]->JID, "01500");
}

// Bookings marked deleted (a period pack brings them) are gone for the
// journal: not listed in any view, not counted, not added up, not offered
// in the chooser, not checked; the next save leaves them out, and the
// discount pair of a deleted payment goes with it.
TEST_F(JournalSave, BookingsMarkedDeletedAreGoneEverywhere)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "120.00", "40001"));
    list.push_back(booking("01200", 2, "16.05.2015", "01200", "H", "50.00", "40001"));
    list.back()->DEL = "1";
    list.push_back(booking("Kunden", 3, "16.05.2015", "01500", "S", "7.00", "40001"));
    list.back()->DEL = "1";
    list.push_back(booking("01200", 4, "17.05.2015", "01200", "H", "100.00", "40001"));
    list.back()->SK_BETRAG = "2.00";
    list.back()->DEL = "1";
    list.push_back(booking("Umbuchungen", 5, "17.05.2015", "40001", "S", "2.00", "08800"));
    list.back()->SID = list[3]->BID;
    list.push_back(booking("Umbuchungen", 6, "17.05.2015", "08800", "H", "2.00", "40001"));
    list.back()->SID = list[3]->BID;
    writeBookings(std::move(list));
    ASSERT_TRUE(open(1));
    EXPECT_EQ(journal->uncheckedLabel()->text(), "3") << "the pair waits for its run";
    journal->hide();
    delete journal.data();
    window.reset();

    ASSERT_TRUE(open());
    ASSERT_EQ(journal->journalText(), "01200/Bank");
    ASSERT_EQ(journal->list()->topLevelItemCount(), 2) << "one booking and the entry row";
    EXPECT_EQ(journal->list()->topLevelItem(0)->text(OVJ_COL_KEY), "01200/00000001");
    EXPECT_EQ(journal->countLabel()->text(), "3");
    EXPECT_EQ(journal->totalLabel(0)->text(), "120.00");
    const auto entries = chooserEntries();
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "01500"), entries.end()) << "no journal of a deleted booking";
    choose("Alle Buchungen (Monat)");
    QStringList keys;
    for (int i = 0; i < journal->list()->topLevelItemCount(); ++i)
        keys << journal->list()->topLevelItem(i)->text(OVJ_COL_KEY);
    EXPECT_EQ(keys, (QStringList{"01200/00000000", "01200/00000001", "Umbuchungen/00000000", "Umbuchungen/00000005",
                                 "Umbuchungen/00000006"}));
    // The same with the file's keys made and sorted in two halves, as a
    // long file's are.
    const size_t twoFrom = kelqOVBuchungen::alleTwoFrom;
    kelqOVBuchungen::alleTwoFrom = 2;
    choose("01200/Bank");
    choose("Alle Buchungen (Monat)");
    kelqOVBuchungen::alleTwoFrom = twoFrom;
    QStringList halves;
    for (int i = 0; i < journal->list()->topLevelItemCount(); ++i)
        halves << journal->list()->topLevelItem(i)->text(OVJ_COL_KEY);
    EXPECT_EQ(halves, keys);
    choose("01200/Bank");
    journal->close();
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 1u);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->SEQ, "01200/00000001");
    EXPECT_EQ(doc->SOLL_TOTAL, "0.00");
    EXPECT_EQ(doc->HABEN_TOTAL, "120.00");
}

TEST_F(JournalSave, RunningNumbersGoOnAcrossJournalsAndTheRowBelowFollows)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("Kunden", 7, "14.05.2015", "01200", "S", "1.00", "40001"));
    list.push_back(booking("01200", 3, "15.05.2015", "01200", "H", "1.00", "40001"));
    list.push_back(booking("01200", 4, "16.05.2015", "01200", "H", "2.00", "40001"));
    list.back()->BID.reset(); // read without id: it gets one
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    ASSERT_EQ(journal->list()->topLevelItemCount(), 4) << "the Kunden booking on 01200 is listed";
    // Committing the middle row makes the row below current.
    QTreeWidgetItem *middle = journal->list()->topLevelItem(1);
    ASSERT_EQ(middle->text(OVJ_COL_KEY), "01200/00000003");
    journal->list()->selectItem(middle);
    journal->commit(false);
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "01200/00000004");
    // The id-less booking's edit reaches the file.
    journal->entryField(OVJ_BELEG)->setFocus();
    keys("X9");
    journal->textBox()->setFocus();
    press(Qt::Key_Return);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 3u) << "a booking without partner gets none by an edit";
    EXPECT_EQ(doc->BUCHUNGEN_LIST[2]->BELEG, "X9");
    EXPECT_TRUE(doc->BUCHUNGEN_LIST[2]->BID && !doc->BUCHUNGEN_LIST[2]->BID->empty());
    // After the last booking the entry row is current; a new booking gets 8.
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "Z/99999999");
    typeBooking("17", "500", "0001");
    doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 5u);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[3]->SEQ, "01200/00000008");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[4]->SEQ, "40001/00000009");
}

// A write that the disk refuses (full, full quota, a failed file or folder
// sync) is the disk's, not the program's: one sentence with the cause and
// what became of the booking, the technical lines below it.
TEST_F(JournalSave, AFailedWriteIsToldWithItsCauseAndKeepsFileRowAndDocument)
{
    const struct {
        const char *step;
        int err;
        const char *cause;
        const char *detail;
    } cases[] = {
        {"write", ENOSPC, "der Datenträger voll ist", "(28; No space left on device)"},
        {"write", EDQUOT, "der Speicherplatz Ihres Benutzers auf dem Datenträger erschöpft ist", "(122; "},
        {"fsync", EIO, "der Datenträger einen Lese- oder Schreibfehler gemeldet hat", "fsync() (5; "},
        {"fsync-dir", EIO, "der Datenträger einen Lese- oder Schreibfehler gemeldet hat", "(5; Input/output error)"},
        {"rename", EIO, "der Datenträger einen Lese- oder Schreibfehler gemeldet hat", "rename() (5; "},
    };
    build();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.err));
        writeBookings(pair());
        dialogs.reset();
        ASSERT_TRUE(open());
        const std::string before = fileBytes(bookingsFile());
        typeBooking("16", "700", "0001", "Miete", false);
        {
            ov_test::IoFault fault(c.step, 1, c.err);
            press(Qt::Key_Return);
        }
        ASSERT_EQ(dialogs->seen.size(), 1u) << seenTexts();
        const ov_test::ToldBox told = ov_test::toldBox(dialogs->seen[0].text);
        EXPECT_EQ(told.sentence, std::string("Die Buchung wurde nicht gespeichert, weil ") + c.cause +
                                     "; sie steht weiter in der Eingabezeile.");
        EXPECT_NE(told.details.find(c.detail), std::string::npos) << told.details;
        EXPECT_NE(told.details.find("syncXMLData() fails"), std::string::npos) << told.details;
        EXPECT_EQ(dialogs->seen[0].text.find("Interner Fehler"), std::string::npos);
        EXPECT_EQ(kelq_errPending(), 0);
        EXPECT_EQ(fileBytes(bookingsFile()), before);
        QTreeWidgetItem *row = journal->list()->currentItem();
        EXPECT_EQ(row->text(OVJ_COL_KEY), "Z/99999999");
        EXPECT_EQ(journal->textBox()->currentText(), "Miete");
        EXPECT_EQ(journal->rowRecord(row), nullptr);
        EXPECT_EQ(journal->document()->BUCHUNGEN_LIST.size(), 2u);
        EXPECT_EQ(journal->list()->topLevelItemCount(), 2);
        // Again, with the write working: the booking is written once.
        journal->textBox()->setFocus();
        press(Qt::Key_Return);
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 4u);
        EXPECT_EQ(doc->BUCHUNGEN_LIST[2]->SEQ, "01200/00000003");
        EXPECT_EQ(doc->BUCHUNGEN_LIST[2]->TEXT, "Miete");
        EXPECT_EQ(doc->BUCHUNGEN_LIST[3]->SEQ, "40001/00000004");
        EXPECT_EQ(dialogs->seen.size(), 1u);
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// A commit of a new booking, the commit of an edited one and a close that
// writes an edit, each killed (kill -9) at every step of its writes: the
// file reads afterwards, its MAC and key proven, and holds the bookings as
// they were or as the commit or the close stored them, never anything in
// between; the kill that came after the last step leaves the new file.
TEST_F(JournalSave, ACommitOrACloseKilledAtAnyWriteLeavesTheOldOrTheNewFileWhole)
{
    build();
    struct Case {
        const char *what;
        std::function<void(JournalSave &)> prepare; // in the window, before the kill
        std::function<int(JournalSave &)> work;     // what is killed
    } cases[] = {
        {"a new booking committed",
         [](JournalSave &t) {
             t.journal->list()->selectItem(rowByKey(*t.journal, OVJ_ENTRY_KEY));
             t.typeBooking("16", "70050", "0001", "Miete", false);
         },
         [](JournalSave &t) { return t.journal->commit(false) ? 0 : 1; }},
        {"an edited booking committed",
         [](JournalSave &t) {
             t.journal->list()->selectItem(rowByKey(*t.journal, "01200/00000001"));
             t.putIntoRow(OVJ_SOLL, "31415");
             t.putIntoRow(OVJ_BELEG, "K9");
         },
         [](JournalSave &t) { return t.journal->commit(false) ? 0 : 1; }},
        {"an edit written by the close",
         [](JournalSave &t) {
             t.journal->list()->selectItem(rowByKey(*t.journal, "01200/00000001"));
             t.journal->entryField(OVJ_BELEG)->setFocus();
             t.journal->lineField(OVJ_BELEG)->selectAll();
             t.keys("K8");
             t.journal->entryField(OVJ_TAG)->setFocus(); // carried as the field is left
         },
         [](JournalSave &t) { return t.journal->close() ? 0 : 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBookings(pair());
        const std::string old = fileBytes(bookingsFile());
        dialogs.reset();
        ASSERT_TRUE(open());
        c.prepare(*this);
        ASSERT_EQ(fileBytes(bookingsFile()), old) << "nothing written before the kill";
        // The file a run that is not killed writes.
        ASSERT_EQ(ov_test::runKilledAt(1 << 30, [&] { return c.work(*this); }), ov_test::KillRun::finished);
        const auto written = readBookings();
        ASSERT_TRUE(written);
        ASSERT_NE(fileBytes(bookingsFile()), old);
        int killedOld = 0, killedNew = 0;
        bool finished = false;
        for (int n = 1; n < 200 && !finished; ++n) {
            SCOPED_TRACE("killed at step " + std::to_string(n));
            std::ofstream(bookingsFile(), std::ios::binary | std::ios::trunc) << old;
            const ov_test::KillRun run = ov_test::runKilledAt(n, [&] { return c.work(*this); });
            ASSERT_NE(run, ov_test::KillRun::failed);
            finished = run == ov_test::KillRun::finished;
            auto doc = readBookings();
            ASSERT_TRUE(doc) << "the file reads, key and MAC proven";
            if (!finished && fileBytes(bookingsFile()) == old) {
                ++killedOld;
                continue;
            }
            // The new file: the bookings a whole run writes (its nonce and
            // time of writing aside).
            killedNew += !finished;
            EXPECT_EQ(ov_test::bookingsDiff(*written, *doc), "");
        }
        EXPECT_TRUE(finished);
        EXPECT_GE(killedOld, 1);
        EXPECT_GE(killedNew, 1) << "killed after the new file took the name";
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// The save on closing, refused by the disk: the window stays with every
// booking, the file as it was, and the user reads why; once the disk takes
// the write again, closing works.
TEST_F(JournalSave, AFailedSaveOnClosingIsToldWithItsCauseAndTheWindowStays)
{
    for (const char *step : {"write", "fsync-dir"}) {
        SCOPED_TRACE(step);
        build();
        writeBookings(pair());
        std::filesystem::remove_all(dir + "/backup");
        dialogs.reset();
        ASSERT_TRUE(open());
        const std::string before = fileBytes(bookingsFile());
        QSignalSpy closed(journal.data(), &kelQDialog::closed);
        {
            ov_test::IoFault fault(step, 1, ENOSPC);
            journal->close();
        }
        EXPECT_TRUE(journal->isVisible());
        EXPECT_EQ(closed.count(), 0);
        ASSERT_EQ(dialogs->seen.size(), 1u) << seenTexts();
        const ov_test::ToldBox told = ov_test::toldBox(dialogs->seen[0].text);
        EXPECT_EQ(told.sentence, "Das Journal wurde nicht gespeichert und nicht geschlossen, weil der Datenträger "
                                 "voll ist; es bleibt mit allen Buchungen offen.");
        EXPECT_NE(told.details.find("(28; No space left on device)"), std::string::npos) << told.details;
        EXPECT_EQ(fileBytes(bookingsFile()), before);
        EXPECT_EQ(journal->document()->BUCHUNGEN_LIST.size(), 2u);
        EXPECT_FALSE(std::filesystem::exists(dir + "/backup"));
        journal->close();
        EXPECT_EQ(closed.count(), 1);
        EXPECT_EQ(dialogs->seen.size(), 1u) << seenTexts();
        window.reset();
    }
}

kel_time_t fixedClock()
{
    return 1431700000; // 15.05.2015 16:26:40 in Berlin
}

TEST_F(JournalSave, ClosingNeedsCompleteBookingsAndLeavesACopyNamedByTheClock)
{
    struct Case {
        const char *what;
        std::function<void(ov_xml_buchung &)> change;
        int field; // -1: closes
    } cases[] = {
        {"no date", [](ov_xml_buchung &b) { b.DATUM.reset(); }, OVJ_TAG},
        {"no Konto", [](ov_xml_buchung &b) { b.GKONTO.reset(); }, OVJ_KONTO},
        {"Konto 00000", [](ov_xml_buchung &b) { b.GKONTO = "00000"; }, OVJ_KONTO},
        {"no GKonto", [](ov_xml_buchung &b) { b.KONTO.reset(); }, OVJ_GKONTO},
        {"no side", [](ov_xml_buchung &b) { b.SH.reset(); }, OVJ_SOLL},
        {"*EB  ", [](ov_xml_buchung &b) { b.GKONTO = "*EB  "; }, -1},
        {" DIV.", [](ov_xml_buchung &b) { b.GKONTO = " DIV."; }, -1},
    };
    kel_time_set_clock(&fixedClock);
    build();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir + "/backup");
        std::vector<std::unique_ptr<ov_xml_buchung>> list;
        list.push_back(booking("Kunden", 1, "15.05.2015", "40001", "H", "1.00", "01200"));
        c.change(*list.back());
        writeBookings(std::move(list));
        dialogs.reset();
        lastJkonto.reset();
        ASSERT_TRUE(open());
        choose("Kunden");
        QSignalSpy closed(journal.data(), &kelQDialog::closed);
        journal->close();
        if (c.field >= 0) {
            EXPECT_TRUE(journal->isVisible());
            EXPECT_EQ(closed.count(), 0);
            EXPECT_EQ(seenTexts(), "Ungültige Eingabe!\n");
            EXPECT_EQ(focusIndex(), c.field);
            EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "Kunden/00000001");
            EXPECT_FALSE(std::filesystem::exists(dir + "/backup"));
        } else {
            EXPECT_EQ(closed.count(), 1);
            EXPECT_EQ(seenTexts(), "");
            const std::string copy = dir + "/backup/" + kel_time_now_str("%Y%m%d_%H%M%S") + ".xml";
            EXPECT_EQ(copy.substr(copy.size() - 19), "20150515_162640.xml");
            ASSERT_TRUE(std::filesystem::exists(copy));
            EXPECT_EQ(fileBytes(copy), fileBytes(bookingsFile()));
            // Copies of the bookings are the owner's alone.
            struct stat sb;
            ASSERT_EQ(::stat((dir + "/backup").c_str(), &sb), 0);
            EXPECT_EQ(sb.st_mode & 0777, 0700u);
            ASSERT_EQ(::stat(copy.c_str(), &sb), 0);
            EXPECT_EQ(sb.st_mode & 0777, 0600u);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ((*window)->user()->LAST_JKONTO, "Kunden");
        }
        if (journal) {
            journal->hide();
            delete journal.data();
        }
        window.reset();
    }
    kel_time_set_clock(nullptr);
}

TEST_F(JournalSave, ClosingWithoutBookingsLeavesOnlyTheBackupFolder)
{
    ASSERT_TRUE(open());
    QSignalSpy closed(journal.data(), &kelQDialog::closed);
    journal->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/backup"));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/backup"));
    EXPECT_FALSE(std::filesystem::exists(bookingsFile()));
}

// A clock a second further at every look: two copies made by one close
// would have two names.
kel_time_t tickingClock()
{
    static kel_time_t now = 1431700000;
    return ++now;
}

TEST_F(JournalSave, BeendenWritesTheFileAndItsCopyOnceAsTheWindowsCloseDoes)
{
    // Plain files (an EW-Modus company): the two closes' files compare byte
    // for byte, and no user file is written at the end.
    plain = true;
    build();
    writeBookings(pair());
    const std::string input = fileBytes(bookingsFile());
    kel_time_set_clock(&tickingClock);
    // The file's creation stamp would differ between two closes a second apart.
    kel_xml2_wr_set_clock([]() -> std::time_t { return 1431700000; });
    const struct {
        const char *what;
        bool beenden;
    } cases[] = {{"the window's close", false}, {"Beenden", true}};
    std::string closedBytes;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir + "/backup");
        std::ofstream(bookingsFile(), std::ios::binary | std::ios::trunc) << input;
        ASSERT_TRUE(open());
        QAction *beenden = nullptr;
        for (QAction *m : journal->menuBar()->actions())
            for (QAction *a : m->menu()->actions())
                if (a->text() == "Beenden")
                    beenden = a;
        ASSERT_TRUE(beenden);
        QSignalSpy closed(journal.data(), &kelQDialog::closed);
        std::vector<std::string> renames;
        {
            ov_test::IoSteps steps;
            if (c.beenden)
                beenden->trigger();
            else
                journal->close();
            renames = steps.only({"rename"});
        }
        EXPECT_EQ(closed.count(), 1);
        EXPECT_FALSE(journal && journal->isVisible());
        EXPECT_EQ(seenTexts(), "");
        EXPECT_EQ(renames.size(), 2u) << "the file once and its copy once";
        std::vector<std::string> copies;
        for (const auto &e : std::filesystem::directory_iterator(dir + "/backup"))
            copies.push_back(e.path().string());
        ASSERT_EQ(copies.size(), 1u);
        const std::string bytes = fileBytes(bookingsFile());
        EXPECT_EQ(fileBytes(copies[0]), bytes);
        if (c.beenden)
            EXPECT_EQ(bytes, closedBytes) << "the same file as the window's close writes";
        else
            closedBytes = bytes;
        if (journal) {
            journal->hide();
            delete journal.data();
        }
        window.reset();
    }
    kel_time_set_clock(nullptr);
    kel_xml2_wr_set_clock(nullptr);
}

ino_t inodeOf(const std::string &path)
{
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 ? sb.st_ino : 0;
}

// Beenden where nothing changed since the window read or wrote the file
// leaves the file as it is: not written again, its bytes and its time those
// of the last change, and its copy a second name of it. Whatever the
// window changed since, or whatever replaced the file, is written as
// before. Every copy keeps the bytes of its close through the writes that
// follow.
TEST_F(JournalSave, BeendenWritesTheFileOnlyWhereItDoesNotHoldTheJournalAlready)
{
    chart.push_back({"Kunde", "0002", "Kunde B", "", ""});
    kel_time_set_clock(&tickingClock);
    build();
    writeBookings(pair());
    std::map<std::string, std::string> kept; // copy, the file's bytes at its close
    const auto beenden = [&](bool written) {
        const std::string before = fileBytes(bookingsFile());
        // Every write replaces the file: a new inode.
        const ino_t file = inodeOf(bookingsFile());
        ov_test::journalMenuAction(*journal, "Beenden")->trigger();
        EXPECT_FALSE(journal && journal->isVisible());
        EXPECT_EQ(seenTexts(), "");
        EXPECT_EQ(inodeOf(bookingsFile()) != file, written);
        if (!written) {
            EXPECT_EQ(fileBytes(bookingsFile()), before);
        }
        std::vector<std::string> copies;
        for (const auto &e : std::filesystem::directory_iterator(dir + "/backup"))
            if (!kept.count(e.path().string()))
                copies.push_back(e.path().string());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(fileBytes(copies[0]), fileBytes(bookingsFile()));
        EXPECT_EQ(inodeOf(copies[0]), inodeOf(bookingsFile())) << "a second name, not a copy of the bytes";
        kept[copies[0]] = fileBytes(copies[0]);
        // The main window's facts of the file stay known: it does not read
        // the whole file again after the close.
        const auto id = ov_buchungen_file_id(bookingsFile());
        ASSERT_TRUE(id);
        EXPECT_TRUE(ov_buchungen_facts_known(*id));
        if (journal) {
            journal->hide();
            delete journal.data();
        }
        window.reset();
    };
    {
        SCOPED_TRACE("a file of another writer (no settings, no sums)");
        ASSERT_TRUE(open());
        beenden(true);
    }
    {
        SCOPED_TRACE("nothing changed");
        ASSERT_TRUE(open());
        beenden(false);
    }
    {
        SCOPED_TRACE("a booking committed, which wrote the file");
        ASSERT_TRUE(open());
        typeBooking("16", "5025", "0001", "Neu");
        ASSERT_EQ(readBookings()->BUCHUNGEN_LIST.size(), 4u);
        beenden(false);
    }
    {
        SCOPED_TRACE("a stored booking changed in memory, its field left");
        ASSERT_TRUE(open());
        press(Qt::Key_Up);
        ASSERT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "01200/00000003");
        journal->entryField(OVJ_GKONTO)->setFocus();
        journal->lineField(OVJ_GKONTO)->selectAll();
        keys("0002");
        ASSERT_EQ(focusIndex(), OVJ_STKZ);
        beenden(true);
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->BUCHUNGEN_LIST[2]->KONTO, "40002");
    }
    {
        SCOPED_TRACE("another journal shown");
        ASSERT_TRUE(open());
        choose(QStringLiteral("Kunden"));
        beenden(true);
        EXPECT_EQ(readBookings()->JID, "Kunden");
    }
    {
        SCOPED_TRACE("the same bytes written anew by another program");
        ASSERT_TRUE(open());
        ASSERT_EQ(kel_write_file_atomic(bookingsFile(), fileBytes(bookingsFile()), stack.st), 0);
        beenden(true);
    }
    {
        SCOPED_TRACE("nothing changed once more");
        ASSERT_TRUE(open());
        beenden(false);
    }
    EXPECT_EQ(kept.size(), 7u);
    for (const auto &[copy, bytes] : kept)
        EXPECT_EQ(fileBytes(copy), bytes) << copy;
    kel_time_set_clock(nullptr);
}

TEST_F(JournalSave, APlainCompanysFileIsValidXmlWithConsistentSumsAndPairs)
{
    // An EW-Modus company has no key: its files are plain.
    plain = true;
    ASSERT_TRUE(open());
    const struct {
        const char *tag, *soll, *gk;
    } bookings[] = {{"15", "11900", "0001"}, {"16", "5025", "0001"}, {"17", "1", "0001"}};
    for (const auto &b : bookings)
        typeBooking(b.tag, b.soll, b.gk, "Text");
    // One amount to Haben with F2, on the stored booking.
    press(Qt::Key_Up);
    journal->entryField(OVJ_SOLL)->setFocus();
    press(Qt::Key_F2);
    journal->close();
    ASSERT_EQ(seenTexts(), "");
    int rc = 0;
    ov_test::shell_out("xmllint --noout " + ov_test::shell_quote(bookingsFile()) + " 2>&1", &rc);
    EXPECT_EQ(rc, 0);
    static const char *const script = R"PY(
import sys, xml.etree.ElementTree as ET
from decimal import Decimal
root = ET.parse(sys.argv[1]).getroot()
bs = root.findall('./BUCHUNGEN_LIST/BUCHUNG')
def t(b, n):
    e = b.find(n)
    return None if e is None else (e.text or '')
sums = {}
tot = {'S': Decimal('0'), 'H': Decimal('0')}
order = []
for b in bs:
    j = t(b, 'JID')
    if j not in sums:
        sums[j] = {'S': Decimal('0'), 'H': Decimal('0')}
        order.append(j)
    sh = (t(b, 'SH') or ' ')[0]
    if t(b, 'BETRAG') is not None and sh in 'SH':
        sums[j][sh] += Decimal(t(b, 'BETRAG'))
        tot[sh] += Decimal(t(b, 'BETRAG'))
got = [(t(s, 'KONTO'), t(s, 'SOLL'), t(s, 'HABEN')) for s in root.findall('./SUMMEN_LIST/SUMME')]
want = [(j, '%.2f' % sums[j]['S'], '%.2f' % sums[j]['H']) for j in order]
assert got == want, (got, want)
assert t(root, 'SOLL_TOTAL') == '%.2f' % tot['S'], t(root, 'SOLL_TOTAL')
assert t(root, 'HABEN_TOTAL') == '%.2f' % tot['H'], t(root, 'HABEN_TOTAL')
ids = {t(b, 'BID'): b for b in bs}
assert len(ids) == len(bs)
for b in bs:
    p = ids[t(b, 'GID')]
    assert t(p, 'GID') == t(b, 'BID')
    assert t(p, 'SH') != t(b, 'SH')
    assert t(p, 'KONTO') == t(b, 'GKONTO') and t(p, 'GKONTO') == t(b, 'KONTO')
nums = [t(b, 'SEQ')[-8:] for b in bs]
assert len(set(nums)) == len(nums), nums
assert len(root.findall('./EINSTELLUNGEN_LIST/EINSTELLUNGEN')) == 17
print('ok', len(bs))
)PY";
    const std::string out =
        ov_test::shell_out("python3 -c " + ov_test::shell_quote(script) + " " + ov_test::shell_quote(bookingsFile()) +
                               " 2>&1",
                           &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "ok 6\n");
}

// The list as the user sees it: every row's texts in order (the running
// balance among them) and the totals panel. The entry row's balance is
// left out: a commit makes a new entry row after the balance is written,
// an open before.
std::string listState(kelqOVBuchungen &j)
{
    std::string out;
    for (int i = 0; i < j.list()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = j.list()->topLevelItem(i);
        const bool entry = row->text(OVJ_COL_KEY) == OVJ_ENTRY_KEY;
        for (int c = 0; c < OVJ_COLUMNS; ++c)
            out += (entry && c == OVJ_COL_SALDO ? std::string() : row->text(c).toStdString()) + '|';
        out += '\n';
    }
    for (int i = 0; i < 10; ++i)
        out += j.totalLabel(i)->text().toStdString() + ' ' + j.totalLabel(i)->toolTip().toStdString() + '|';
    return out;
}

// A commit moves its row to its place and carries the running balance on
// from there, a deletion does the same, and the totals come from the rows'
// kept amounts; the list must be what the journal shows when it is opened
// again from the file it wrote (one sort, every balance and total computed
// afresh). Random bank journals with same-day bookings and a discount pair;
// commits at the start, middle and end, new bookings there, deletions.
TEST_F(JournalSave, CommitsAndDeletionsLeaveTheListAsOpeningItAgainShowsIt)
{
    build();
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const auto day = [&rng] { return kel_format("%02d.05.2015", static_cast<int>(rng() % 28) + 1); };
        const auto cents = [&rng] {
            return kel_format("%d.%02d", static_cast<int>(rng() % 2000), static_cast<int>(rng() % 100));
        };
        std::vector<std::unique_ptr<ov_xml_buchung>> list = ov_test::discountFamily();
        for (int seq = 6; seq < 40; ++seq)
            list.push_back(booking("01200", seq, day(), "01200", rng() % 2 ? "S" : "H", cents(), "40001"));
        writeBookings(std::move(list));
        dialogs.reset();
        ASSERT_TRUE(open());
        choose("01200/Bank");

        auto rowAt = [this](int i) { return journal->list()->topLevelItem(i); };
        auto last = [this] { return journal->list()->topLevelItemCount() - 2; };
        // An existing row edited and committed.
        auto edit = [&](QTreeWidgetItem *row, const std::string &date, bool soll) {
            ASSERT_TRUE(row);
            journal->list()->selectItem(row);
            putIntoRow(OVJ_TAG, QString::fromStdString(date.substr(0, 2)));
            putIntoRow(soll ? OVJ_SOLL : OVJ_HABEN, amountDigits(cents()));
            putIntoRow(soll ? OVJ_HABEN : OVJ_SOLL, "");
            journal->commit(false);
        };
        // A new booking on the entry row, like a row already there.
        auto add = [&](const std::string &date) {
            QTreeWidgetItem *entry = rowAt(journal->list()->topLevelItemCount() - 1);
            ASSERT_EQ(entry->text(OVJ_COL_KEY), OVJ_ENTRY_KEY);
            const ovJournalFields like = journal->line().fieldsOf(journal->rowRecord(rowAt(1)));
            journal->list()->selectItem(entry);
            for (int i = 0; i < OVJ_FIELDS; ++i)
                if (i != OVJ_KONTO_U)
                    putIntoRow(i, like[static_cast<size_t>(i)]);
            putIntoRow(OVJ_TAG, QString::fromStdString(date.substr(0, 2)));
            putIntoRow(OVJ_HABEN, amountDigits(cents()));
            putIntoRow(OVJ_SOLL, "");
            journal->commit(false);
        };
        auto remove = [&](QTreeWidgetItem *row) {
            ASSERT_TRUE(row);
            journal->list()->selectItem(row);
            dialogs->answers.push_back(KELQ_ASK_B3);
            ASSERT_TRUE(QMetaObject::invokeMethod(journal, "onDeleteBuchung"));
        };
        // The same list again from the file, as a journal change opens it.
        auto expectAsReopened = [&](const char *what) {
            SCOPED_TRACE(what);
            const std::string kept = listState(*journal);
            choose("Kunden");
            choose("01200/Bank");
            EXPECT_EQ(kept, listState(*journal));
        };

        edit(rowAt(0), "28.05.2015", false);
        add("28.05.2015");
        expectAsReopened("start to end, new at the end");
        edit(rowAt(last() / 2), "01.05.2015", true);
        add("01.05.2015");
        edit(rowAt(last()), day(), false);
        expectAsReopened("middle to start, new at the start, end to anywhere");
        add(day());
        remove(rowAt(last() / 3));
        add(day());
        expectAsReopened("new in the middle, a deletion");
        edit(rowByKey(*journal, "01200/00000002"), "03.05.2015", false);
        expectAsReopened("the booking with discount moved");
        remove(rowByKey(*journal, "01200/00000002"));
        remove(rowAt(0));
        expectAsReopened("the booking with discount and the first deleted");
        EXPECT_EQ(seenTexts().find("Ooops"), std::string::npos) << seenTexts();
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// Random commits through the window: new bookings on one of three
// customers, and stored bookings whose counter account is changed in the
// line (which the line carries into the document as the field is left),
// committed or left for the next booking's commit to write. After each,
// the chooser the commit kept equals the chooser a full count fills.
TEST_F(JournalSave, TheChooserAfterEachCommitEqualsAFullCount)
{
    chart.push_back({"Kunde", "0002", "Kunde B", "", ""});
    chart.push_back({"Kunde", "0003", "Kunde C", "", ""});
    build();
    writeBookings(pair());
    ASSERT_TRUE(open());
    ASSERT_EQ(journal->journalText(), "01200/Bank");
    std::mt19937 rnd(66);
    const char *customers[] = {"0001", "0002", "0003"};
    int edits = 0;
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const QString customer = QString::fromLatin1(customers[rnd() % 3]);
        std::vector<QTreeWidgetItem *> stored;
        for (int i = 0; i < journal->list()->topLevelItemCount(); ++i)
            if (journal->rowRecord(journal->list()->topLevelItem(i)))
                stored.push_back(journal->list()->topLevelItem(i));
        if (rnd() % 2 == 0 || stored.empty()) {
            // A commit of a stored booking goes on to the row below it: the
            // new booking is typed into the entry row.
            journal->list()->selectItem(journal->list()->topLevelItem(journal->list()->topLevelItemCount() - 1));
            QCoreApplication::processEvents();
            typeBooking(QString::number(10 + step), QString::number(100 + step), customer);
        } else {
            // The counter account of a stored booking changed in the line.
            journal->list()->selectItem(stored[rnd() % stored.size()]);
            QCoreApplication::processEvents();
            journal->entryField(OVJ_GKONTO)->setFocus();
            journal->lineField(OVJ_GKONTO)->setFieldVal(customer.toLatin1().constData());
            journal->textBox()->setFocus();
            if (rnd() % 2 == 0) {
                press(Qt::Key_Return);
            } else {
                // Left without its Return: the edit is in the document, and
                // the next booking's commit writes it.
                journal->list()->selectItem(journal->list()->topLevelItem(journal->list()->topLevelItemCount() - 1));
                QCoreApplication::processEvents();
                typeBooking(QString::number(10 + step), QString::number(100 + step), QStringLiteral("0001"));
            }
            ++edits;
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialogs->seen.empty()) << seenTexts();
        const std::vector<std::string> kept = chooserEntries();
        QMetaObject::invokeMethod(journal.data(), "loadJournal");
        EXPECT_EQ(kept, chooserEntries());
    }
    EXPECT_GT(edits, 2);
    // The customers all came and went through commits: at least two of
    // them are offered by now.
    int offered = 0;
    for (const std::string &e : chooserEntries())
        offered += e.rfind("4000", 0) == 0 ? 1 : 0;
    EXPECT_GE(offered, 2);
}

// The running number a new booking takes is kept by the window, not
// searched: after every step of a random day at the journal it equals a
// search of the window's document (the highest number plus one). Steps: new
// bookings in the bank's journal (with their counter-bookings, some with a
// cash discount whose pair the discount run appends), edits that move a
// counter-booking into another customer's journal, deletions (the newest
// booking among them, whose number is the highest), F5 for a stored booking
// without partner, rows exchanged by Ctrl+Up and Ctrl+Down, changes of
// journal, a commit whose write fails, and the journal closed and opened
// again from its file.
TEST_F(JournalSave, TheKeptRunningNumberEqualsASearchAfterEveryStep)
{
    chart.push_back({"Kunde", "0002", "Kunde B", "", ""});
    chart.push_back({"Kunde", "0003", "Kunde C", "", ""});
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list = ov_test::discountFamily();
    // Two bookings share the highest number; one SEQ is no number at all.
    list.push_back(booking("Kunden", 9, "12.05.2015", "40002", "S", "10.00", "01200"));
    list.push_back(booking("01200", 9, "12.05.2015", "01200", "H", "12.00", "40003"));
    list.push_back(booking("Kunden", 8, "13.05.2015", "40001", "H", "30.00", "01200"));
    list.back()->SEQ = "Kunden/0000000x";
    for (auto &b : list)
        b->TEXT = "Text " + b->SEQ.value_or("");
    writeBookings(std::move(list));
    // Every question ("Buchung löschen?") answered "&Ja".
    dialogs = std::make_unique<ov_test::RecordDialogs>(KELQ_ASK_B3);
    ASSERT_TRUE(open());
    ASSERT_EQ(journal->journalText(), "01200/Bank");

    std::mt19937 rng(72);
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char *customers[] = {"0001", "0002", "0003"};
    const auto rows = [this] {
        std::vector<QTreeWidgetItem *> out;
        for (int i = 0; i < journal->list()->topLevelItemCount(); ++i)
            if (journal->rowRecord(journal->list()->topLevelItem(i)))
                out.push_back(journal->list()->topLevelItem(i));
        return out;
    };
    const auto expectKept = [this](const std::string &what) {
        const ov_xml_buchungen *doc = journal->document();
        const int searched = doc ? ov_journalNextSeq(*doc) : journal->list()->topLevelItemCount();
        EXPECT_EQ(journal->nextSeq(nullptr), searched) << what;
    };
    const auto newBooking = [&](bool discount) {
        journal->list()->selectItem(journal->list()->topLevelItem(journal->list()->topLevelItemCount() - 1));
        QTreeWidgetItem *entry = journal->list()->currentItem();
        ASSERT_EQ(entry->text(OVJ_COL_KEY), OVJ_ENTRY_KEY);
        putIntoRow(OVJ_TAG, QString::fromStdString(kel_format("%02d", pick(28) + 1)));
        putIntoRow(OVJ_MONAT, "05");
        putIntoRow(OVJ_JAHR, "2015");
        putIntoRow(OVJ_KONTO_VZ, "0");
        putIntoRow(OVJ_KONTO, "1200");
        putIntoRow(OVJ_HABEN, QString::fromStdString(kel_format("%d%02d", pick(900) + 100, pick(100))));
        putIntoRow(OVJ_SKONTO, discount ? "200" : "");
        putIntoRow(OVJ_GKONTO_VZ, "4");
        putIntoRow(OVJ_GKONTO, customers[pick(3)]);
        putIntoRow(OVJ_TEXT, "Neu");
        journal->commit(false);
    };
    int deletedNewest = 0, failed = 0, counter = 0;
    for (int step = 0; step < 40; ++step) {
        const int what = pick(9);
        const std::string trace = "step " + std::to_string(step) + ", kind " + std::to_string(what);
        SCOPED_TRACE(trace);
        std::vector<QTreeWidgetItem *> stored = rows();
        if (what <= 1 || stored.empty()) {
            newBooking(what == 1);
        } else if (what == 2) {
            // Another customer for a stored booking: its counter-booking
            // moves into that customer's journal with its number.
            QTreeWidgetItem *row = stored[static_cast<size_t>(pick(static_cast<int>(stored.size())))];
            journal->list()->selectItem(row);
            putIntoRow(OVJ_GKONTO_VZ, "4");
            putIntoRow(OVJ_GKONTO, customers[pick(3)]);
            journal->commit(false);
        } else if (what == 3) {
            // The newest booking every other time: it holds the highest number.
            QTreeWidgetItem *row = stored[static_cast<size_t>(pick(static_cast<int>(stored.size())))];
            if (pick(2) == 0) {
                int best = -1;
                for (QTreeWidgetItem *r : stored) {
                    const int n = ov_journalSeqNumber(journal->rowRecord(r)->SEQ);
                    if (n > best && !journal->rowRecord(r)->SID) {
                        best = n;
                        row = r;
                    }
                }
                deletedNewest += best + 1 == journal->nextSeq(nullptr);
            }
            journal->list()->selectItem(row);
            ASSERT_TRUE(QMetaObject::invokeMethod(journal, "onDeleteBuchung"));
        } else if (what == 4) {
            choose("Kunden");
            expectKept("in Kunden");
            // A stored booking without partner gets one (F5).
            for (QTreeWidgetItem *r : rows()) {
                if (journal->rowRecord(r)->GID || journal->rowRecord(r)->SID)
                    continue;
                ov_test::FormAnswers<kelqOVGegenbuchung> answer([](kelqOVGegenbuchung &d) {
                    d.saveButton()->click();
                    return d.result();
                });
                journal->list()->selectItem(r);
                journal->gegenButton()->click();
                counter += answer.runs;
                break;
            }
            expectKept("after F5");
            choose("01200/Bank");
        } else if (what == 5) {
            journal->list()->selectItem(stored[static_cast<size_t>(pick(static_cast<int>(stored.size())))]);
            ASSERT_TRUE(QMetaObject::invokeMethod(journal, pick(2) ? "onMoveUp" : "onMoveDown"));
        } else if (what == 6) {
            // A write that fails keeps the document and its number.
            const size_t before = dialogs->seen.size();
            {
                ov_test::IoFault fault("rename");
                newBooking(false);
            }
            ASSERT_EQ(dialogs->seen.size(), before + 1) << seenTexts();
            dialogs->seen.pop_back();
            ++failed;
        } else if (what == 7) {
            journal->close();
            QCoreApplication::processEvents();
            (*window)->item(kelqOVItem::Buchungen)->trigger();
            journal = qobject_cast<kelqOVBuchungen *>((*window)->journal());
            ASSERT_TRUE(journal);
            QTest::qWait(0);
            QCoreApplication::processEvents();
            ASSERT_EQ(journal->journalText(), "01200/Bank");
        } else {
            choose("Umbuchungen");
            choose("01200/Bank");
        }
        QCoreApplication::processEvents();
        expectKept("after the step");
        ASSERT_FALSE(HasFatalFailure());
    }
    // Every new booking took a number no other booking of the file has.
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    std::map<int, int> taken;
    for (const auto &b : doc->BUCHUNGEN_LIST) {
        if (ov_journalSeqNumber(b->SEQ) > 9) {
            EXPECT_EQ(++taken[ov_journalSeqNumber(b->SEQ)], 1) << *b->SEQ;
        }
    }
    EXPECT_EQ(seenTexts().find("Ooops"), std::string::npos) << seenTexts();
    // The road went through the cases that matter.
    EXPECT_GT(deletedNewest, 0);
    EXPECT_GT(failed, 0);
    EXPECT_GT(counter, 0);
}

} // namespace
