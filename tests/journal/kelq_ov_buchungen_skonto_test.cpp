// The journal's automatic cash-discount bookings in the window: the road of
// a payment with a discount typed into "01200/Bank", what the pair does to
// the totals, F2 on the source, runs that change nothing, journals other
// than an account's, and a company without a discount account.
#include "ov_journal_fixture.h"

#include "journal/ov_journal_document.h"
#include "journal/ov_journal_totals.h"
#include "support/io_fault.h"

#include <QLabel>
#include <QSignalSpy>

#include <filesystem>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;

struct JournalDiscount : JournalFixture {
    // 16.05.2015 and a discount of 3.00, up to the discount's tax key.
    void typeDateAndDiscount()
    {
        keys("16");
        keys("05");
        keys("2015");
        ASSERT_EQ(focusIndex(), OVJ_SKONTO);
        keys("300");
        press(Qt::Key_Return);
        ASSERT_EQ(focusIndex(), OVJ_SKONTO_U);
    }
};

const ov_xml_buchung *bySeq(const ov_xml_buchungen &doc, const std::string &seq)
{
    for (const auto &b : doc.BUCHUNGEN_LIST)
        if (b->SEQ == seq)
            return b.get();
    return nullptr;
}

std::unique_ptr<ov_xml_buchung> source(int seq, const std::string &konto)
{
    auto b = booking("01200", seq, "15.05.2015", "01200", "H", "100.00", konto);
    b->SK_BETRAG = std::string("2.00");
    b->TEXT = std::string("Zahlung");
    return b;
}

TEST_F(JournalDiscount, APaymentWithDiscountGetsItsPairInUmbuchungen)
{
    ASSERT_TRUE(open());
    // The first booking, without discount.
    ov_test::typeFirstBooking(*this);
    ASSERT_EQ(readBookings()->BUCHUNGEN_LIST.size(), 2u) << "nothing in Umbuchungen";

    ASSERT_NO_FATAL_FAILURE(typeDateAndDiscount());
    keys("1");
    ASSERT_EQ(focusIndex(), OVJ_SOLL);
    keys("11600");
    press(Qt::Key_Return);
    keys("4");
    keys("0001");
    keys("1");
    keys("R4712");
    press(Qt::Key_Return);
    keys("Zahlung mit Skonto");
    press(Qt::Key_Return);
    EXPECT_EQ(seenTexts(), "");

    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 6u);
    const ov_xml_buchung *s = bySeq(*doc, "01200/00000003");
    const ov_xml_buchung *m = bySeq(*doc, "40001/00000004");
    const ov_xml_buchung *t1 = bySeq(*doc, "Umbuchungen/00000005");
    const ov_xml_buchung *t2 = bySeq(*doc, "Umbuchungen/00000006");
    ASSERT_TRUE(s && m && t1 && t2);
    EXPECT_EQ(s->SK_BETRAG, "3.00");
    EXPECT_EQ(s->SK_STKZ, "1");
    EXPECT_FALSE(m->SK_BETRAG) << "the counter-booking carries no discount";
    for (const ov_xml_buchung *t : {t1, t2}) {
        EXPECT_EQ(t->SID, s->BID);
        EXPECT_EQ(t->JID, "Umbuchungen");
        EXPECT_EQ(t->BETRAG, "3.00");
        EXPECT_EQ(t->DATUM, "16.05.2015");
        EXPECT_EQ(t->BELEG, "R4712");
        EXPECT_EQ(t->TEXT, "Skonto/Zahlung mit Skonto");
        EXPECT_EQ(t->PRF, "1");
    }
    EXPECT_EQ(t1->GKONTO, "40001");
    EXPECT_EQ(t1->SH, "S");
    EXPECT_EQ(t1->KONTO, "08800");
    EXPECT_EQ(t1->STKZ2, "1");
    EXPECT_EQ(t2->GKONTO, "08800");
    EXPECT_EQ(t2->SH, "H");
    EXPECT_EQ(t2->KONTO, "40001");
    EXPECT_FALSE(t2->STKZ2);
    const ov_xml_summe *sum = ov_xml_summe_find(doc->SUMMEN_LIST, "Umbuchungen");
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->SOLL, "3.00");
    EXPECT_EQ(sum->HABEN, "3.00");
    const auto entries = chooserEntries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "08800/Gewährte Skonti"), entries.end());

    // "Gesamt" holds the pair at once: the file's sums, not those from
    // before the discount run.
    auto label = [this](int i) { return journal->totalLabel(i)->text().toStdString(); };
    EXPECT_EQ(label(OVJ_TOT_SOLL), "235.00");
    EXPECT_EQ(label(OVJ_TOT_HABEN), "");
    EXPECT_EQ(label(OVJ_TOT_SALDO), "235.00S");
    EXPECT_EQ(label(OVJ_TOT_EB), "235.00");
    EXPECT_EQ(label(OVJ_TOT_PERIOD_SOLL), *doc->SOLL_TOTAL);
    EXPECT_EQ(label(OVJ_TOT_PERIOD_HABEN), *doc->HABEN_TOTAL);
    EXPECT_EQ(label(OVJ_TOT_PERIOD_SOLL), "238.00");
    EXPECT_EQ(label(OVJ_TOT_PERIOD_HABEN), "238.00");
    journal->onTotal();
    EXPECT_EQ(label(OVJ_TOT_PERIOD_SOLL), "238.00");
    EXPECT_EQ(label(OVJ_TOT_PERIOD_HABEN), "238.00");

    // A run that changes nothing leaves the file alone.
    const std::string bytes = ov_test::fileBytes(bookingsFile());
    EXPECT_EQ(journal->skontoBuchungen(), 0);
    EXPECT_EQ(ov_test::fileBytes(bookingsFile()), bytes);

    // F2 on the source turns its pair with it.
    QTreeWidgetItem *row = nullptr;
    for (int i = 0; i < journal->list()->topLevelItemCount(); ++i)
        if (journal->list()->topLevelItem(i)->text(OVJ_COL_KEY) == "01200/00000003")
            row = journal->list()->topLevelItem(i);
    ASSERT_TRUE(row);
    journal->list()->selectItem(row);
    journal->entryField(OVJ_SOLL)->setFocus();
    press(Qt::Key_F2);
    const ov_xml_buchungen *mem = journal->document();
    EXPECT_EQ(bySeq(*mem, "01200/00000003")->SH, "S");
    EXPECT_EQ(bySeq(*mem, "Umbuchungen/00000005")->SH, "H");
    EXPECT_EQ(bySeq(*mem, "Umbuchungen/00000006")->SH, "S");
}

