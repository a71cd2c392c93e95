// The import assistant as the user meets it: choosing files, what each kind
// shows, the mapping table's rules and the checks behind "Importieren".
#include "kelq_ov_import_testutil.h"
#include "support/kelq_geometry_walk.h"
#include "ui/kelq_msg.h"

#include "ui/kelq_check_box.h"
#include "ui/kelq_msg.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTest>

namespace {

using namespace ov_test;

using Assistant = ImportFixture;

const std::string bbFile = "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n1;1;1.234,56;;1200;8400;Miete\r\n";
const std::string datevFile = "\"EXTF\";300;21;\"Buchungsstapel\"\r\nUmsatz;S/H\r\n100,00;S;;;;;1200;8400;;0703\r\n40,00;H;;;;;1200;8400;;0703\r\n";
const std::string csvFile = "Datum;Betrag;Konto;GKonto;Text\r\n07.03.2015;12,50;1200;8400;Miete\r\n"
                            "08.03.2015;-3,00;1200;8400;Porto\r\n";

bool visible(kelqOVImportAssistent &a, const char *name)
{
    QWidget *w = ImportFixture::widget(a, name);
    return w && !w->isHidden();
}

TEST_F(Assistant, CancelledChooserChangesNothing)
{
    open();
    auto a = assistant();
    RecordDialogs rec;
    choose(*a, "b.csv", bbFile);
    const QString summary = a->findChild<QLabel *>("summary")->text();
    chooseFile(*a, "");
    EXPECT_EQ(a->fileType(), OV_IMPORT_BB);
    EXPECT_EQ(field(*a, "fileName")->fieldVal().toStdString(), files.file("b.csv"));
    EXPECT_EQ(a->findChild<QLabel *>("summary")->text(), summary);
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
}

TEST_F(Assistant, EachKindShowsItsBoxes)
{
    open();
    auto a = assistant();
    a->show();
    RecordDialogs rec;
    const struct {
        const char *name;
        std::string content;
        int type;
        bool content_, ggb, mapping, defaults;
    } cases[] = {
        {"bb.txt", bbFile, OV_IMPORT_BB, true, false, false, false},
        {"datev.csv", datevFile, OV_IMPORT_DATEV, true, true, false, false},
        // A table keeps the room of its summary from the start, so that the
        // window does not grow while the columns are mapped.
        {"table.csv", csvFile, OV_IMPORT_CSV, true, false, true, true},
        {"bb2.txt", bbFile, OV_IMPORT_BB, true, false, false, false}, // after a DATEV file: box hidden again
        {"auszug.sta", ":20:X\r\n:61:240115D1,00NTRF\r\n", OV_IMPORT_MT940, true, false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        choose(*a, c.name, c.content);
        EXPECT_EQ(a->fileType(), c.type);
        EXPECT_EQ(visible(*a, "contentBox"), c.content_);
        EXPECT_EQ(visible(*a, "ggb"), c.ggb);
        EXPECT_EQ(visible(*a, "mappingBox"), c.mapping);
        EXPECT_EQ(visible(*a, "defaultsBox"), c.defaults);
    }
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    EXPECT_TRUE(a->isVisible());
}

TEST_F(Assistant, DatevSummaryFollowsTheCheckBox)
{
    open();
    auto a = assistant();
    choose(*a, "datev.csv", datevFile);
    auto *label = a->findChild<QLabel *>("summary");
    auto *ggb = a->findChild<kelQCheckBox *>("ggb");
    ASSERT_TRUE(ggb->isChecked());
    EXPECT_NE(label->text().indexOf("<td>4</td>"), -1) << label->text().toStdString();
    EXPECT_NE(label->text().indexOf("140.00 / 140.00"), -1);
    ggb->setChecked(false);
    EXPECT_NE(label->text().indexOf("<td>2</td>"), -1) << label->text().toStdString();
    EXPECT_NE(label->text().indexOf("100.00 / 40.00"), -1);

    // Without a counted line the summary stays empty, ticked or not.
    choose(*a, "empty.csv", "\"EXTF\";300\r\nUmsatz;S/H\r\n");
    EXPECT_TRUE(label->text().isEmpty());
    ggb->setChecked(true);
    EXPECT_TRUE(label->text().isEmpty());
}

TEST_F(Assistant, UnknownFileClosesRejected)
{
    open();
    auto a = assistant();
    RecordDialogs rec;
    choose(*a, "x.csv", "a;b;c;d\r\n");
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].text, "Dateiformat unbekannt!");
    EXPECT_EQ(a->result(), QDialog::Rejected);
    EXPECT_EQ(a->fileType(), OV_IMPORT_NONE);
}

