// Importing the ticked rows of a semicolon file or an MT940 statement into
// the current period's encrypted bookings file, through the assistant and
// through the main window's menu.
#include "kelq_ov_import_testutil.h"

#include "app/kelq_ov_neighbours.h"
#include "datafiles/ov_firma.h"
#include "import/ov_import_register.h"
#include "support/bytes.h"
#include "support/io_fault.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_std_dialog.h"

#include <QAction>

#include <regex>

namespace {

using namespace ov_test;

// Each test opens a period in its own data directory and drives one assistant; the helpers below
// seed the bookings file, read its raw bytes and run the shared semicolon import.
struct ImportCsv : ImportFixture {
    // A period whose highest running number, 41, is in "Kunden".
    void openWithSeq41()
    {
        open();
        auto doc = ov_xml_buchungen_new();
        // Two bookings of 1.00 on Soll, one in journal 01000 and one in Kunden; the highest
        // running number is 41, so the next import numbers its bookings from 42 on (see
        // 08400/00000042 in the first test).
        for (auto [jid, seq] : {std::pair{"01000", "01000/00000003"}, std::pair{"Kunden", "Kunden/00000041"}}) {
            auto b = ov_xml_buchung_new();
            b->JID = jid;
            b->SEQ = seq;
            b->SH = "S";
            b->BETRAG = "1.00";
            doc->BUCHUNGEN_LIST.push_back(std::move(b));
        }
        // The totals match the two seeded bookings: 1.00 + 1.00 on Soll, nothing on Haben.
        doc->SOLL_TOTAL = "2.00";
        doc->HABEN_TOTAL = "0.00";
        Stack s;
        // Written under the fixture's key, so the assistant can read it; the refusal tests compare
        // later bytes against what this writes.
        ASSERT_EQ(ov_xml_buchungen_write(doc.get(), bookingsPath(), key.c_str(), s.st), 0) << s.text();
    }

    // The bookings file's raw bytes, its path made relative to the temporary directory by cutting
    // that directory and the following separator; used to show that a refused import left the file
    // byte for byte.
    std::string fileBytes() { return tmp.read(bookingsPath().substr(tmp.path().size() + 1)); }

    // The semicolon file of the tests, header unticked, meanings set, the
    // default Konto given; Importieren pressed.
    void importTable(kelqOVImportAssistent &a)
    {
        // A header and two rows: the first has an ISO date and the amount -3,00, the second a
        // two-digit year and the amount 1.234,56 with a thousands point. Two columns both mean
        // Text and are joined into one booking text, giving "Miete Maerz " and, with an empty
        // fifth cell, "Kunde  ".
        choose(a, "t.csv",
               "Datum;Betrag;GKonto;Text;Text\r\n2015-03-07;-3,00;12/00;Miete;Maerz\r\n07.03.15;1.234,56;40001;Kunde;\r\n");
        mean(a, 1, "Datum");
        mean(a, 2, "Betrag");
        mean(a, 3, "GKonto");
        mean(a, 4, "Text");
        mean(a, 5, "Text");
        // Pressing row 1 unticks the header row so it is not read as a booking.
        QMetaObject::invokeMethod(&a, "onItemPressed", Q_ARG(int, 1), Q_ARG(int, 0));
        // The default Konto of every row; each row's counter account comes from its GKonto column.
        field(a, "konto")->setFieldVal("8400");
        button(a, "import")->click();
    }
};

TEST_F(ImportCsv, TwoRowsBecomeFourLinkedBookings)
{
    openWithSeq41();
    auto a = assistant();
    RecordDialogs rec;
    importTable(*a);
    // Exactly one box, the result message: no warning and no error came before it.
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "4 Buchungen importiert.");
    EXPECT_EQ(a->result(), QDialog::Accepted);

