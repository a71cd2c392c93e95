// What the assistant shows of a booking file before and instead of an
// import: a summary whose values stand apart from their labels at every
// font size, a file refused for one of its lines said plainly and readable
// whole, and a period's own bookings imported back into it as copies that
// the DATEV export writes once each.
#include "kelq_ov_import_testutil.h"

#include "import/core/ov_datev_export.h"
#include "support/kelq_geometry_walk.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_std_dialog.h"
#include "ui/kelq_text_browser.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <map>
#include <set>

namespace {

using namespace ov_test;

const std::string kSummaryEbb = "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFCssel;Text\r\n";
const std::string kSummaryDatev = "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen;WKZ Umsatz\r\n";

// An older bookings XML file of one record with the given fields.
std::string summaryOldXml(const std::string &fields)
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<F_BUCHUNG_LIST>\n<F_BUCHUNG_LIST_EL>" +
           fields + "</F_BUCHUNG_LIST_EL>\n</F_BUCHUNG_LIST>\n</KEL_XML2_MAIN>\n";
}
std::string fakturaRecord(const char *gebucht)
{
    return summaryOldXml(std::string("<F_BUCHUNG_GEBUCHT>") + gebucht +
                         "</F_BUCHUNG_GEBUCHT><F_BUCHUNG_BETRAG>1999</F_BUCHUNG_BETRAG><F_BUCHUNG_SH>S</F_BUCHUNG_SH>"
                         "<F_BUCHUNG_KONTO>41234</F_BUCHUNG_KONTO><F_BUCHUNG_GKONTO>DIV.</F_BUCHUNG_GKONTO>");
}
std::string earlierRecord(const char *dd)
{
    return summaryOldXml(std::string("<F_BUCHUNG_KREIS>0</F_BUCHUNG_KREIS><F_BUCHUNG_GKONTO>01200</F_BUCHUNG_GKONTO>"
                                     "<F_BUCHUNG_KONTO>41234</F_BUCHUNG_KONTO><F_BUCHUNG_DD>") +
                         dd + "</F_BUCHUNG_DD><F_BUCHUNG_MM>03</F_BUCHUNG_MM><F_BUCHUNG_YY>15</F_BUCHUNG_YY>"
                              "<F_BUCHUNG_SOLL>12345</F_BUCHUNG_SOLL><F_BUCHUNG_TEXT>Miete</F_BUCHUNG_TEXT>");
}

// How far each value of the summary stands from the end of its label's
// text, in pixels, as the label lays its table out.
std::map<std::string, double> labelGaps(const QLabel &label)
{
    QTextDocument doc;
    doc.setDefaultFont(label.font());
    doc.setDocumentMargin(0);
    doc.setHtml(label.text());
    doc.setTextWidth(label.contentsRect().width());
    std::map<std::string, double> gaps;
    const QList<QTextFrame *> frames = doc.rootFrame()->childFrames();
    auto *table = frames.isEmpty() ? nullptr : qobject_cast<QTextTable *>(frames.front());
    if (!table)
        return gaps;
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    for (int r = 0; r < table->rows(); ++r) {
        const QTextBlock name = table->cellAt(r, 0).firstCursorPosition().block();
        const QTextBlock value = table->cellAt(r, 1).firstCursorPosition().block();
        // The label's text without the blanks that follow it.
        const QString text = name.text().trimmed().remove(QChar(0xA0)).trimmed();
        const double end = layout->blockBoundingRect(name).left() + name.layout()->lineAt(0).cursorToX(text.size());
        const double start = layout->blockBoundingRect(value).left() + value.layout()->lineAt(0).cursorToX(0);
        gaps[text.toStdString()] = start - end;
    }
    return gaps;
}

struct ImportSummary : ImportFixture {
    // The assistant's summary of a recognised file of the given type, each
    // of its rows' values checked to stand apart from its label by at least
    // a character's width.
    std::string summaryApart(const char *name, int type, size_t rows)
    {
        auto a = assistant();
        RecordDialogs rec;
        chooseFile(*a, files.file(name));
        EXPECT_EQ(a->fileType(), type) << shown(rec);
        a->show();
        QCoreApplication::processEvents();
        const QLabel *summary = a->findChild<QLabel *>("summary");
        if (!summary) {
            ADD_FAILURE() << "no summary";
            return std::string();
        }
        const std::string text = summary->text().toStdString();
        const std::map<std::string, double> gaps = labelGaps(*summary);
        EXPECT_EQ(gaps.size(), rows) << text;
        const int least = QFontMetrics(summary->font()).averageCharWidth();
        for (const auto &[label, gap] : gaps)
            EXPECT_GE(gap, least) << label;
        return text;
    }
};