TEST_F(Assistant, UnopenableFileIsReported)
{
    open();
    auto a = assistant();
    RecordDialogs rec;
    chooseFile(*a, files.file("missing.csv"));
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    // A file that is not there is no fault of the program's: said in one
    // sentence with its cause.
    const ToldBox told = toldBox(rec.seen[0].text);
    EXPECT_EQ(told.sentence, "Die Datei " + files.file("missing.csv") +
                                 " wurde nicht gelesen, weil eine Datei oder ein Ordner fehlt; es wurde nichts importiert.");
    EXPECT_NE(told.details.find(files.file("missing.csv") + "; fopen() (2; "), std::string::npos) << shown(rec);
    EXPECT_EQ(a->fileType(), OV_IMPORT_NONE);
}

TEST_F(Assistant, FailedSplitLeavesNothingToImport)
{
    open({{}});
    std::string line = "a";
    for (int i = 1; i < 100; ++i)
        line += ";x";
    auto a = assistant();
    RecordDialogs rec;
    choose(*a, "wide.csv", csvFile + line + "\r\n");
    // Said plainly, with the line, as a date that is no day is.
    const std::string refusal = "Die Datei wird nicht importiert:<br>Zeile 4: mehr als 99 Felder";
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, refusal) << shown(rec);
    EXPECT_EQ(kelq_errPending(), 0);
    EXPECT_EQ(a->fileType(), OV_IMPORT_NONE);
    EXPECT_FALSE(visible(*a, "mappingBox"));
    EXPECT_FALSE(visible(*a, "defaultsBox"));
    // "Importieren" tries the file again, says again why it cannot, and
    // the assistant stays open.
    const std::string old = tmp.read(bookingsPath().substr(tmp.path().size() + 1));
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 2u) << shown(rec);
    EXPECT_EQ(rec.seen[1].text, refusal) << shown(rec);
    EXPECT_NE(a->result(), QDialog::Accepted);
    EXPECT_EQ(tmp.read(bookingsPath().substr(tmp.path().size() + 1)), old);
}

TEST_F(Assistant, MeaningsStayUniqueAndDriveTheDefaultFields)
{
    open();
    auto a = assistant();
    choose(*a, "t.csv", csvFile);
    ASSERT_EQ(meanings(*a), (std::vector<std::string>{"", "", "", "", ""}));
    kelQLineEdit *konto = field(*a, "konto");
    konto->setFieldVal("1200");
    mean(*a, 1, "Datum");
    mean(*a, 2, "Datum");
    EXPECT_EQ(meanings(*a), (std::vector<std::string>{"", "Datum", "", "", ""}));
    mean(*a, 4, "Text");
    mean(*a, 5, "Text");
    EXPECT_EQ(meanings(*a), (std::vector<std::string>{"", "Datum", "", "Text", "Text"}));
    mean(*a, 5, "");
    EXPECT_EQ(meanings(*a), (std::vector<std::string>{"", "Datum", "", "Text", ""}));
    EXPECT_TRUE(konto->isEnabled());
    EXPECT_EQ(konto->fieldVal().toStdString(), "1200");

    mean(*a, 3, "Konto");
    EXPECT_FALSE(konto->isEnabled());
    EXPECT_TRUE(konto->fieldVal().isEmpty());
    EXPECT_TRUE(field(*a, "gkonto")->isEnabled());
    mean(*a, 3, "Beleg");
    EXPECT_TRUE(konto->isEnabled());
    EXPECT_TRUE(konto->fieldVal().isEmpty());
}

TEST_F(Assistant, RowBoxesByClickAndByTheAllRowsBox)
{
    open();
    auto a = assistant();
    choose(*a, "t.csv", csvFile);
    a->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(a.get()));
    QTableWidget *t = table(*a);
    for (int r = 1; r <= 3; ++r)
        EXPECT_TRUE(ticked(*a, r));
    // The all-rows box as the user clicks it.
    const QRect all = t->visualItemRect(t->item(0, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, all.center());
    EXPECT_EQ(t->item(0, 0)->checkState(), Qt::Unchecked);
    for (int r = 1; r <= 3; ++r)
        EXPECT_FALSE(ticked(*a, r));
    // One click in column 0 turns one row over, once.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(2, 0)).center());
    EXPECT_FALSE(ticked(*a, 1));
    EXPECT_TRUE(ticked(*a, 2));
    EXPECT_FALSE(ticked(*a, 3));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(2, 0)).center());
    EXPECT_FALSE(ticked(*a, 2));
    // A click on a text cell changes no box.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(2, 1)).center());
    EXPECT_FALSE(ticked(*a, 2));
}