    auto doc = readBookings();
    // The two seeded bookings stay first; the four new ones follow at places 2 to 5.
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 6u);
    // Each booking's BID must be a braced lowercase GUID.
    const std::regex bid(R"(\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\})");
    const struct {
        const char *jid, *seq, *datum, *gkonto, *konto, *sh, *betrag, *text;
    } want[] = {
        {"08400", "08400/00000042", "07.03.2015", "08400", "01200", "S", "3.00", "Miete Maerz "},
        {"01200", "01200/00000043", "07.03.2015", "01200", "08400", "H", "3.00", "Miete Maerz "},
        {"Kunden", "Kunden/00000044", "07.03.2015", "08400", "40001", "S", "1234.56", "Kunde  "},
        {"Kunden", "Kunden/00000045", "07.03.2015", "40001", "08400", "H", "1234.56", "Kunde  "},
    };
    // Row one (-3,00 with GKonto 12/00) gives 08400 on Soll and 01200 on Haben; row two (40001)
    // gives a pair in journal Kunden. The running numbers 42 to 45 continue from the seeded 41.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[2 + i];
        EXPECT_EQ(*b.JID, want[i].jid);
        EXPECT_EQ(*b.SEQ, want[i].seq);
        EXPECT_EQ(*b.DATUM, want[i].datum);
        EXPECT_EQ(*b.GKONTO, want[i].gkonto);
        EXPECT_EQ(*b.KONTO, want[i].konto);
        EXPECT_EQ(*b.SH, want[i].sh);
        EXPECT_EQ(*b.BETRAG, want[i].betrag);
        EXPECT_EQ(*b.TEXT, want[i].text);
        EXPECT_EQ(*b.IMP, "1");
        EXPECT_EQ(*b.PRF, "1");
        EXPECT_TRUE(std::regex_match(b.BID->str(), bid)) << *b.BID;
        // i ^ 1 pairs places 0 with 1 and 2 with 3, so each booking's GID is the BID of the other
        // half of its pair.
        EXPECT_EQ(*b.GID, *doc->BUCHUNGEN_LIST[2 + (i ^ 1)]->BID);
    }
    // A journal's SUMME as "SOLL/HABEN", or "none" when the file holds no SUMME for it.
    auto summe = [&](const char *jid) {
        const ov_xml_summe *s = ov_xml_summe_find(doc->SUMMEN_LIST, jid);
        return s ? *s->SOLL + "/" + *s->HABEN : std::string("none");
    };
    EXPECT_EQ(summe("08400"), "3.00/0.00");
    EXPECT_EQ(summe("01200"), "0.00/3.00");
    EXPECT_EQ(summe("Kunden"), "1234.56/1234.56");
    // 2.00 seeded + 3.00 + 1234.56 = 1239.56 on Soll; Haben has only the new 3.00 + 1234.56 =
    // 1237.56.
    EXPECT_EQ(*doc->SOLL_TOTAL, "1239.56");
    EXPECT_EQ(*doc->HABEN_TOTAL, "1237.56");
    // The bank's own booking, by its SUMME 0.00/3.00.
    expectJournalShowsFile(**w, *doc, "01200/Bank", {"01200/00000043"}, "3.00/");
    // Showing the file in the journal must not have added a box to the single result message.
    EXPECT_EQ(rec.seen.size(), 1u) << "no box from the journal: " << shown(rec);
}

TEST_F(ImportCsv, NothingTickedRewritesTheSameBookings)
{
    openWithSeq41();
    auto a = assistant();
    RecordDialogs rec;
    // A header row alone; once it is unticked, nothing is left to import.
    choose(*a, "t.csv", "Datum;Betrag;x;y;z\r\n");
    mean(*a, 1, "Datum");
    mean(*a, 2, "Betrag");
    QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, 1), Q_ARG(int, 0));
    field(*a, "gkonto")->setFieldVal("8400");
    field(*a, "konto")->setFieldVal("1200");
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "0 Buchungen importiert.");
    // Only the two seeded bookings are left after the rewrite.
    EXPECT_EQ(readBookings()->BUCHUNGEN_LIST.size(), 2u);
}

TEST_F(ImportCsv, TwiceGivesEveryBookingTwiceAndAMissingFileIsCreated)
{
    open();
    // No bookings file exists yet; the first import must create it.
    ASSERT_FALSE(std::filesystem::exists(bookingsPath()));
    RecordDialogs rec;
    for (int i = 0; i < 2; ++i) {
        auto a = assistant();
        importTable(*a);
        EXPECT_EQ(a->result(), QDialog::Accepted);
    }
    auto doc = readBookings();
    // Two imports of the same two rows: 4 + 4 bookings.
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 8u);
    // With no seeded bookings the numbers start at 1, so the second import's first booking is
    // number 5.
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[4]->SEQ, "08400/00000005");
    // The repeated booking gets a new BID but keeps the same text.
    EXPECT_NE(*doc->BUCHUNGEN_LIST[4]->BID, *doc->BUCHUNGEN_LIST[0]->BID);
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[4]->TEXT, *doc->BUCHUNGEN_LIST[0]->TEXT);
    // Twice the Soll of one import: 2 × (3.00 + 1234.56) = 2475.12.
    EXPECT_EQ(*doc->SOLL_TOTAL, "2475.12");
}