// "Anzahl der Datensätze:" touched its value (about 2 px apart).
TEST_F(ImportSummary, ValuesStandApartFromTheirLabels)
{
    open();
    files.write("e.csv", kSummaryEbb + "07.03.2015;;1.234,56;;1200;8400;;;Ware\r\n07.03.2015;;5;;;8400;;;ohne Konto\r\n");
    for (const int points : {8, 10, 12}) {
        SCOPED_TRACE(points);
        kelq_test::FontSize size(points);
        const std::string text = summaryApart("e.csv", OV_IMPORT_EBB, 4);
        EXPECT_NE(text.find("Zeile 3"), std::string::npos) << text;
    }
}

// A file the import refuses for one of its lines or records (a day that
// does not exist, an amount that is none) is said so in a plain box, whole and
// without scrolling sideways, at the preview and at "Importieren"; nothing
// is written and nothing stays on the error stack.
TEST_F(ImportSummary, RefusedLinesArePlainlySaid)
{
    open(std::vector<TestBooking>{TestBooking{}});
    const std::string bookings = tmp.read(bookingsPath().substr(tmp.path().size() + 1));
    // A line of more fields than its type allows, and a quote the line or
    // the file ends inside.
    auto fields = [](int n) {
        std::string line = "1,00;S;;;;;1200;8400;;0703";
        for (int i = 10; i < n; ++i)
            line += ";x";
        return line + "\r\n";
    };
    const std::string bb = "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n";
    std::string block = ":86:166?00GUTSCHRIFT";
    for (int i = 0; i < 99; ++i)
        block += "?20x";
    const std::string statement = ":20:X\r\n:25:1/2\r\n:61:240115D1,00NTRF\r\n";
    std::string wide = "a";
    for (int i = 1; i < 100; ++i)
        wide += ";x";
    const struct {
        const char *name;
        std::string good, bad;
        int type;
        const char *reason;
        bool reread = true; // the import reads the file again (a table's rows are read once)
    } cases[] = {
        {"e.csv", kSummaryEbb + "07.03.2015;;5;;1200;8400;;;a\r\n", kSummaryEbb + "07.03.2015;;5;;1200;8400;;;a\r\n31.02.2024;;5;;1200;8400;;;b\r\n",
         OV_IMPORT_EBB, "Zeile 3: Ungültiges Datum '31.02.2024'"},
        {"d.csv", kSummaryDatev + "1,00;S;;;;;1200;8400;;0703\r\n", kSummaryDatev + "1,00;S;;;;;1200;8400;;3102\r\n",
         OV_IMPORT_DATEV, "Zeile 2: Ungültiges Datum '31.02.2015'"},
        {"a.csv", kSummaryDatev + "1,00;S;;;;;1200;8400;;0703\r\n",
         kSummaryDatev + "1,00;S;;;;;1200;8400;;0703\r\n99999999999999999999,99;H;;;;;1200;8400;;0703\r\n",
         OV_IMPORT_DATEV, "Zeile 3: Ungültiger Betrag '99999999999999999999,99'"},
        {"f.xml", fakturaRecord("07032015"), fakturaRecord("31022015"), OV_IMPORT_FAKTURA,
         "Datensatz 1: Ungültiges Datum '31.02.2015'"},
        {"o.xml", earlierRecord("07"), earlierRecord("32"), OV_IMPORT_OV_OLD, "Datensatz 1: Ungültiges Datum '32.03.2015'"},
        {"l.csv", kSummaryEbb + "07.03.2015;;5;;1200;8400;;;a\r\n",
         kSummaryEbb + "07.03.2015;;5;;1200;8400;;;" + std::string(70000, 'x') + "\r\n", OV_IMPORT_EBB,
         "Zeile 2: länger als 65536 Bytes"},
        {"m.csv", kSummaryDatev + "1,00;S;;;;;1200;8400;;0703\r\n",
         kSummaryDatev + "1,00;S;;;;;1200;8400;;0703;;;;" + std::string(70000, 'x') + "\r\n", OV_IMPORT_DATEV,
         "Zeile 2: länger als 65536 Bytes"},
        {"w.csv", kSummaryDatev + fields(10), kSummaryDatev + fields(10) + fields(200), OV_IMPORT_DATEV,
         "Zeile 3: mehr als 199 Felder"},
        {"q.csv", kSummaryDatev + fields(10), kSummaryDatev + fields(10) + "1,00;S;;;;;1200;8400;;0703;;;;\"Miete",
         OV_IMPORT_DATEV, "Zeile 3: Anführungszeichen nicht geschlossen"},
        {"bb.csv", bb + "1;1;5;;1200;8400;a\r\n", bb + "1;1;5;;1200;8400;a;b\r\n", OV_IMPORT_BB,
         "Zeile 2: mehr als 7 Felder"},
        {"eb.csv", kSummaryEbb + "07.03.2015;;5;;1200;8400;;;a\r\n", kSummaryEbb + "07.03.2015;;5;;1200;8400;;;a;b;c\r\n",
         OV_IMPORT_EBB, "Zeile 2: mehr als 10 Felder"},
        {"ea.csv", kSummaryEbb + "07.03.2015;;5;;1200;8400;;;a\r\n", kSummaryEbb + "07.03.2015;;5;;1200;8400;;;'a\r\n",
         OV_IMPORT_EBB, "Zeile 2: Apostroph nicht geschlossen"},
        {"t.csv", "", "x\r\nDatum;Betrag;Konto;GKonto;Text\r\n07.03.2015;1;1;2;a\r\n" + wide + "\r\n", OV_IMPORT_CSV,
         "Zeile 4: mehr als 99 Felder", false},
        {"s.sta", "", statement + block + "\r\n", OV_IMPORT_MT940, "Zeile 4: mehr als 99 Felder", false},
    };
    for (const int points : {8, 10, 12}) {
        kelq_test::FontSize size(points);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(points) + " pt");
            struct Seen {
                std::string text;
                bool failure = false;
                bool wide = false;
            };
            std::vector<Seen> seen;
            kelq_test::ModalHook hook([&](kelQDialog &d) -> std::optional<int> {
                Seen s;
                if (auto *f = qobject_cast<FailureDialog *>(&d)) {
                    s.failure = true;
                    s.text = f->text().toStdString();
                } else if (auto *b = qobject_cast<kelqStdDialog *>(&d)) {
                    s.text = b->text().toStdString();
                    d.show();
                    QCoreApplication::processEvents();
                    auto *browser = d.findChild<kelQTextBrowser *>();
                    s.wide = !browser || browser->horizontalScrollBar()->maximum() > 0 ||
                             browser->document()->idealWidth() > browser->viewport()->width();
                    d.hide();
                } else {
                    return std::nullopt;
                }
                seen.push_back(s);
                return 0;
            });
            const std::string want = std::string("Die Datei wird nicht importiert:<br>") + c.reason;
            auto expectRefused = [&](const char *when) {
                SCOPED_TRACE(when);
                ASSERT_EQ(seen.size(), 1u);
                EXPECT_FALSE(seen[0].failure) << seen[0].text;
                EXPECT_EQ(seen[0].text, want);
                EXPECT_FALSE(seen[0].wide);
                EXPECT_EQ(kelq_errPending(), 0);
                EXPECT_EQ(tmp.read(bookingsPath().substr(tmp.path().size() + 1)), bookings);
                seen.clear();
            };

            // The preview refuses the file: nothing to import.
            auto a = assistant();
            choose(*a, c.name, c.bad);
            EXPECT_EQ(a->fileType(), OV_IMPORT_NONE);
            expectRefused("preview");
            button(*a, "import")->click();
            expectRefused("Importieren after the preview");
            if (!c.reread)
                continue;

            // The file changed after its preview: the importer refuses it.
            auto b = assistant();
            choose(*b, c.name, c.good);
            ASSERT_EQ(b->fileType(), c.type);
            ASSERT_TRUE(seen.empty()) << seen[0].text;
            files.write(c.name, c.bad);
            button(*b, "import")->click();
            expectRefused("import");
            EXPECT_NE(b->result(), QDialog::Accepted);
        }
    }
}