TEST_F(Assistant, ChecksInOrderWithTheirPlaces)
{
    open();
    auto a = assistant();
    choose(*a, "t.csv", csvFile);
    RecordDialogs rec;
    field(*a, "gkonto")->setFieldVal("0");
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].text, "Datum ist nicht definiert");

    mean(*a, 1, "Datum");
    button(*a, "import")->click();
    EXPECT_EQ(rec.seen.back().text, "Betrag ist nicht definiert");

    mean(*a, 2, "Betrag");
    button(*a, "import")->click();
    EXPECT_EQ(rec.seen.back().text, "Ungültiges Gegenkonto");

    field(*a, "gkonto")->setFieldVal("8400");
    button(*a, "import")->click();
    EXPECT_EQ(rec.seen.back().text, "Zeile 1: Ungültiges Datum"); // the header row is ticked
    EXPECT_EQ(table(*a)->currentRow(), 1);
    EXPECT_EQ(table(*a)->currentColumn(), 1);

    QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, 1), Q_ARG(int, 0));
    button(*a, "import")->click();
    EXPECT_EQ(rec.seen.back().text, "Das Feld darf nicht leer sein"); // default Konto

    EXPECT_NE(a->result(), QDialog::Accepted);
    EXPECT_EQ(rec.seen.size(), 5u) << shown(rec);
}

// Seen: "Betrag nicht eindeutig: -1.000,00 oder -1,00" named no row, and no
// "Nicht importiert:" line followed. The box names the row by its line in
// the file, and the summary names every line whose amount is not read
// exactly, ticked or not, as it names the broken ones.
TEST_F(Assistant, AnAmountNotReadExactlyIsNamedByItsLine)
{
    open();
    auto a = assistant();
    RecordDialogs rec;
    choose(*a, "t.csv",
           "Datum;Betrag;GKonto;Text;Beleg\r\n07.03.2015;500;1200;Miete;1\r\n"
           "08.03.2015;\"-1.000\";1200;\"Porto\r\nMaerz\";2\r\n09.03.2015;-1.000;1200;Porto;3\r\n");
    ASSERT_TRUE(rec.seen.empty()) << shown(rec);
    mean(*a, 1, "Datum");
    mean(*a, 2, "Betrag");
    mean(*a, 3, "GKonto");
    mean(*a, 4, "Text");
    field(*a, "konto")->setFieldVal("1800");
    QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, 1), Q_ARG(int, 0));
    const QLabel *summary = a->findChild<QLabel *>("summary");
    EXPECT_NE(summary->text().indexOf("Nicht importiert:&nbsp;&nbsp;</td><td>Zeilen 3, 5"), -1)
        << summary->text().toStdString();
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "Zeile 3: Betrag nicht eindeutig: -1.000,00 oder -1,00");
    EXPECT_EQ(table(*a)->currentRow(), 3);
    QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, 3), Q_ARG(int, 0));
    button(*a, "import")->click();
    EXPECT_EQ(rec.seen.back().text, "Zeile 5: Betrag nicht eindeutig: -1.000,00 oder -1,00");
    QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, 4), Q_ARG(int, 0));
    // Unticked by the user, still not imported: the summary keeps them.
    EXPECT_NE(summary->text().indexOf("Zeilen 3, 5"), -1) << summary->text().toStdString();
    button(*a, "import")->click();
    EXPECT_EQ(rec.seen.back().text, "2 Buchungen importiert.");
    EXPECT_EQ(a->result(), QDialog::Accepted);
}

// Seen: choosing "Betrag" for a column made the window grow under the
// pointer, so the next click landed in another cell of the table. The
// window and its table stay where they are while the user maps the
// columns and ticks the rows, at every font size, whatever the summary
// then says (the decimal mark, lines not imported, lines broken).
TEST_F(Assistant, MappingAColumnLeavesTheTableUnderThePointer)
{
    open();
    // The Seen's file, and one with a broken row and amounts that read two
    // ways in its balance column.
    files.write("t.csv", "Datum;Betrag;GKonto;Text;Saldo\r\n07.03.2015;12,50;1200;Miete;1,000\r\n"
                         "08.03.2015;-3,00;1200;Porto;2,000\r\n");
    files.write("u.csv", "Datum;Betrag;GKonto;Text;Saldo\r\n07.03.2015;12,50;1200;Miete;1,000\r\n"
                         "08.03.2015;1,000;1200;Porto;2,000\r\n09.03.2015;1;2;3\r\n");
    for (const char *file : {"t.csv", "u.csv"}) {
        for (int points : kelq_test::kFitFontSizes) {
            SCOPED_TRACE(std::string(file) + " at " + std::to_string(points) + " pt");
            kelq_test::FontSize size(points);
            auto a = assistant();
            a->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(a.get()));
            chooseFile(*a, files.file(file));
            QCoreApplication::processEvents();
            QTableWidget *t = table(*a);
            const QRect window = a->geometry();
            const QPoint cells = t->viewport()->mapToGlobal(QPoint(0, 0));
            auto stays = [&](const char *after) {
                QCoreApplication::processEvents();
                EXPECT_EQ(a->geometry(), window) << after;
                EXPECT_EQ(t->viewport()->mapToGlobal(QPoint(0, 0)), cells) << after;
            };
            mean(*a, 1, "Datum");
            stays("Datum");
            mean(*a, 2, "Betrag");
            EXPECT_NE(a->findChild<QLabel *>("summary")->text().indexOf("Dezimalzeichen:"), -1);
            stays("Betrag");
            mean(*a, 5, "Betrag");
            stays("another Betrag");
            QMetaObject::invokeMethod(a.get(), "onItemPressed", Q_ARG(int, 1), Q_ARG(int, 0));
            stays("a row unticked");
            mean(*a, 5, "");
            stays("no Betrag");
            const QRect all = t->visualItemRect(t->item(0, 0));
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, all.center());
            stays("every row unticked");
        }
    }
}