TEST_F(ImportCsv, UnreadableBookingsFileIsRefusedAndKept)
{
    openWithSeq41();
    const std::string whole = fileBytes();
    const struct {
        const char *name;
        std::string content;
    } cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"empty", ""},
        {"random", binary(3000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The bookings file is replaced by each broken content before the import.
        std::ofstream(bookingsPath(), std::ios::binary) << c.content;
        auto a = assistant();
        RecordDialogs rec;
        importTable(*a);
        // Told once, by the importer that met it.
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        // The details name both the importer and the failed read, so the reader's error is passed
        // on and not replaced.
        EXPECT_NE(rec.seen[0].stack.find("kelqOVImportAssistent::ImportCSV()"), std::string::npos) << shown(rec);
        EXPECT_NE(rec.seen[0].stack.find("ov_xml_buchungen_read() fails"), std::string::npos) << shown(rec);
        EXPECT_NE(a->result(), QDialog::Accepted);
        // The broken file is left exactly as it was put there.
        EXPECT_EQ(fileBytes(), c.content);
    }
}

TEST_F(ImportCsv, FileUnderAnotherKeyIsRefusedAndKept)
{
    openWithSeq41();
    auto doc = ov_xml_buchungen_new();
    Stack s;
    // A valid but empty file under a different key, so reading it with the fixture's key fails.
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), bookingsPath(), "ffeeddccbbaa99887766554433221100", s.st), 0);
    const std::string before = fileBytes();
    auto a = assistant();
    RecordDialogs rec;
    importTable(*a);
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_NE(rec.seen[0].stack.find("ov_xml_buchungen_read() fails"), std::string::npos) << shown(rec);
    EXPECT_EQ(fileBytes(), before);
    // The assistant is still open; after the file is mended the same
    // "Importieren" imports.
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), bookingsPath(), key.c_str(), s.st), 0);
    // The file now holds no bookings under the right key, so the same four rows are imported.
    button(*a, "import")->click();
    EXPECT_EQ(rec.seen.back().text, "4 Buchungen importiert.");
    EXPECT_EQ(a->result(), QDialog::Accepted);
}

TEST_F(ImportCsv, FailedWriteKeepsTheFile)
{
    openWithSeq41();
    const std::string before = fileBytes();
    auto a = assistant();
    RecordDialogs rec;
    {
        // The fsync fault holds only while the import runs; it is lifted before the file is read
        // back below.
        IoFault fault("fsync");
        importTable(*a);
    }
    // Once, in one sentence.
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    // toldBox splits the box's text into its first sentence and the details after it.
    const ToldBox told = toldBox(rec.seen[0].text);
    EXPECT_EQ(told.sentence, "Die Buchungen wurden nicht importiert, weil der Datenträger einen Lese- oder "
                             "Schreibfehler gemeldet hat; die gespeicherten Buchungen sind unverändert.");
    EXPECT_NE(told.details.find("kelqOVImportAssistent::ImportCSV()"), std::string::npos) << shown(rec);
    EXPECT_NE(told.details.find("ov_xml_buchungen_write() fails"), std::string::npos) << shown(rec);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_NE(a->result(), QDialog::Accepted);
}

TEST_F(ImportCsv, StatementRowsWithDefaultAccounts)
{
    open();
    auto a = assistant();
    RecordDialogs rec;
    chooseFile(*a, std::string(OV_TEST_SOURCE_DIR) + "/fixtures/mt940_mixed.sta");
    // The statement is detected as MT940 on being chosen, with no meanings set by hand.
    ASSERT_EQ(a->fileType(), OV_IMPORT_MT940);
    mean(*a, 5, "Text");
    // The two default accounts stand for the counter account and the statement's own account.
    field(*a, "gkonto")->setFieldVal("1200");
    field(*a, "konto")->setFieldVal("1800");
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    // The period had no bookings file before, so every booking in it comes from this statement.
    EXPECT_EQ(rec.seen[0].text, "8 Buchungen importiert.");
    auto doc = readBookings();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 8u);
    const ov_xml_buchung &first = *doc->BUCHUNGEN_LIST[0];
    EXPECT_EQ(*first.DATUM, "01.02.2024");
    // The first booking's BELEG is filled from the statement line's counterparty name.
    EXPECT_EQ(*first.BELEG, "Müller GmbH");
    EXPECT_EQ(*first.TEXT, "Gutschrift Müller ");
    EXPECT_EQ(*first.JID, "01800");
    // A credit (100.00) to the statement's account 01800: the counter
    // account 01200 on "H", the statement's account on Soll.
    EXPECT_EQ(*first.SH, "H");
    EXPECT_EQ(*first.BETRAG, "100.00");
}

