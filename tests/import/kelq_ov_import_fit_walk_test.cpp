// The geometry walk over the import assistant at each font size the
// settings offer, empty and with each kind of content it shows: no text
// cut, no widgets on top of each other, nothing outside its window.
#include "kelq_ov_import_testutil.h"

#include "support/kelq_geometry_walk.h"

namespace {

using namespace ov_test;

using ImportWalk = ImportFixture;

TEST_F(ImportWalk, AssistantFitsWithEveryContent)
{
    open();
    RecordDialogs boxes;
    files.write("beleg.txt", "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n1;1;1.234,56;;1200;8400;Miete\r\n");
    files.write("datev.csv", "\"EXTF\";300;21\r\nUmsatz;S/H\r\n100,00;S;;;;;1200;8400;;0703\r\n40,00;H;;;;;1200;8400;;0703\r\n");
    std::string passed = "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n1;1;1.234,56;;1200;8400;Miete\r\n";
    for (int i = 0; i < 12; ++i)
        passed += "1;1;5,00;;12345;8400;Konto zu lang\r\n";
    files.write("beleg_passed.txt", passed);
    files.write("tabelle.csv", "Datum;Betrag;GKonto;Steuer-KZ;Text\r\n07.03.2015;1.234,56;1200;9;Miete März\r\n");
    // Quotes inside a name, and a row whose stray quote marks it broken.
    files.write("quotes.csv",
                "Buchungstag;Empfaenger;Verwendungszweck;Betrag;Saldo\r\n"
                "\"01.02.2015\";\"Gaststaette \"Zur Post\" GmbH\";\"RE 4711; 250,00 EUR\";\"-50,00\";\"1.000,00\"\r\n"
                "\"02.02.2015;\"Gaststaette\";\"RE 4712; 9,00 EUR\";\"-5,00\";\"995,00\"\r\n");
    files.write("datev_quotes.csv",
                "\"EXTF\";300;21\r\nUmsatz;S/H\r\n1,00;\"S\";;;;;1200;8400;;0101;\"B4;x\";;;\"Text \"inner\" here\"\r\n"
                "2,00;H;;;;;1200;8400;;0101;;;;\"Zeile 1\r\nZeile 2\"\r\n");
    // A line whose quotes gave it more fields than the others: the summary
    // names it twice, in its last two rows.
    std::string moved = "\"EXTF\";300;21\r\nUmsatz;S/H\r\n";
    for (const char *text : {"\"Miete\"", "\"Miete; Mai", "\"Porto\""})
        moved += std::string("1,00;S;;;;;1200;8400;;0703;;;;") + text + ";;;K1\r\n";
    files.write("datev_moved.csv", moved);
    const struct {
        const char *name;
        std::string file;
    } cases[] = {
        {"import assistant", ""},
        {"import assistant, Buchungsbeleg", files.file("beleg.txt")},
        {"import assistant, Buchungsbeleg with lines passed over", files.file("beleg_passed.txt")},
        {"import assistant, DATEV", files.file("datev.csv")},
        {"import assistant, semicolon file", files.file("tabelle.csv")},
        {"import assistant, semicolon file with a broken row", files.file("quotes.csv")},
        {"import assistant, DATEV with inner quotes", files.file("datev_quotes.csv")},
        {"import assistant, DATEV with a line whose fields moved", files.file("datev_moved.csv")},
        {"import assistant, MT940", std::string(OV_TEST_SOURCE_DIR) + "/fixtures/mt940_mixed.sta"},
        // Banks' own layouts: quoted fields with separators and line breaks,
        // lines before the header in UTF-8, a statement after a SWIFT header
        // in the Windows code page.
        {"import assistant, bank export", std::string(OV_TEST_SOURCE_DIR) + "/fixtures/bank_camt.csv"},
        {"import assistant, bank export with preamble", std::string(OV_TEST_SOURCE_DIR) + "/fixtures/bank_saldo.csv"},
        {"import assistant, MT940 with header", std::string(OV_TEST_SOURCE_DIR) + "/fixtures/mt940_swiss.sta"},
        {"import assistant, MT940 in the Windows code page",
         std::string(OV_TEST_SOURCE_DIR) + "/fixtures/mt940_cp1252.sta"},
    };
    for (const auto &c : cases) {
        kelq_test::expectFitsAtEverySize(c.name, [&]() -> QWidget * {
            auto *a = new kelqOVImportAssistent(&**w);
            if (!c.file.empty())
                chooseFile(*a, c.file);
            return a;
        });
        // As a user meets it: the window shows before a file is chosen, and
        // grows to what the file shows.
        if (!c.file.empty()) {
            kelq_test::expectFitsAtEverySize(std::string(c.name) + ", chosen in the open window", [&]() -> QWidget * {
                auto *a = new kelqOVImportAssistent(&**w);
                a->show();
                QCoreApplication::processEvents();
                chooseFile(*a, c.file);
                return a;
            });
        }
    }
    // A mapped amount column adds the row that names the decimal mark; its
    // longest words, when the cells agree on none or disagree.
    files.write("zweideutig.csv",
                "Datum;Betrag;GKonto;Steuer-KZ;Text\r\n02.03.2015;1.000;1200;9;A\r\n03.03.2015;-2,500;1200;9;B\r\n");
    files.write("uneinheitlich.csv",
                "Datum;Betrag;GKonto;Steuer-KZ;Text\r\n02.03.2015;-12,50;1200;9;A\r\n03.03.2015;2500.00;1200;9;B\r\n");
    for (const char *name : {"zweideutig.csv", "uneinheitlich.csv"}) {
        kelq_test::expectFitsAtEverySize(std::string("import assistant, decimal mark of ") + name, [&]() -> QWidget * {
            auto *a = new kelqOVImportAssistent(&**w);
            chooseFile(*a, files.file(name));
            mean(*a, 1, "Datum");
            mean(*a, 2, "Betrag");
            mean(*a, 3, "GKonto");
            EXPECT_NE(a->findChild<QLabel *>("summary")->text().indexOf("Dezimalzeichen:"), -1) << name;
            return a;
        });
    }
    EXPECT_TRUE(boxes.seen.empty()) << shown(boxes);
}

} // namespace