TEST_F(Assistant, EmptyFileNameIsAFieldError)
{
    open();
    auto a = assistant();
    RecordDialogs rec;
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].text, "Das Feld darf nicht leer sein");
    EXPECT_NE(a->result(), QDialog::Accepted);

}

TEST_F(Assistant, TypedPathIsRecognisedBeforeAnythingIsImported)
{
    open({{}});
    const std::string old = tmp.read(bookingsPath().substr(tmp.path().size() + 1));
    auto a = assistant();
    RecordDialogs rec;
    // A path that names no file: the user is told, nothing is accepted.
    field(*a, "fileName")->setFieldVal(files.file("fehlt.csv").c_str());
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_NE(toldBox(rec.seen[0].text).details.find(files.file("fehlt.csv") + "; fopen() (2; "), std::string::npos)
        << shown(rec);
    EXPECT_NE(a->result(), QDialog::Accepted);

    // A typed path of a file: its preview first, the import on the next
    // press.
    files.write("t.csv", csvFile);
    field(*a, "fileName")->setFieldVal(files.file("t.csv").c_str());
    button(*a, "import")->click();
    EXPECT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(a->fileType(), OV_IMPORT_CSV);
    EXPECT_TRUE(visible(*a, "mappingBox"));
    EXPECT_NE(a->result(), QDialog::Accepted);
    EXPECT_EQ(tmp.read(bookingsPath().substr(tmp.path().size() + 1)), old);

    // A path changed after a file was chosen names the file imported.
    files.write("b.txt", bbFile);
    field(*a, "fileName")->setFieldVal(files.file("b.txt").c_str());
    button(*a, "import")->click();
    EXPECT_EQ(a->fileType(), OV_IMPORT_BB);
    EXPECT_TRUE(visible(*a, "contentBox"));
    EXPECT_NE(a->result(), QDialog::Accepted);
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 2u) << shown(rec);
    EXPECT_EQ(rec.seen[1].text, "1 Buchungen importiert.");
    EXPECT_EQ(a->result(), QDialog::Accepted);

    // A typed path of a file of no known kind closes as an unknown file
    // chosen with "..." does.
    auto b = assistant();
    files.write("x.txt", "nichts");
    field(*b, "fileName")->setFieldVal(files.file("x.txt").c_str());
    button(*b, "import")->click();
    ASSERT_EQ(rec.seen.size(), 3u) << shown(rec);
    EXPECT_EQ(rec.seen[2].text, "Dateiformat unbekannt!");
    EXPECT_EQ(b->result(), QDialog::Rejected);
}

TEST_F(Assistant, Mt940TableWithItsPresetMeanings)
{
    open();
    auto a = assistant();
    ImportFixture::chooseFile(*a, std::string(OV_TEST_SOURCE_DIR) + "/fixtures/mt940_sample.sta");
    ASSERT_EQ(a->fileType(), OV_IMPORT_MT940);
    EXPECT_EQ(meanings(*a), (std::vector<std::string>{"Datum", "Betrag", "Beleg", "", ""}));
    QComboBox *box = meaningBox(*a, 1);
    EXPECT_EQ(box->findText("S/H"), -1);
    QTableWidget *t = table(*a);
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->item(1, 3)->text().toStdString(), "Max Mustermann");
    const QFontMetrics fm(field(*a, "fileName")->font());
    EXPECT_GE(t->columnWidth(4), fm.horizontalAdvance(t->item(1, 4)->text()) + 10);
    for (int c = 1; c <= 5; ++c) // every meaning fits its box
        EXPECT_GE(t->columnWidth(c), meaningBox(*a, c)->sizeHint().width()) << c;
    EXPECT_GE(t->columnWidth(0), 16);
    EXPECT_GE(t->columnWidth(0), a->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6);
}

} // namespace