TEST_F(ImportCsv, ClassDigitsComeFromTheCompany)
{
    open();
    // The company's own digits: customers 7, suppliers 4.
    Stack s;
    // The company file is read and written under the same key as the bookings.
    auto firma = ov_xml_firma_read(dir + "/firma.xml", key.c_str(), s.st);
    ASSERT_TRUE(firma) << s.text();
    firma->FIRMA->VZ_KUNDE = "7";
    firma->FIRMA->VZ_LIEFERANT = "4";
    ASSERT_EQ(ov_xml_firma_write(firma.get(), dir + "/firma.xml", key.c_str(), s.st), 0) << s.text();
    // The window reloads the changed company, so the assistant sees the new class digits.
    ASSERT_EQ((*w)->loadFirma((dir + "/firma.xml").c_str(), "004711", "20150103"), 0);
    auto a = assistant();
    RecordDialogs rec;
    // Counter account 70001 starts with the customers' digit 7, and 40001 with the suppliers'
    // digit 4.
    choose(*a, "t.csv", "Datum;Betrag;GKonto;x;y\r\n07.03.2015;1;70001;;\r\n07.03.2015;1;40001;;\r\n");
    mean(*a, 1, "Datum");
    mean(*a, 2, "Betrag");
    mean(*a, 3, "GKonto");
    QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, 1), Q_ARG(int, 0));
    field(*a, "konto")->setFieldVal("1200");
    button(*a, "import")->click();
    ASSERT_EQ(a->result(), QDialog::Accepted) << shown(rec);
    auto doc = readBookings();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 4u);
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[0]->JID, "Kunden");
    // Each row gives a pair, so places 0 and 2 are the first bookings of the two rows.
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[2]->JID, "Lieferanten");
}

// The whole road: the menu entry opens the assistant, the import is
// accepted and the main window's menus learn of the imported bookings.
TEST_F(ImportCsv, AcceptedImportRefreshesTheMenus)
{
    openWithSeq41();
    // The current neighbours are swapped out here and put back at the end of the test.
    kelqOVNeighbours old = kelq_ovSetNeighbours(kelq_ovNeighbours());
    ov_importRegister();
    // The menu item for deleting imported bookings is disabled while the period has none.
    QAction *impDelete = (*w)->item(kelqOVItem::ImpDelete);
    (*w)->updateMenus();
    ASSERT_FALSE(impDelete->isEnabled());
    int runs = 0;
    std::vector<std::string> boxes;
    // Message boxes and failure dialogs are recorded and closed with 0; the assistant is driven
    // through the shared import and closed with its own result; any other dialog is left to the
    // hook's default.
    kelq_test::ModalHook hook([&](kelQDialog &d) -> std::optional<int> {
        if (auto *box = qobject_cast<kelqStdDialog *>(&d)) {
            boxes.push_back(box->text().toStdString());
            return 0;
        }
        if (qobject_cast<FailureDialog *>(&d)) {
            boxes.push_back("failure");
            return 0;
        }
        auto *a = qobject_cast<kelqOVImportAssistent *>(&d);
        if (!a)
            return std::nullopt;
        ++runs;
        importTable(*a);
        return a->result();
    });
    (*w)->item(kelqOVItem::ImportAssistent)->setEnabled(true);
    (*w)->item(kelqOVItem::ImportAssistent)->trigger();
    // The menu entry opens the assistant exactly once.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(boxes, (std::vector<std::string>{"4 Buchungen importiert."}));
    // After the accepted import the menus know of imported bookings and enable the delete entry.
    EXPECT_TRUE(impDelete->isEnabled());
    kelq_ovSetNeighbours(std::move(old));
}

} // namespace
