// Bank statements through the assistant as a bookkeeper imports them: the
// same payments as a bank's semicolon file and as an MT940 statement book
// alike, money in lands under "Eingang" of the bank's journal, a file cut
// in its last line books nothing of that line, and what was imported
// leaves for a DATEV batch with no byte the batch's letter table does not
// know.
#include "kelq_ov_import_testutil.h"

#include "import/core/ov_datev_export.h"
#include "import/core/ov_import_split.h"
#include "journal/ov_journal_rows.h"

#include <QTreeWidget>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace {

using namespace ov_test;

const std::string kFixtures = std::string(OV_TEST_SOURCE_DIR) + "/fixtures/";

struct ImportStatement : ImportFixture {
    // The bank 1200 as "Konto", the counter account 1360 as "Gegenkonto".
    void defaults(kelqOVImportAssistent &a)
    {
        field(a, "gkonto")->setFieldVal("1360");
        field(a, "konto")->setFieldVal("1200");
    }

    // The savings bank's export: Valutadatum, Betrag, the payee as Beleg,
    // the purpose as Text, the header unticked.
    void mapCamt(kelqOVImportAssistent &a)
    {
        mean(a, 3, "Datum");
        mean(a, 15, "Betrag");
        mean(a, 12, "Beleg");
        mean(a, 5, "Text");
        QMetaObject::invokeMethod(&a, "onItemPressed", Q_ARG(int, 1), Q_ARG(int, 0));
        defaults(a);
    }

    // Imports a file as mapped; the boxes the import showed.
    std::vector<std::string> import(const std::string &file, const std::function<void(kelqOVImportAssistent &)> &map)
    {
        auto a = assistant();
        RecordDialogs rec;
        chooseFile(*a, file);
        map(*a);
        button(*a, "import")->click();
        std::vector<std::string> boxes;
        for (const auto &s : rec.seen)
            boxes.push_back(s.text);
        return boxes;
    }
};

std::string posting(const ov_xml_buchung &b)
{
    auto v = [](const kel_xml2_str &s) { return s.value_or("<absent>"); };
    return v(b.JID) + "|" + v(b.DATUM) + "|" + v(b.GKONTO) + "|" + v(b.KONTO) + "|" + v(b.SH) + "|" + v(b.BETRAG) +
           "|" + v(b.BELEG) + "|" + v(b.TEXT) + "|" + v(b.STKZ2) + "|" + v(b.STAT2) + "|" + v(b.IMP) + v(b.PRF);
}

TEST_F(ImportStatement, TheSamePaymentsAsSemicolonFileAndStatementBookAlike)
{
    open(std::nullopt, 2024);
    EXPECT_EQ(import(kFixtures + "bank_camt.csv", [&](kelqOVImportAssistent &a) { mapCamt(a); }),
              (std::vector<std::string>{"8 Buchungen importiert."}));
    EXPECT_EQ(import(kFixtures + "mt940_payments.sta",
                     [&](kelqOVImportAssistent &a) {
                         ASSERT_EQ(a.fileType(), OV_IMPORT_MT940);
                         mean(a, 5, "Text");
                         defaults(a);
                     }),
              (std::vector<std::string>{"8 Buchungen importiert."}));
    auto doc = readBookings();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 16u);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(posting(*doc->BUCHUNGEN_LIST[8 + i]), posting(*doc->BUCHUNGEN_LIST[i]));
    }
    // The bank's own bookings: money in on the bank's Soll, shown under
    // "Eingang"; money out under "Ausgang".
    const struct {
        const char *datum, *sh, *betrag, *text;
    } bank[] = {
        {"02.01.2024", "H", "50990.05", "Rechnung 2023-117 "},
        {"03.01.2024", "S", "233.15", "Abschlag Januar Kd-Nr. 4711 "},
        {"04.01.2024", "S", "1143.41", "Miete Januar; Nebenkosten "},
        {"05.01.2024", "H", "12.50", "Erstattung Porto "},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[2 * i];
        EXPECT_EQ(posting(b), std::string("01200|") + bank[i].datum + "|01200|01360|" + bank[i].sh + "|" +
                                  bank[i].betrag + "|" + *b.BELEG + "|" + bank[i].text + "|<absent>|<absent>|11");
    }
    JournalOnPeriod j(**w);
    ASSERT_TRUE(j.journal);
    ASSERT_TRUE(j.choose("01200/Bank"));
    std::map<std::string, std::pair<std::string, std::string>> sides; // text and SEQ -> (Eingang, Ausgang)
    for (int i = 0; i < j.journal->list()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = j.journal->list()->topLevelItem(i);
        if (const ov_xml_buchung *b = kelqOVBuchungen::rowRecord(item))
            sides[*b->TEXT + *b->SEQ] = {item->text(OVJ_COL_SOLL).toStdString(), item->text(OVJ_COL_HABEN).toStdString()};
    }
    ASSERT_EQ(sides.size(), 8u);
    for (const auto &[key, cols] : sides) {
        SCOPED_TRACE(key);
        const bool moneyIn = key.starts_with("Rechnung") || key.starts_with("Erstattung");
        EXPECT_EQ(cols.first.empty(), !moneyIn) << cols.first << " / " << cols.second;
        EXPECT_EQ(cols.second.empty(), moneyIn) << cols.first << " / " << cols.second;
    }
}