// The discount's tax key is checked against the rates as the booking's
// own is: a key without a rate is refused on Return, and tabbing out of it
// takes nothing to the stored booking.
TEST_F(JournalDiscount, TheDiscountsTaxKeyIsChecked)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(source(1, "40001"));
    list.back()->SK_STKZ = std::string("1");
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    ASSERT_EQ(journal->skontoBuchungen(), 0);
    const std::string before = ov_test::fileBytes(bookingsFile());

    // The new row: 7 has no rate.
    journal->list()->selectItem(journal->list()->topLevelItem(journal->list()->topLevelItemCount() - 1));
    journal->entryField(OVJ_TAG)->setFocus();
    ASSERT_NO_FATAL_FAILURE(typeDateAndDiscount());
    keys("7");
    EXPECT_EQ(seenTexts(), "Ungültiges Steuerkennzeichen\n");
    EXPECT_EQ(focusIndex(), OVJ_SKONTO_U);
    journal->lineField(OVJ_SKONTO_U)->selectAll();
    keys("1");
    EXPECT_EQ(focusIndex(), OVJ_SOLL);
    EXPECT_EQ(seenTexts(), "Ungültiges Steuerkennzeichen\n");

    // The stored booking: 7 typed and the field left is held back, and the
    // whole line refuses it on Return.
    journal->list()->selectItem(journal->list()->topLevelItem(0));
    journal->entryField(OVJ_SKONTO_U)->setFocus();
    journal->lineField(OVJ_SKONTO_U)->setFieldVal("7");
    journal->entryField(OVJ_BELEG)->setFocus();
    EXPECT_EQ(journal->document()->BUCHUNGEN_LIST[0]->SK_STKZ, "1");
    journal->textBox()->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(seenTexts(), "Ungültiges Steuerkennzeichen\nUngültiges Steuerkennzeichen\n");
    EXPECT_EQ(ov_test::fileBytes(bookingsFile()), before);
    journal->close();
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->SK_STKZ, "1");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->STKZ2, "1") << "the pair keeps the key";
}