// The earlier version's file in the assistant: the summary counts the
// records the import books from, adds their Soll and Haben as booked (a
// record with both by its Soll only) and names the records passed over
// (before: 4 records, 15.00 / 15.50, none named).
TEST_F(ImportSummary, EarlierVersionSummaryIsWhatIsBooked)
{
    open();
    auto record = [](const std::string &fields) {
        return "<F_BUCHUNG_DD>07</F_BUCHUNG_DD><F_BUCHUNG_MM>03</F_BUCHUNG_MM><F_BUCHUNG_YY>15</F_BUCHUNG_YY>"
               "<F_BUCHUNG_TEXT>Miete</F_BUCHUNG_TEXT>" +
               fields;
    };
    const std::string next = "</F_BUCHUNG_LIST_EL>\n<F_BUCHUNG_LIST_EL>";
    files.write("o.xml",
                summaryOldXml(record("<F_BUCHUNG_KREIS>0</F_BUCHUNG_KREIS><F_BUCHUNG_KONTO>01200</F_BUCHUNG_KONTO>"
                                     "<F_BUCHUNG_GKONTO>08400</F_BUCHUNG_GKONTO><F_BUCHUNG_SOLL>1000</F_BUCHUNG_SOLL>"
                                     "<F_BUCHUNG_HABEN>600</F_BUCHUNG_HABEN>") +
                              next +
                              record("<F_BUCHUNG_KONTO>01200</F_BUCHUNG_KONTO><F_BUCHUNG_GKONTO>08400</F_BUCHUNG_GKONTO>"
                                     "<F_BUCHUNG_SOLL>500</F_BUCHUNG_SOLL>") +
                              next +
                              record("<F_BUCHUNG_KREIS>4</F_BUCHUNG_KREIS><F_BUCHUNG_KONTO>01200</F_BUCHUNG_KONTO>"
                                     "<F_BUCHUNG_GKONTO>08400</F_BUCHUNG_GKONTO><F_BUCHUNG_HABEN>700</F_BUCHUNG_HABEN>") +
                              next +
                              record("<F_BUCHUNG_KREIS>1</F_BUCHUNG_KREIS><F_BUCHUNG_KONTO>41234</F_BUCHUNG_KONTO>"
                                     "<F_BUCHUNG_GKONTO>08400</F_BUCHUNG_GKONTO><F_BUCHUNG_HABEN>250</F_BUCHUNG_HABEN>")));
    auto a = assistant();
    RecordDialogs rec;
    chooseFile(*a, files.file("o.xml"));
    ASSERT_EQ(a->fileType(), OV_IMPORT_OV_OLD) << shown(rec);
    const QLabel *summary = a->findChild<QLabel *>("summary");
    ASSERT_TRUE(summary);
    const std::string text = summary->text().toStdString();
    EXPECT_NE(text.find("Datensätze:&nbsp;&nbsp;</td><td>2</td>"), std::string::npos) << text;
    EXPECT_NE(text.find("<td>10.00 / 2.50</td>"), std::string::npos) << text;
    EXPECT_NE(text.find("<td>Datensätze 2, 3</td>"), std::string::npos) << text;

    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "3 Buchungen importiert.");
    // The Soll record's booking and its counter-booking, the Haben record's
    // booking.
    std::multiset<std::string> booked;
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    for (const auto &b : doc->BUCHUNGEN_LIST)
        booked.insert(*b->SH + " " + *b->BETRAG);
    EXPECT_EQ(booked, (std::multiset<std::string>{"H 10.00", "S 10.00", "S 2.50"}));
}

