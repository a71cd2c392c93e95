// A semicolon file's rows that the journal's check refuses: the importer's
// own checks take their cells, but the entry line of the journal they are
// filed in would refuse them. Such a row is named as the table names a cell
// it cannot read (its line in the box, the cell made current) and nothing
// of the file is booked until the user mends or unticks it.
#include "kelq_ov_import_testutil.h"

namespace {

using namespace ov_test;

using ImportJournalCheck = ImportFixture;

TEST_F(ImportJournalCheck, RowsTheJournalsCheckRefusesAreNamedAndNotBooked)
{
    open();
    loadRates();
    auto a = assistant();
    choose(*a, "bank.csv",
           "Datum;Betrag;GKonto;Konto;Steuer-KZ;Text\r\n"
           "07.03.2015;-3,00;1200;8400;9;Porto\r\n"        // line 2: booked
           "07.03.2015;5,00;1200;0;;Konto null\r\n"        // line 3
           "07.03.2015;5,00;12/00;1200;;gleich\r\n"        // line 4
           "07.03.2015;5,00;1200;8400;77;ohne Satz\r\n"    // line 5
           "07.03.2015;1.234,56;1200;40001;;Kunde\r\n");   // line 6: booked
    const char *meanings[] = {"Datum", "Betrag", "GKonto", "Konto", "Steuer-KZ", "Text"};
    for (int c = 1; c <= 6; ++c)
        mean(*a, c, meanings[c - 1]);
    QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, 1), Q_ARG(int, 0)); // the header
    RecordDialogs rec;
    const struct {
        const char *box;
        int row, col; // the cell made current
    } refused[] = {
        {"Zeile 3: Ungültiger Wert", 3, 4},
        {"Zeile 4: Konto und Gegenkonto sind identisch", 4, 3},
        {"Zeile 5: Ungültiges Steuerkennzeichen", 5, 5},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.box);
        button(*a, "import")->click();
        ASSERT_FALSE(rec.seen.empty());
        EXPECT_EQ(rec.seen.back().text, r.box);
        EXPECT_EQ(table(*a)->currentRow(), r.row);
        EXPECT_EQ(table(*a)->currentColumn(), r.col);
        EXPECT_NE(a->result(), QDialog::Accepted);
        EXPECT_FALSE(std::filesystem::exists(bookingsPath())) << "nothing of the file is booked";
        // The user unticks the row named and imports again.
        QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, r.row), Q_ARG(int, 0));
    }
    button(*a, "import")->click();
    EXPECT_EQ(a->result(), QDialog::Accepted);
    EXPECT_EQ(rec.seen.back().text, "4 Buchungen importiert.");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    std::vector<std::string> texts;
    for (const auto &b : doc->BUCHUNGEN_LIST)
        texts.push_back(*b->TEXT);
    EXPECT_EQ(texts, (std::vector<std::string>{"Porto ", "Porto ", "Kunde ", "Kunde "}));
    EXPECT_EQ(rec.seen.size(), 4u) << shown(rec);
}

} // namespace
