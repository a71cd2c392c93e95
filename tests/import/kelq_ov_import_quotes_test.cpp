// A bank's semicolon export with quotes out of place, through the
// assistant: the row with quotes inside a name books the statement's
// amount, and the row whose stray quote moved its fields shows as broken
// and books nothing.
#include "kelq_ov_import_testutil.h"

namespace {

using namespace ov_test;

struct ImportStrayQuotes : ImportFixture {};

TEST_F(ImportStrayQuotes, BrokenRowShowsAndOnlyTheReadableRowIsBooked)
{
    open();
    auto a = assistant();
    RecordDialogs rec;
    choose(*a, "bank.csv",
           "Buchungstag;Empfaenger;Verwendungszweck;Betrag;Saldo\r\n"
           "\"01.02.2015\";\"Gaststaette \"Zur Post\" GmbH\";\"RE 4711; 250,00 EUR\";\"-50,00\";\"1.000,00\"\r\n"
           "\"02.02.2015;\"Gaststaette\";\"RE 4712; 9,00 EUR\";\"-5,00\";\"995,00\"\r\n");
    ASSERT_EQ(a->fileType(), OV_IMPORT_CSV);
    QTableWidget *t = table(*a);
    ASSERT_EQ(t->rowCount(), 4);
    for (int c = 0; c < t->columnCount(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(t->item(2, c)->toolTip().isEmpty());
        EXPECT_FALSE(t->item(3, c)->toolTip().isEmpty());
        EXPECT_NE(t->item(3, c)->background(), t->item(2, c)->background());
    }
    EXPECT_EQ(t->item(2, 3)->text(), "RE 4711; 250,00 EUR");
    EXPECT_EQ(t->item(2, 4)->text(), "-50,00");
    mean(*a, 1, "Datum");
    mean(*a, 2, "Text");
    mean(*a, 3, "Text");
    mean(*a, 4, "Betrag");
    field(*a, "gkonto")->setFieldVal("1200");
    field(*a, "konto")->setFieldVal("8400");
    QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, 1), Q_ARG(int, 0));

    // Ticked, the broken row is named for why; unticked, it is left out.
    EXPECT_EQ(t->item(3, 0)->toolTip(), "Felder nicht sicher lesbar: die Zeile kann nicht importiert werden.");
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "Zeile 3: Felder nicht sicher lesbar");
    EXPECT_EQ(t->currentRow(), 3);
    QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, 3), Q_ARG(int, 0));
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 2u) << shown(rec);
    EXPECT_EQ(rec.seen[1].text, "2 Buchungen importiert.");

    auto doc = readBookings();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    for (const auto &b : doc->BUCHUNGEN_LIST) {
        EXPECT_EQ(*b->BETRAG, "50.00");
        EXPECT_EQ(*b->DATUM, "01.02.2015");
        EXPECT_EQ(*b->TEXT, "Gaststaette \"Zur Post\" GmbH RE 4711; 250,00 EUR ");
    }
    // 50.00 out of the bank account 01200: Haben there, Soll on 08400.
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[0]->JID, "08400");
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[0]->SH, "S");
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[1]->JID, "01200");
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[1]->SH, "H");
}

} // namespace