// A DATEV line whose odd quotes gave it more fields than the batch's other
// lines: the summary names it as not imported and not read for sure, its
// labels stand apart from their values at every size, and the import books
// the other lines only (before: booked with its text cut at the ';' and its
// KOST1 lost).
TEST_F(ImportSummary, DatevLineWithMovedFieldsIsNamedAndNotBooked)
{
    open();
    auto line = [](const char *amount, const char *text, const char *kost) {
        std::vector<std::string> f(40);
        f[0] = amount;
        f[1] = "S";
        f[6] = "1200";
        f[7] = "8400";
        f[9] = "0703";
        f[13] = text;
        f[36] = kost;
        std::string s;
        for (const std::string &one : f)
            s += (s.empty() ? "" : ";") + one;
        return s + "\r\n";
    };
    files.write("d.csv", kSummaryDatev + line("1,00", "\"Miete\"", "K1") + line("2,00", "\"Miete; Mai", "K2") +
                             line("4,00", "\"Porto\"", "K3"));
    for (const int points : {8, 10, 12}) {
        SCOPED_TRACE(points);
        kelq_test::FontSize size(points);
        const std::string text = summaryApart("d.csv", OV_IMPORT_DATEV, 5);
        EXPECT_NE(text.find("Datensätze:&nbsp;&nbsp;</td><td>4</td>"), std::string::npos) << text;
        EXPECT_NE(text.find("<td>5.00 / 5.00</td>"), std::string::npos) << text;
        EXPECT_NE(text.find("Nicht importiert:&nbsp;&nbsp;</td><td>Zeile 3</td>"), std::string::npos) << text;
        EXPECT_NE(text.find("Davon nicht sicher lesbar:&nbsp;&nbsp;</td><td>Zeile 3</td>"), std::string::npos) << text;
    }

    auto a = assistant();
    RecordDialogs rec;
    chooseFile(*a, files.file("d.csv"));
    ASSERT_EQ(a->fileType(), OV_IMPORT_DATEV) << shown(rec);
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_NE(rec.seen[0].text.find("Buchungen importiert."), std::string::npos) << shown(rec);
    std::multiset<std::string> booked;
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    for (const auto &b : doc->BUCHUNGEN_LIST)
        if (b->BETRAG && *b->BETRAG != "0.00")
            booked.insert(*b->BETRAG + " " + b->TEXT.value_or("") + " " + b->STAT2.value_or(""));
    for (const std::string &b : booked)
        EXPECT_EQ(b.find("2.00"), std::string::npos) << b;
    EXPECT_TRUE(booked.count("1.00 Miete K1") > 0) << booked.size();
    EXPECT_TRUE(booked.count("4.00 Porto K3") > 0) << booked.size();
}