TEST_F(ImportStatement, FilesCutInTheirLastLineBookNothingOfIt)
{
    open({{}}, 2024);
    // The savings bank's file cut inside the quoted amount "-1143,41", and
    // a statement cut after the value date of its last ":61:".
    std::ifstream in(kFixtures + "bank_camt.csv", std::ios::binary);
    const std::string camt((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    files.write("cut.csv", camt.substr(0, camt.find("\"-11") + 4));
    const struct {
        std::string file;
        std::function<void(kelqOVImportAssistent &)> map;
        int row, col;
        const char *why;  // what the check names the cut row for
        const char *rest; // what unticking the cut row leaves to import
    } cases[] = {
        // The row is named for its quote at its first checked cell, the date.
        // The box names the row's line in the file: a statement's row by its
        // transaction's.
        {files.file("cut.csv"), [&](kelqOVImportAssistent &a) { mapCamt(a); }, 4, 3,
         "Zeile 4: Anführungszeichen nicht geschlossen", "4 Buchungen importiert."},
        {kFixtures + "mt940_cut.sta", [&](kelqOVImportAssistent &a) { defaults(a); }, 2, 2,
         "Zeile 7: Ungültiger Betrag", "2 Buchungen importiert."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string before = tmp.read(bookingsPath().substr(tmp.path().size() + 1));
        auto a = assistant();
        RecordDialogs rec;
        chooseFile(*a, c.file);
        c.map(*a);
        button(*a, "import")->click();
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        EXPECT_EQ(rec.seen[0].text, c.why);
        EXPECT_EQ(table(*a)->currentRow(), c.row);
        EXPECT_EQ(table(*a)->currentColumn(), c.col);
        EXPECT_NE(a->result(), QDialog::Accepted);
        EXPECT_EQ(tmp.read(bookingsPath().substr(tmp.path().size() + 1)), before);
        // Unticked, the cut row stays out and the rest is booked.
        QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, c.row), Q_ARG(int, 0));
        button(*a, "import")->click();
        ASSERT_EQ(rec.seen.size(), 2u) << shown(rec);
        EXPECT_EQ(rec.seen[1].text, c.rest);
    }
}

TEST_F(ImportStatement, ImportedTextsLeaveForDatevInItsLettersOnly)
{
    open(std::nullopt, 2024);
    // A UTF-8 file with euro sign and dash, and a statement in the Windows
    // code page with typographic quotes, umlauts and euro sign.
    EXPECT_EQ(import(kFixtures + "bank_saldo.csv",
                     [&](kelqOVImportAssistent &a) {
                         mean(a, 1, "Datum");
                         mean(a, 8, "Betrag");
                         mean(a, 4, "Text");
                         mean(a, 5, "Text");
                         // The header, after three lines before it that are not ticked.
                         QMetaObject::invokeMethod(&a, "onItemPressed", Q_ARG(int, 4), Q_ARG(int, 0));
                         defaults(a);
                     }),
              (std::vector<std::string>{"8 Buchungen importiert."}));
    EXPECT_EQ(import(kFixtures + "mt940_cp1252.sta",
                     [&](kelqOVImportAssistent &a) {
                         mean(a, 5, "Text");
                         defaults(a);
                     }),
              (std::vector<std::string>{"4 Buchungen importiert."}));
    auto doc = readBookings();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 12u);
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[4]->TEXT, "Versicherung \"Sicher\" AG Police 1; Police 2; Police 3 ");
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[4]->BETRAG, "150.00");
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[6]->TEXT, "Ute Weber Erstattung Porto - 12,50 EUR ");
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[8]->TEXT, "Erstattung \"Büromöbel\" - 250 EURGrüße ");
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[8]->BELEG, "Jürgen Müßig");

    ovDatevExportHead h;
    h.stamp = "20240401102030";
    h.gj = "01-12";
    h.year = 2024;
    h.monthFrom = 1;
    h.monthTo = 3;
    int n = 0;
    const std::string batch = ov_datev_export_text(h, doc->BUCHUNGEN_LIST, &n);
    EXPECT_EQ(n, 6);
    static const std::string letters = "\x81\xE1\x84\x80\x8E\x9A\x99";
    size_t at = batch.find("\r\n", batch.find("\r\n") + 2) + 2;
    for (int line = 0; line < n; ++line) {
        const size_t end = batch.find("\r\n", at);
        std::vector<std::string> f;
        ASSERT_EQ(ov_import_datev_split(batch.substr(at, end - at), f, 199, nullptr), 94);
        for (unsigned char c : f[13])
            EXPECT_TRUE((c >= 0x20 && c < 0x7F) || letters.find(static_cast<char>(c)) != std::string::npos)
                << std::hex << int(c) << " in " << f[13];
        at = end + 2;
    }
}

} // namespace
