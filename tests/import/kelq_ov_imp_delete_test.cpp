// The main window's "&Importierte Buchungen löschen": the question, the
// imported bookings taken out of the encrypted bookings file with the sums
// corrected, the menu entry disabled, and the file left as it was when the
// user declines, the file does not read or the write fails.
#include "kelq_ov_import_testutil.h"

#include "app/kelq_ov_neighbours.h"
#include "import/ov_import_register.h"
#include "support/io_fault.h"
#include "ui/kelq_msg.h"

#include <QAction>

namespace {

using namespace ov_test;

// A missing field compares as "<absent>".
std::string fieldText(const kel_xml2_str &s) { return s ? *s : "<absent>"; }

struct ImpDelete : ImportFixture {
    // Saved in SetUp and restored in TearDown, so other tests get their own neighbours back.
    kelqOVNeighbours old;

    void SetUp() override
    {
        old = kelq_ovSetNeighbours(kelq_ovNeighbours());
        ov_importRegister();
    }
    void TearDown() override { kelq_ovSetNeighbours(std::move(old)); }

    // Raw bytes of the bookings file, used to compare before and after without decrypting.
    std::string fileBytes() { return tmp.read(bookingsPath().substr(tmp.path().size() + 1)); }
    QAction *entry() { return (*w)->item(kelqOVItem::ImpDelete); }

    // Two bookings of the user, then a Buchungsbeleg line imported with its
    // counter-booking.
    void openWithImport()
    {
        // After the delete the debit total is 150.00, which is the sum of these two bookings.
        open(std::vector<TestBooking>{TestBooking{}, TestBooking{.betrag = "50.00"}});
        auto a = assistant();
        RecordDialogs rec;
        choose(*a, "e.csv",
               "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFCssel;Text\r\n"
               "07.03.2015;;5;;1200;8400;;;t\r\n");
        button(*a, "import")->click();
        ASSERT_EQ(a->result(), QDialog::Accepted) << shown(rec);
        (*w)->updateMenus();
        ASSERT_TRUE(entry()->isEnabled());
    }
};

TEST_F(ImpDelete, DecliningChangesNothing)
{
    openWithImport();
    const std::string before = fileBytes();
    // B2 and a closed box both count as "no". Each one must leave the bytes and the entry as they
    // were.
    for (int answer : {KELQ_ASK_B2, KELQ_ASK_CLOSED}) {
        RecordDialogs rec(answer);
        entry()->trigger();
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        EXPECT_EQ(rec.seen[0].text, "Wollen Sie wirklich alle importierten Buchungen löschen?");
        EXPECT_EQ(fileBytes(), before);
        EXPECT_TRUE(entry()->isEnabled());
    }
}

TEST_F(ImpDelete, YesTakesTheImportedBookingsOut)
{
    openWithImport();
    auto before = readBookings();
    ASSERT_EQ(before->BUCHUNGEN_LIST.size(), 4u);
    // B3 answers "yes".
    RecordDialogs rec(KELQ_ASK_B3);
    entry()->trigger();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec); // the question only
    EXPECT_FALSE(entry()->isEnabled());
    auto doc = readBookings();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    // The user's two bookings survive in their order and with their amounts, and neither is marked
    // imported.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(fieldText(doc->BUCHUNGEN_LIST[i]->SEQ), fieldText(before->BUCHUNGEN_LIST[i]->SEQ));
        EXPECT_EQ(fieldText(doc->BUCHUNGEN_LIST[i]->BETRAG), fieldText(before->BUCHUNGEN_LIST[i]->BETRAG));
        EXPECT_FALSE(doc->BUCHUNGEN_LIST[i]->IMP);
    }
    // The imported 5.00 is gone from both totals, and the Umbuchungen sum falls to zero.
    EXPECT_EQ(fieldText(doc->SOLL_TOTAL) + " " + fieldText(doc->HABEN_TOTAL), "150.00 0.00");
    ASSERT_EQ(doc->SUMMEN_LIST.size(), 1u);
    EXPECT_EQ(fieldText(doc->SUMMEN_LIST[0]->KONTO) + " " + fieldText(doc->SUMMEN_LIST[0]->SOLL) + " " + fieldText(doc->SUMMEN_LIST[0]->HABEN),
              "Umbuchungen 0.00 0.00");
    EXPECT_FALSE((*w)->hasImportedBuchungen());
    // The bank lists the user's transfers against it and no imported one.
    expectJournalShowsFile(**w, *doc, "01200/Bank", {"Umbuchungen/00000001", "Umbuchungen/00000002"}, "/150.00");
    EXPECT_EQ(rec.seen.size(), 1u) << "no box from the journal: " << shown(rec);

    // Again, with nothing imported: the same bookings, the entry off.
    entry()->setEnabled(true);
    entry()->trigger();
    EXPECT_EQ(readBookings()->BUCHUNGEN_LIST.size(), 2u);
    EXPECT_FALSE(entry()->isEnabled());
}

TEST_F(ImpDelete, UnreadableFileOrFailedWriteKeepsTheFile)
{
    openWithImport();
    const std::string good = fileBytes();
    struct Case {
        const char *what;
        const char *fault;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"damaged", nullptr, good.substr(0, good.size() / 2), "]: ov_xml_buchungen_read fails"},
        {"write fails", "fsync", good, "]: ov_xml_buchungen_write() fails"},
    };
    for (const Case &c : cases) {
        // Each case starts from its own bytes.
        tmp.write(bookingsPath().substr(tmp.path().size() + 1), c.bytes);
        RecordDialogs rec(KELQ_ASK_B3);
        {
            std::optional<IoFault> fault;
            if (c.fault)
                fault.emplace(c.fault);
            entry()->trigger();
        }
        // The question first, then the error box.
        ASSERT_EQ(rec.seen.size(), 2u) << c.what << shown(rec);
        EXPECT_NE((rec.seen[1].stack + ov_test::toldBox(rec.seen[1].text).details).find(c.message), std::string::npos) << c.what << shown(rec);
        EXPECT_NE((rec.seen[1].stack + ov_test::toldBox(rec.seen[1].text).details).find("kelqOV::onImpDelete()"), std::string::npos) << c.what << shown(rec);
        // The bytes are unchanged and the entry stays on, so the delete can be tried again.
        EXPECT_EQ(fileBytes(), c.bytes) << c.what;
        EXPECT_TRUE(entry()->isEnabled()) << c.what;
    }
}

} // namespace
