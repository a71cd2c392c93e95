// Choosing journals and views: what each journal lets the user edit in a
// writable, final or imported period, the corrections of a final period,
// switches that write nothing, the balance column, the "Alle" views read
// from disk, and the chooser's look-up while typing.
#include "ov_journal_fixture.h"

#include "app/kelq_ov_info.h"
#include "datafiles/ov_info.h"

#include <QAction>
#include <QLabel>

#include <sys/stat.h>

namespace {

using ov_test::booking;
using ov_test::fileBytes;
using ov_test::JournalFixture;

using JournalViews = JournalFixture;

// The exact markup checkView compares the information label against; any other non-empty text
// fails both the equality and the emptiness check.
const char nicht[] = "<b><font color=\"#FF0000\">NICHT EDITIERBAR<font></b>";

// Bookings for every kind of journal: one in 01200, a counter-booking in
// 40001, one in "Kunden", one in "Umbuchungen" on " DIV.".
std::vector<std::unique_ptr<ov_xml_buchung>> everyKind()
{
    // The first two bookings point at each other through GID and BID, which makes them a booking
    // and its counter-booking; the last two stand alone.
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.push_back(booking("40001", 2, "15.05.2015", "40001", "S", "119.00", "01200"));
    list[0]->GID = list[1]->BID;
    list[1]->GID = list[0]->BID;
    // Only the counter-booking carries STKZ2, so a "7" in the 01200 row's tax column can only have
    // come from its partner.
    list[1]->STKZ2 = "7";
    list.push_back(booking("Kunden", 3, "16.05.2015", "40001", "S", "20.00", "01200"));
    list.push_back(booking("Umbuchungen", 4, "17.05.2015", " DIV.", "S", "5.00", "01200"));
    return list;
}

// One expected state of a chosen view; saldo is the balance column's width in pixels, 90 in the
// bank's account journal and 0 where the column is hidden.
struct Expect {
    const char *journal;
    bool tagReadOnly;
    bool kontoReadOnly;
    bool skontoReadOnly;
    bool nichtEditierbar;
    bool gegen;
    bool sortEnabled;
    int saldo;
};

// Chooses the journal by its chooser text, then compares its title, the read-only state of Tag,
// Konto and Skonto, the information label, the counter button, the sort action, the balance column
// and the fixed window size.
void checkView(JournalFixture &t, const Expect &e)
{
    SCOPED_TRACE(e.journal);
    t.choose(QString::fromUtf8(e.journal));
    kelqOVBuchungen *j = t.journal;
    ASSERT_TRUE(j);
    EXPECT_EQ(j->journalText().toStdString(), e.journal);
    EXPECT_EQ(j->lineField(OVJ_TAG)->isReadOnly(), e.tagReadOnly);
    EXPECT_EQ(j->lineField(OVJ_KONTO)->isReadOnly(), e.kontoReadOnly);
    EXPECT_EQ(j->lineField(OVJ_SKONTO)->isReadOnly(), e.skontoReadOnly);
    // The label is either exactly the non-editable mark or, as the next check requires, empty; no
    // other text is accepted in either case.
    EXPECT_EQ(j->infoLabel()->text() == QLatin1String(nicht), e.nichtEditierbar);
    if (!e.nichtEditierbar) {
        EXPECT_TRUE(j->infoLabel()->text().isEmpty());
    }
    EXPECT_EQ(j->gegenButton()->isVisible(), e.gegen);
    EXPECT_EQ(j->sortMenuAction()->isEnabled(), e.sortEnabled);
    EXPECT_EQ(j->list()->columnWidth(OVJ_COL_SALDO), e.saldo);
    EXPECT_EQ(j->size(), QSize(990, 610));
}

TEST_F(JournalViews, AWritablePeriodEditsAccountAndNamedJournalsOnly)
{
    build();
    writeBookings(everyKind());
    ASSERT_TRUE(open());
    EXPECT_EQ(chooserEntries(),
              (std::vector<std::string>{"Alle Buchungen (Monat)", "Alle Buchungen (Jahr)", "01200/Bank",
                                        "40001/Kunde A", "Kunden", "Lieferanten", "Umbuchungen", "Korrekturen"}));
    // The rows run in this order, so each view is reached from the one before it and a state left
    // over by one switch would show in the next row.
    const Expect table[] = {
        {"Kunden", false, false, true, false, true, true, 0},
        {"01200/Bank", false, true, false, false, false, true, 90},
        {"Umbuchungen", false, false, true, false, true, true, 0},
        {"Korrekturen", true, true, true, true, false, false, 0},
        {"40001/Kunde A", true, true, true, true, false, false, 0},
        {"Alle Buchungen (Monat)", true, true, true, true, false, false, 0},
        {"Alle Buchungen (Jahr)", true, true, true, true, false, false, 0},
        {"Lieferanten", false, false, true, false, true, true, 0},
    };
    for (const Expect &e : table)
        checkView(*this, e);
    EXPECT_EQ(seenTexts(), "");
}

TEST_F(JournalViews, AFinalOrImportedPeriodTakesCorrectionsOnly)
{
    // Both closed states run through one body; the window is deleted at the end of each pass, so
    // the second pass opens a new one.
    for (const char *state : {"final", "imported"}) {
        SCOPED_TRACE(state);
        // The first pass builds the company; the second reuses its directory and only rewrites
        // info.xml.
        if (dir.empty())
            build();
        auto info = ov_xml_info_read(dir + "/info.xml", key.c_str(), stack.st);
        ASSERT_TRUE(info) << stack.text();
        // Both flags are cleared before one is set, so the imported pass does not keep the final
        // flag of the pass before it.
        info->IS_FINAL.reset();
        info->OV_IMPORT.reset();
        (std::string(state) == "final" ? info->IS_FINAL : info->OV_IMPORT) = "1";
        ASSERT_EQ(ov_xml_info_write(info.get(), dir + "/info.xml", key.c_str(), stack.st), 0);
        writeBookings(everyKind());
        // Snapshot of the file's bytes, compared after Return in a non-correction journal to prove
        // nothing was written.
        const std::string before = fileBytes(bookingsFile());
        dialogs.reset();
        ASSERT_TRUE(open());
        const Expect table[] = {
            {"01200/Bank", true, true, true, false, false, true, 90},
            {"Kunden", true, true, true, false, false, true, 0},
            {"40001/Kunde A", true, true, true, false, false, true, 0},
            {"Korrekturen", true, false, true, false, false, true, 0},
            {"Alle Buchungen (Monat)", true, true, true, true, false, false, 0},
        };
        for (const Expect &e : table)
            checkView(*this, e);
        // Journals other than "Korrekturen" write nothing, even on Return.
        choose("Kunden");
        journal->list()->selectItem(journal->list()->topLevelItem(0));
        journal->textBox()->setFocus();
        press(Qt::Key_Return);
        EXPECT_EQ(fileBytes(bookingsFile()), before);
        // "Korrekturen" takes Konto-VZ and Konto and saves on Return in Konto.
        choose("Korrekturen");
        // One correction row for the booking on " DIV." and the entry row.
        ASSERT_EQ(journal->list()->topLevelItemCount(), 2);
        QTreeWidgetItem *row = journal->list()->topLevelItem(0);
        EXPECT_EQ(row->text(OVJ_COL_KONTO), "0   DIV.     ");
        journal->list()->selectItem(row);
        EXPECT_EQ(journal->lineField(OVJ_KONTO)->fieldVal(), "DIV.");
        EXPECT_TRUE(journal->lineField(OVJ_KONTO_NZ)->isReadOnly());
        journal->entryField(OVJ_KONTO)->setFocus();
        journal->lineField(OVJ_KONTO)->selectAll();
        // Typing into Konto of the correction row changes the fourth booking's GKONTO to "01000",
        // padded to five digits, and adds no booking.
        keys("1000");
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->BUCHUNGEN_LIST[3]->GKONTO, "01000");
        EXPECT_EQ(doc->BUCHUNGEN_LIST.size(), 4u);
        EXPECT_EQ(journal->list()->topLevelItemCount(), 2) << "the entry row takes no booking";
        // The entry row of a closed period takes no new booking.
        journal->list()->selectItem(journal->list()->topLevelItem(1));
        journal->entryField(OVJ_KONTO)->setFocus();
        keys("1000");
        EXPECT_EQ(readBookings()->BUCHUNGEN_LIST.size(), 4u);
        EXPECT_EQ(seenTexts(), "");
        // The window is torn down by hand so the next state's pass opens a new one on the
        // rewritten info.xml.
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

TEST_F(JournalViews, SwitchingWithoutAChangeWritesNothing)
{
    build();
    writeBookings(everyKind());
    const std::string before = fileBytes(bookingsFile());
    // The file's modification time is kept as well as its bytes, so a rewrite with identical
    // content is still caught.
    struct stat s0 {};
    ASSERT_EQ(::stat(bookingsFile().c_str(), &s0), 0);
    ASSERT_TRUE(open());
    // Walking through the entry line and the rows changes no cell.
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Return);
    press(Qt::Key_Up);
    journal->entryField(OVJ_BELEG)->setFocus();
    journal->entryField(OVJ_TAG)->setFocus();
    EXPECT_FALSE(journal->isModified());
    choose("Kunden");
    choose("01200/Bank");
    struct stat s1 {};
    ASSERT_EQ(::stat(bookingsFile().c_str(), &s1), 0);
    EXPECT_EQ(fileBytes(bookingsFile()), before);
    // Equal seconds and nanoseconds prove the file was not written at all, which the byte
    // comparison alone cannot show.
    EXPECT_EQ(s0.st_mtim.tv_sec, s1.st_mtim.tv_sec);
    EXPECT_EQ(s0.st_mtim.tv_nsec, s1.st_mtim.tv_nsec);
    // A change is saved by the switch.
    press(Qt::Key_Up);
    journal->entryField(OVJ_BELEG)->setFocus();
    keys("X");
    journal->entryField(OVJ_TAG)->setFocus();
    EXPECT_TRUE(journal->isModified());
    choose("Kunden");
    EXPECT_FALSE(journal->isModified());
    EXPECT_EQ(readBookings()->BUCHUNGEN_LIST[0]->BELEG, "X");
}

TEST_F(JournalViews, AJournalListsItsRowsWithThePartnersTaxCode)
{
    build();
    writeBookings(everyKind());
    ASSERT_TRUE(open());
    // Bank lists booking 1 and the entry row; the Kunden, Umbuchungen and 40001 bookings belong to
    // other journals.
    ASSERT_EQ(journal->list()->topLevelItemCount(), 2);
    QTreeWidgetItem *row = journal->list()->topLevelItem(0);
    EXPECT_EQ(row->text(OVJ_COL_KONTO_U), "7") << "STKZ2 of the counter-booking";
    EXPECT_EQ(row->text(OVJ_COL_SOLL), "119.00");
    EXPECT_EQ(row->text(OVJ_COL_GKONTO), "4   0001");
    EXPECT_NE(journal->rowRecord(row), nullptr);
    // "4" matches the number of bookings everyKind writes.
    EXPECT_EQ(journal->uncheckedLabel()->text(), "4");
}

TEST_F(JournalViews, TheMonthViewGroupsTheFileByJournalUnderDisabledHeadings)
{
    build();
    writeBookings(everyKind());
    ASSERT_TRUE(open());
    choose("Alle Buchungen (Monat)");
    std::vector<std::string> keys14, texts12;
    for (int i = 0; i < journal->list()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *r = journal->list()->topLevelItem(i);
        keys14.push_back(r->text(OVJ_COL_KEY).toStdString());
        // Headings are the rows whose key ends in "/00000000"; they sort before their journal's
        // bookings, whose keys end in the eight-digit sequence number.
        if (r->text(OVJ_COL_KEY).endsWith("/00000000")) {
            texts12.push_back(r->text(OVJ_COL_TEXT).toStdString());
            EXPECT_FALSE(r->flags() & Qt::ItemIsEnabled);
            EXPECT_TRUE(dynamic_cast<kelQOVListViewItem *>(r)->heading);
        }
    }
    EXPECT_EQ(keys14, (std::vector<std::string>{"01200/00000000", "01200/00000001", "40001/00000000",
                                                "40001/00000002", "Kunden/00000000", "Kunden/00000003",
                                                "Umbuchungen/00000000", "Umbuchungen/00000004"}));
    // A heading's text is the journal id and the account name, left empty after the slash where
    // the name is not shown.
    EXPECT_EQ(texts12, (std::vector<std::string>{"01200/Bank", "40001/", "Kunden/", "Umbuchungen/"}));
    EXPECT_TRUE(journal->isReadOnly());
    EXPECT_EQ(journal->lineField(OVJ_TAG)->fieldVal(), "");

    // A row shows its booking as the journals do, with the counter-booking's
    // tax code in column 4; a text set on the row wins, also an empty one.
    QTreeWidgetItem *bank = journal->list()->topLevelItem(1);
    const ov_xml_buchung *rec = journal->rowRecord(bank);
    ASSERT_NE(rec, nullptr);
    const kel_xml2_str partnerStkz2 = "7";
    // The expected cells come from the same row builder the journals use, given booking 1 and its
    // partner's STKZ2 of "7".
    const ovJournalRow expected = ov_journalRowTexts(*rec, &partnerStkz2, false, false);
    for (int c = 0; c < OVJ_COLUMNS; ++c)
        EXPECT_EQ(bank->text(c), expected[static_cast<size_t>(c)]) << "column " << c;
    EXPECT_EQ(bank->text(OVJ_COL_KONTO_U), "7");
    EXPECT_EQ(bank->text(OVJ_COL_SOLL), "119.00");
    // Absent fields give a null string, not an empty one, which the isNull checks tell apart.
    EXPECT_TRUE(bank->text(OVJ_COL_HABEN).isNull());
    EXPECT_TRUE(bank->text(OVJ_COL_TEXT).isNull()) << "an absent field shows no text";
    const QAbstractItemModel *model = journal->list()->model();
    // Reads through the model, the path the view paints from, so a value held only on the item
    // would not pass.
    EXPECT_EQ(model->data(model->index(1, OVJ_COL_SOLL)).toString(), "119.00") << "what the view paints";
    // A text set on the row overrides the booking's cell even when it is empty, and leaves the
    // other columns as they were.
    bank->setText(OVJ_COL_DATUM, QString());
    bank->setText(OVJ_COL_TEXT, QStringLiteral("anders"));
    EXPECT_TRUE(bank->text(OVJ_COL_DATUM).isEmpty());
    EXPECT_EQ(bank->text(OVJ_COL_TEXT), "anders");
    EXPECT_EQ(bank->text(OVJ_COL_SOLL), "119.00");
}

TEST_F(JournalViews, TheYearViewReadsThePeriodsOfTheYearWithOneHeadingPerJournal)
{
    build();
    writeBookings(everyKind());
    // Other period directories of the company.
    auto writeIn = [this](const std::string &name, std::vector<std::unique_ptr<ov_xml_buchung>> list) {
        // Writes a bookings file into a sibling period directory of the company, named by the
        // caller.
        const std::string d = data.companyDir(ov_test::journalFkn) + "/" + name;
        std::filesystem::create_directories(d);
        auto doc = ov_xml_buchungen_new();
        for (auto &b : list)
            doc->BUCHUNGEN_LIST.push_back(std::move(b));
        // Look-alikes of period folders are the user's, written as the user would.
        data.asUser([&] { EXPECT_EQ(ov_xml_buchungen_write(doc.get(), d + "/buchungen.xml", key.c_str(), stack.st), 0); });
    };
    auto one = [](const char *jid, int seq, const char *datum) {
        std::vector<std::unique_ptr<ov_xml_buchung>> l;
        l.push_back(booking(jid, seq, datum, "01200", "H", "1.00", "40001"));
        return l;
    };
    // Of these folders only "20150400" and "20150600" appear in the keys: "2015050" and "2015A500"
    // are not read, and "20140500" is of another year.
    writeIn("20150400", one("01200", 11, "10.04.2015"));
    writeIn("2015050", one("01200", 12, "10.05.2015"));
    writeIn("2015A500", one("01200", 13, "10.05.2015"));
    writeIn("20140500", one("01200", 14, "10.05.2014"));
    // A date with more after it: its order key is too long to be held as
    // numbers, and the view compares the texts.
    auto june = one("Kunden", 15, "10.06.2015");
    // The date "11.06.2015 nachgetragen" still yields the key part 20150611; the text after the
    // date does not appear in the key.
    june.push_back(booking("Kunden", 16, "11.06.2015 nachgetragen", "01200", "H", "2.00", "40001"));
    writeIn("20150600", std::move(june));
    // A directory of the year without bookings file counts for nothing.
    std::filesystem::create_directories(data.companyDir(ov_test::journalFkn) + "/20150700");
    ASSERT_TRUE(open());
    const auto keysOfYear = [this] {
        choose("Alle Buchungen (Jahr)");
        std::vector<std::string> keys;
        for (int i = 0; i < journal->list()->topLevelItemCount(); ++i)
            keys.push_back(journal->list()->topLevelItem(i)->text(OVJ_COL_KEY).toStdString());
        return keys;
    };
    // Year keys are journal/yyyymmdd/sequence, for example booking 11 of 10.04.2015 becomes
    // "01200/20150410/00000011"; headings keep "journal/00000000".
    const std::vector<std::string> keys14 = keysOfYear();
    // A long file's keys are made and sorted in two halves: the same view.
    const size_t twoFrom = kelqOVBuchungen::alleTwoFrom;
    kelqOVBuchungen::alleTwoFrom = 2;
    choose("01200/Bank");
    EXPECT_EQ(keysOfYear(), keys14);
    kelqOVBuchungen::alleTwoFrom = twoFrom;
    EXPECT_EQ(keys14, (std::vector<std::string>{
                          "01200/00000000", "01200/20150410/00000011", "01200/20150515/00000001",
                          "40001/00000000", "40001/20150515/00000002", "Kunden/00000000",
                          "Kunden/20150516/00000003", "Kunden/20150610/00000015", "Kunden/20150611/00000016",
                          "Umbuchungen/00000000",
                          "Umbuchungen/20150517/00000004"}));
    EXPECT_EQ(seenTexts(), "");
}

// The "Alle" views show the period as its file holds it: the window's own
// document stands for the file only while it is what the window last read
// or wrote.
TEST_F(JournalViews, TheAlleViewsShowThePeriodAsItsFileHoldsIt)
{
    build();
    writeBookings(everyKind());
    ASSERT_TRUE(open());
    const auto keysAndTexts = [this] {
        std::vector<std::string> out;
        for (int i = 0; i < journal->list()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *r = journal->list()->topLevelItem(i);
            out.push_back(r->text(OVJ_COL_KEY).toStdString() + " " + r->text(OVJ_COL_TEXT).toStdString());
        }
        return out;
    };
    // A booking committed in the bank's journal, then the views.
    typeBooking("20", "500", "0001", "neu");
    const std::unique_ptr<ov_xml_buchungen> written = readBookings();
    ASSERT_TRUE(written);
    ASSERT_EQ(written->BUCHUNGEN_LIST.size(), 6u);
    for (const char *view : {"Alle Buchungen (Monat)", "Alle Buchungen (Jahr)"}) {
        SCOPED_TRACE(view);
        choose(QString::fromUtf8(view));
        const std::vector<std::string> shown = keysAndTexts();
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string &s) { return s.ends_with(" neu"); }),
                  2)
            << testing::PrintToString(shown);
        // Six bookings under the four journal headings of 01200, 40001, Kunden and Umbuchungen.
        EXPECT_EQ(shown.size(), 10u) << "six bookings under four headings";
    }
    // The file written anew behind the window: the views read it.
    std::vector<std::unique_ptr<ov_xml_buchung>> other;
    other.push_back(booking("Kunden", 9, "21.05.2015", "40001", "S", "1234.00", "01200"));
    other[0]->TEXT = "von außen";
    // The file is replaced behind the open window; leaving for Kunden and coming back makes the
    // month view show only the new file's single booking under its heading.
    writeBookings(std::move(other));
    choose("Kunden");
    choose("Alle Buchungen (Monat)");
    EXPECT_EQ(keysAndTexts(), (std::vector<std::string>{"Kunden/00000000 Kunden/", "Kunden/00000009 von außen"}));
}