// The period's bookings, decrypted, imported back into the period: the
// copies keep their pairs among themselves, so the export writes every
// posting once (before: 4 bookings of a pair gave 3 booking lines).
TEST_F(ImportSummary, OwnBookingsBackIntoTheirPeriod)
{
    open();
    auto own = ov_xml_buchungen_new();
    const struct {
        const char *bid, *gid, *sh;
    } rows[] = {{"{p1}", "{p2}", "S"}, {"{p2}", "{p1}", "H"}, {"{s1}", nullptr, "S"}};
    int seq = 0;
    for (const auto &r : rows) {
        auto b = ov_xml_buchung_new();
        b->JID = "Umbuchungen";
        b->SEQ = kel_format("Umbuchungen/%08d", ++seq);
        b->BID = r.bid;
        if (r.gid)
            b->GID = r.gid;
        b->SH = r.sh;
        b->BETRAG = "12.00";
        b->DATUM = "07.03.2015";
        b->KONTO = "01200";
        b->GKONTO = "08400";
        own->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    Stack s;
    ASSERT_EQ(ov_xml_buchungen_write(own.get(), bookingsPath(), key.c_str(), s.st), 0) << s.text();
    ASSERT_EQ(ov_xml_buchungen_write(own.get(), files.file("own.xml"), nullptr, s.st), 0) << s.text();

    auto a = assistant();
    RecordDialogs rec;
    chooseFile(*a, files.file("own.xml"));
    ASSERT_EQ(a->fileType(), OV_IMPORT_OV2);
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "3 Buchungen importiert.");

    auto doc = readBookings();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 6u);
    const auto &list = doc->BUCHUNGEN_LIST;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(list[i]->BID, rows[i].bid);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_NE(list[i]->BID, rows[i - 3].bid);
    EXPECT_EQ(list[3]->GID, list[4]->BID);
    EXPECT_EQ(list[4]->GID, list[3]->BID);
    EXPECT_FALSE(list[5]->GID);

    int written = 0;
    ovDatevExportHead head;
    head.year = 2015;
    head.monthFrom = 1;
    head.monthTo = 3;
    ov_datev_export_text(head, list, &written);
    EXPECT_EQ(written, 4);
}

} // namespace
