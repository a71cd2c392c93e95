// What the journal's check says of the bookings a semicolon file's import
// makes: the importer has rules of its own for each cell and does not ask
// the journal's, so a row the entry line would refuse can be booked. The
// table names the rows of that kind known today beside rows both take.
#include "import/core/ov_import_csv.h"
#include "journal/ov_journal_line.h"
#include "journal/ov_journal_rules_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ImportCheckCells = std::vector<std::string>;

TEST(ImportJournalCheck, RowsTheImportBooksThatTheJournalsCheckRefuses)
{
    ov_test::TableLookups lookups;
    lookups.rateFrom = 9; // tax keys 1 to 9 have a rate on every date
    struct Case {
        const char *name;
        ImportCheckCells row; // Datum, Betrag, GKonto, Konto, Steuer-KZ
        const char *main;    // the check's message for the main booking, "" passes
        const char *counter; // and for its counter-booking
    };
    const Case cases[] = {
        {"a bank's payment", {"07.03.2015", "-3,00", "1200", "8400", "9"}, "", ""},
        {"a customer's", {"07.03.2015", "1.234,56", "1200", "40001", ""}, "", ""},
        // Left open: the importer's own rules take these.
        {"Konto 0", {"07.03.2015", "5,00", "1200", "0", ""}, "Ungültiger Wert", "Ungültiger Wert"},
        {"Konto equal to GKonto", {"07.03.2015", "5,00", "12/00", "1200", ""}, "Konto und Gegenkonto sind identisch",
         "Konto und Gegenkonto sind identisch"},
        {"a tax key without a rate", {"07.03.2015", "5,00", "1200", "8400", "77"}, "Ungültiges Steuerkennzeichen", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ovImportTable t;
        t.meanings = ov_import_csv_meanings();
        t.columns = {"Datum", "Betrag", "GKonto", "Konto", "Steuer-KZ"};
        t.rows.push_back({true, c.row});
        ASSERT_FALSE(ov_import_check_table(t, {})) << "the importer's own checks take the row";
        const std::vector<ovImportPair> pairs = ov_import_csv_bookings(t, {}, 4, 6);
        ASSERT_EQ(pairs.size(), 1u) << "the row is booked";
        auto said = [&lookups](const ov_xml_buchung &b) {
            const ovJournalKind kind = ovJournalKind::of(QString::fromStdString(b.JID.value_or("")), '4', '6');
            const std::optional<ovJournalFault> f = ov_journalCheckBooking(b, kind, false, lookups);
            return f ? f->message : std::string();
        };
        EXPECT_EQ(said(*pairs[0].main), c.main);
        EXPECT_EQ(said(*pairs[0].counter), c.counter);
    }
}

} // namespace