TEST_F(JournalViews, AnUnreadableFileOfTheYearClosesTheWindow)
{
    build();
    writeBookings(everyKind());
    // A damaged bookings file in another period of the same year, read by the year view.
    tmp.write("spool/123456/20150300/buchungen.xml", "damaged");
    ASSERT_TRUE(open());
    // The opening balance of "01200/Bank" has already met the file.
    dialogs->seen.clear();
    choose("Alle Buchungen (Jahr)");
    ASSERT_EQ(dialogs->seen.size(), 1u);
    EXPECT_NE(dialogs->seen[0].stack.find("loadAlleBuchungeJahr fails"), std::string::npos);
    EXPECT_NE(dialogs->seen[0].stack.find("ov_xml_buchungen_read() fails"), std::string::npos);
    // Runs the deferred delete of the journal, after which the main window no longer holds one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ((*window)->journal(), nullptr);
}

TEST_F(JournalViews, TheInformationLineNamesTheAccountsWithNamesEscaped)
{
    // Markup characters in the account name, which the information line must show escaped.
    chart[2].desc = "Kunde <i>A</i> & Co";
    build();
    writeBookings(everyKind());
    ASSERT_TRUE(open());
    // Up selects the bank booking, whose counter account 40001 carries the changed name.
    press(Qt::Key_Up);
    EXPECT_EQ(journal->infoLabel()->text().toStdString(),
              "GKonto: <b><font color=\"#FF0000\">40001<font></b> / <b>Kunde &lt;i&gt;A&lt;/i&gt; &amp; Co</b>");
    choose("Kunden");
    journal->list()->selectItem(journal->list()->topLevelItem(0));
    EXPECT_EQ(journal->infoLabel()->text().toStdString(),
              "Konto: <b><font color=\"#FF0000\">40001</font></b> / <b>Kunde &lt;i&gt;A&lt;/i&gt; &amp; Co</b>"
              " | GKonto: <b><font color=\"#FF0000\">01200<font></b> / <b>Bank</b>");
    // An unknown account leaves its part out; G3 stands alone.
    journal->lineField(OVJ_KONTO)->setFieldVal("0009");
    journal->entryField(OVJ_KONTO)->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(journal->infoLabel()->text().toStdString(),
              "GKonto: <b><font color=\"#FF0000\">01200</font></b> / <b>Bank</b>");
}

TEST_F(JournalViews, TypingANameOrNumberFindsTheJournalAndReturnOpensIt)
{
    chart.push_back({"Sachkonto", "1000", "Kasse", "1", "S A T"});
    ASSERT_TRUE(open());
    journal->journalFind()->setFocus();
    // "kas" matches the Kasse entry by name and selects it in the box, but opening waits for
    // Return.
    keys("kas");
    EXPECT_EQ(journal->journalBox()->currentText(), "01000/Kasse");
    EXPECT_EQ(journal->journalText(), "01200/Bank") << "typing opens nothing";
    EXPECT_EQ(journal->journalFind()->text(), "kas");
    press(Qt::Key_Return);
    EXPECT_EQ(journal->journalText(), "01000/Kasse");
    EXPECT_EQ(journal->journalFind()->text(), "");
    // After opening, the find field is emptied and keeps focus for the next look-up.
    EXPECT_EQ(QApplication::focusWidget(), journal->journalFind());
    keys("0");
    EXPECT_EQ(journal->journalBox()->currentText(), "01200/Bank");
    // Closes the chooser's popup so it is not left open after the test.
    journal->journalBox()->hidePopup();
}

} // namespace