TEST_F(JournalDiscount, OnlyAnAccountsJournalRunsIt)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(source(1, "40001"));
    list.push_back(booking("Umbuchungen", 2, "15.05.2015", "40001", "S", "2.00", "08800"));
    list.back()->SID = std::string("{gone}");
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    choose("Kunden");
    const std::string bytes = ov_test::fileBytes(bookingsFile());
    EXPECT_EQ(journal->skontoBuchungen(), 0);
    EXPECT_EQ(journal->document()->BUCHUNGEN_LIST.size(), 2u);
    EXPECT_FALSE(journal->document()->BUCHUNGEN_LIST[1]->DEL) << "no orphan marked either";
    EXPECT_EQ(ov_test::fileBytes(bookingsFile()), bytes);

    // In the account's journal the lost pair goes with the save.
    choose("01200/Bank");
    EXPECT_EQ(journal->skontoBuchungen(), 0);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 3u);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->SEQ, "Umbuchungen/00000003");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[2]->SEQ, "Umbuchungen/00000004");
}

TEST_F(JournalDiscount, ACompanyWithoutDiscountAccountIsToldOnce)
{
    chart.push_back({"Sachkonto", "8890", "Skonto Kunden", "8", ""});
    build();
    auto f = ov_xml_firma_read(dir + "/firma.xml", key.c_str(), stack.st);
    ASSERT_TRUE(f) << stack.text();
    f->FIRMA->KPLAN = "Eigenen";
    ASSERT_EQ(ov_xml_firma_write(f.get(), dir + "/firma.xml", key.c_str(), stack.st), 0) << stack.text();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(source(1, "60001"));
    list.push_back(source(2, "40001"));
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    EXPECT_EQ(journal->skontoBuchungen(), 0);
    EXPECT_EQ(journal->skontoBuchungen(), 0);
    EXPECT_EQ(seenTexts(), "Kein Skontokonto für Kontenrahmen Eigenen\n");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 4u);
    for (size_t i = 2; i < 4; ++i)
        EXPECT_EQ(doc->BUCHUNGEN_LIST[i]->SID, doc->BUCHUNGEN_LIST[1]->BID) << "the customer's source";
    EXPECT_EQ(doc->BUCHUNGEN_LIST[2]->KONTO, "08890");
}

// Closing books the missing pair and saves it; the close's own save then
// finds the file holding the journal and writes nothing more. When the
// discount run's save fails the window stays, and what it shows is the file.
TEST_F(JournalDiscount, AWindowThatStaysAfterAFailedCloseShowsTheFile)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(source(1, "40001"));
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    ASSERT_EQ(journal->countLabel()->text(), "1");
    {
        ov_test::IoFault fault("rename", 1);
        journal->close();
    }
    ASSERT_TRUE(journal && journal->isVisible());
    EXPECT_EQ(seenTexts().rfind("<qt><p>Das Journal wurde nicht gespeichert und nicht geschlossen, weil der "
                                "Datenträger einen Lese- oder Schreibfehler gemeldet hat; es bleibt mit allen "
                                "Buchungen offen.</p>",
                                0),
              0u)
        << seenTexts();
    EXPECT_FALSE(std::filesystem::exists(dir + "/backup") && !std::filesystem::is_empty(dir + "/backup"));
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 1u) << "nothing written";
    EXPECT_EQ(journal->countLabel()->text(), QString::number(ov_journalBookingCount(*doc)));
    EXPECT_EQ(journal->totalLabel(OVJ_TOT_PERIOD_SOLL)->text().toStdString(), *doc->SOLL_TOTAL);

    // Without the fault the window closes, the pair in the file.
    QSignalSpy closed(journal.data(), &kelQDialog::closed);
    journal->close();
    EXPECT_EQ(closed.count(), 1);
    doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->BUCHUNGEN_LIST.size(), 3u) << "the discount run's pair";
}

} // namespace
