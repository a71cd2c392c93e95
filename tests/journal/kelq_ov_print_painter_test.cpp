// The printout's pages put on a printer's painter: the texts laid out once
// and drawn from their layouts give the very PDF the painter's own text
// drawing gives (compared object by object with qpdf, pages counted with
// pdfinfo), and the widths the layout works with are those the painter
// measures. The journal's own PDF of the same sheet shows the same pages:
// the same text read back by pdftotext, the same pictures from pdftoppm.
#include "journal/kelq_ov_print_painter.h"

#include "ui/kelq_page_pdf.h"

#include "support/shell.h"
#include "support/temp_dir.h"

#include <QImage>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>

#include <gtest/gtest.h>

#include "base/kel_atomic_file.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace {

using ov_test::shell_out;
using ov_test::shell_quote;

// A sheet of the year view's columns: dates, accounts and keys that come
// again on every page, amounts, Belege and texts of their own on each row,
// and the texts that take other ways through the drawing: a word too wide
// for the text column (drawn clipped), a Beleg cut into pieces, a text with
// a tab, headings.
ovJournalPrintSheet sheet(size_t rows)
{
    ovJournalPrintSheet s;
    const char *heads[] = {"Datum", "Skonto", "U", "Konto", "", "", "Soll", "Haben", "GKonto", "U", "", "Beleg", "Text"};
    for (int c = 0; c < OVJ_COLUMNS; ++c) {
        s.widths[static_cast<size_t>(c)] = c == 4 || c == 5 || c == 10 || c > 12 ? 0 : 30;
        if (c <= 12)
            s.headers[static_cast<size_t>(c)] = QString::fromLatin1(heads[c]);
    }
    s.rowCount = rows;
    s.rowAt = [](size_t i, unsigned) {
        ovJournalPrintRow r;
        const int n = static_cast<int>(i);
        r.texts[0] = QStringLiteral("%1.%2.2015").arg(1 + n % 28, 2, 10, QLatin1Char('0')).arg(1 + n % 12, 2, 10, QLatin1Char('0'));
        r.texts[2] = QStringLiteral("1");
        r.texts[3] = QStringLiteral("0   1200");
        r.texts[n % 2 ? 6 : 7] = QStringLiteral("%1.%2").arg(1 + (n * 37) % 4999).arg(n % 100, 2, 10, QLatin1Char('0'));
        if (n % 50 == 0)
            r.texts[1] = QStringLiteral("1.50");
        r.texts[8] = QStringLiteral("4   %1").arg(1 + n % 200, 4, 10, QLatin1Char('0'));
        r.texts[9] = QStringLiteral("1");
        r.texts[11] = n == 7       ? QStringLiteral("RE-2026-0001-ABCDEFGHIJKLMNOP")
                      : n % 3 == 1 ? QStringLiteral("ER-%1").arg(n)
                                   : QStringLiteral("RE-%1").arg(n);
        r.texts[12] = n == 5        ? QString(200, u'W')
                      : n == 9      ? QStringLiteral("Miete\tMai, Müller & Söhne")
                      : n == 11     ? QStringLiteral("Zahlung Rechnung %1 ").arg(n).repeated(6)
                      : n == 13     ? QStringLiteral("Grafik, Effizienz, Öffnung: fließt")
                      : n % 10 == 3 ? QStringLiteral("Tor 7, AV-Umlage %1 Yacht \"LT\" W.%1").arg(n)
                                    : QStringLiteral("Zahlung Rechnung %1").arg(n);
        r.heading = n % 97 == 0;
        return r;
    };
    for (size_t i = 0; i < s.totals.size(); ++i)
        s.totals[i] = QStringLiteral("%1.00").arg(123456 + static_cast<int>(i));
    s.title = QStringLiteral("Alle Buchungen (Jahr)");
    s.fkn = 123456;
    s.monthFrom = 1;
    s.monthTo = 12;
    s.year = 2015;
    s.today = QStringLiteral("14.12.2026");
    return s;
}

// The pages drawn step by step with the painter's own calls, as the
// printout was drawn before its texts were laid out once.
void drawPlain(QPainter &p, const std::vector<ovJournalPrintOp> &ops)
{
    for (const ovJournalPrintOp &op : ops) {
        switch (op.kind) {
        case ovJournalPrintOp::Text:
            p.setFont(ov_journalPrintFont(op.font));
            p.setPen(op.colour);
            p.drawText(op.rect, op.align, op.text);
            break;
        case ovJournalPrintOp::BaselineText:
            p.setFont(ov_journalPrintFont(op.font));
            p.setPen(op.colour);
            p.drawText(op.rect.topLeft(), op.text);
            break;
        case ovJournalPrintOp::Fill:
            p.fillRect(op.rect, op.colour);
            break;
        case ovJournalPrintOp::Frame:
            p.setPen(op.colour);
            p.setBrush(Qt::NoBrush);
            p.drawRect(op.rect);
            break;
        case ovJournalPrintOp::Line:
            p.setPen(op.colour);
            p.drawLine(op.line);
            break;
        case ovJournalPrintOp::RowLines:
            p.setPen(op.colour);
            for (int x : *op.xs)
                p.drawLine(QLineF(x, op.rect.top(), x, op.rect.bottom()));
            break;
        }
    }
}

// Prints s into a PDF file at path the way the journal does (scaled from
// A4 points to the printer), measured and drawn by the painter's own calls
// or by kelqOVPrintPainter.
void print(ovJournalPrintSheet s, const std::string &path, bool plain)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    QPainter painter(&printer);
    painter.scale(static_cast<int>(printer.width() / 595.0 * 100) / 100.0,
                  static_cast<int>(printer.height() / 842.0 * 100) / 100.0);
    kelqOVPrintPainter draw(painter);
    const QFont rowFont = ov_journalPrintFont(ovJournalPrintOp::Row);
    if (plain)
        s.textWidth = [&painter, &rowFont](const QString &t) {
            painter.setFont(rowFont);
            return painter.boundingRect(QRectF(0, 0, 100000, 100), Qt::AlignLeft, t).width();
        };
    else
        s.textWidth = [&draw](const QString &t) { return draw.textWidth(t); };
    bool first = true;
    ov_journalPrintPages(s, [&](std::vector<ovJournalPrintOp> &page) {
        if (!first)
            printer.newPage();
        first = false;
        if (plain)
            drawPlain(painter, page);
        else
            draw.drawPage(page);
    });
}

// Prints s into the journal's own PDF at path, as a print to a file does.
::testing::AssertionResult printOwn(const ovJournalPrintSheet &s, const std::string &path)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    kel_el_estack *st = kel_err_new();
    const int rc = ov_journalPrintPdf(s, printer, st);
    const std::string why = kel_err_format(st, "\n").value_or("");
    kel_err_free(st);
    if (rc == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ov_journalPrintPdf() gives " << rc << ": " << why;
}

// The PDF's objects as qpdf writes them out uncompressed, without the time
// of its making and the identifier made from it.
std::string objects(const std::string &pdf)
{
    int status = -1;
    const std::string qdf = shell_out("qpdf --qdf --object-streams=disable --deterministic-id " + shell_quote(pdf) + " -", &status);
    EXPECT_EQ(status, 0) << pdf;
    std::istringstream in(qdf);
    std::string out, line;
    while (std::getline(in, line))
        if (line.find("/CreationDate") == std::string::npos && line.find("/ID [") == std::string::npos)
            out += line + '\n';
    return out;
}

// Two PDFs' objects the same; else the first line that differs is named
// rather than two PDFs printed.
void expectSamePdf(const std::string &want, const std::string &got, const char *what)
{
    if (want == got)
        return;
    size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at])
        ++at;
    const size_t from = want.rfind('\n', at) == std::string::npos ? 0 : want.rfind('\n', at) + 1;
    ADD_FAILURE() << "the PDFs differ from: " << want.substr(from, 200) << "\n" << what << ": " << got.substr(from, 200);
}

TEST(JournalPrintPainter, LaidOutTextsGiveTheVeryPdfOfThePaintersOwnDrawing)
{
    ov_test::TempDir tmp;
    // More texts of their own than the painter keeps laid out, so texts are
    // let go and laid out again.
    const ovJournalPrintSheet s = sheet(700);
    const std::string plain = tmp.path() + "/plain.pdf", laid = tmp.path() + "/laid.pdf";
    print(s, plain, true);
    print(s, laid, false);

    int status = -1;
    const std::string info = shell_out("pdfinfo " + shell_quote(laid), &status);
    ASSERT_EQ(status, 0) << info;
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info, pages, std::regex("Pages:\\s+([0-9]+)"))) << info;
    EXPECT_GE(std::stoi(pages[1]), 10) << info;
    const std::string text = shell_out("pdftotext -layout " + shell_quote(laid) + " -");
    for (const char *t : {"Alle Buchungen (Jahr)", "RE-699", "Zahlung Rechnung 698", "Müller & Söhne", "123465,00"})
        EXPECT_NE(text.find(t), std::string::npos) << t;

    const std::string want = objects(plain), got = objects(laid);
    ASSERT_FALSE(want.empty());
    expectSamePdf(want, got, "laid out");
}

TEST(JournalPrintPainter, MeasuresTextsAsThePainterDoes)
{
    const struct {
        const char *text;
    } cases[] = {
        {""},
        {"Miete"},
        {"1234,50"},
        {"-4711,00"},
        {"0   1200"},
        {" 12.05.2015  "},
        {"Grafik, Effizienz, Öffnung"},
        {"RE-2026-0001-ABCDEFGHIJKLMNOP"},
        {"ER-4711"},
        {"Tor 7, AV-Umlage 12 Yacht \"LT\" W.7"},
        {"Büromaterial für Müller & Söhne"},
        {"  leading spaces"},
        {"trailing spaces  "},
        {"a\ttab"},
        {"two\nlines, the second longer"},
        {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
    };
    ov_test::TempDir tmp;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(tmp.path() + "/w.pdf"));
    QPainter painter(&printer);
    kelqOVPrintPainter draw(painter);
    // The journal's own PDF measures for the same printer, with no painter.
    QPrinter other(QPrinter::ScreenResolution);
    kelqPagePdf pdf(tmp.path() + "/own.pdf", QSize(595, 842), QPointF(), 0.75);
    kelqOVPrintPainter own(pdf, other);
    // The measuring of the pages that are drawn on another thread.
    kelqOVPrintPainter measuring(other);
    for (int pass = 0; pass < 2; ++pass) // the second pass from what was laid out
        for (const auto &c : cases) {
            SCOPED_TRACE(c.text);
            const QString t = QString::fromUtf8(c.text);
            painter.setFont(ov_journalPrintFont(ovJournalPrintOp::Row));
            const double want = painter.boundingRect(QRectF(0, 0, 100000, 100), Qt::AlignLeft, t).width();
            EXPECT_EQ(draw.textWidth(t), want);
            EXPECT_EQ(own.textWidth(t), want);
            EXPECT_EQ(draw.cellWidth(t), want);
            EXPECT_EQ(own.cellWidth(t), want);
            EXPECT_EQ(measuring.textWidth(t), want);
            EXPECT_EQ(measuring.cellWidth(t), want);
        }
}

// Page n of a PDF as a grey picture at 100 dots per inch, made beside
// prefix.
QImage rendered(const std::string &pdf, int n, const std::string &prefix)
{
    const std::string out = prefix + "-page" + std::to_string(n);
    int status = -1;
    shell_out("pdftoppm -r 100 -gray -singlefile -f " + std::to_string(n) + " -l " + std::to_string(n) + " " +
                  shell_quote(pdf) + " " + shell_quote(out),
              &status);
    EXPECT_EQ(status, 0) << pdf;
    return QImage(QString::fromStdString(out + ".pgm")).convertToFormat(QImage::Format_Grayscale8);
}

TEST(JournalPrintPainter, TheJournalsOwnPdfShowsThePagesThePrinterDraws)
{
    ov_test::TempDir tmp;
    const ovJournalPrintSheet s = sheet(300);
    const std::string printed = tmp.path() + "/printer.pdf", own = tmp.path() + "/own.pdf";
    print(s, printed, false);
    ASSERT_TRUE(printOwn(s, own));

    int status = -1;
    const std::string check = shell_out("qpdf --check " + shell_quote(own) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    auto facts = [](const std::string &pdf) {
        const std::string info = shell_out("pdfinfo " + shell_quote(pdf));
        std::smatch pages, size;
        EXPECT_TRUE(std::regex_search(info, pages, std::regex("Pages:\\s+([0-9]+)"))) << info;
        EXPECT_TRUE(std::regex_search(info, size, std::regex("Page size:[^\n]*"))) << info;
        return std::make_pair(std::stoi(pages[1]), size.str());
    };
    const auto want = facts(printed), got = facts(own);
    EXPECT_EQ(got, want);
    // Every font embedded, as a subset, with its characters.
    const std::string fonts = shell_out("pdffonts " + shell_quote(own));
    EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;
    // The same text in the same order. The printer's PDF gives the
    // ligatures of row 13 back as the ligature characters, the own one as
    // the letters they stand for.
    const std::string text = shell_out("pdftotext -raw " + shell_quote(own) + " -");
    std::string expected = shell_out("pdftotext -raw " + shell_quote(printed) + " -");
    for (const auto &[ligature, letters] : {std::pair{"\uFB00", "ff"}, {"\uFB01", "fi"}, {"\uFB02", "fl"}, {"\uFB03", "ffi"}})
        for (size_t at; (at = expected.find(ligature)) != std::string::npos;)
            expected.replace(at, std::strlen(ligature), letters);
    if (text != expected) {
        size_t at = 0;
        while (at < text.size() && at < expected.size() && text[at] == expected[at])
            ++at;
        ADD_FAILURE() << "the texts differ from: " << expected.substr(at > 40 ? at - 40 : 0, 120)
                      << "\nown: " << text.substr(at > 40 ? at - 40 : 0, 120);
    }
    EXPECT_NE(text.find("Grafik, Effizienz, Öffnung: fließt"), std::string::npos);

    // The same pictures: the first page (headers, a heading row, the clipped
    // word, the tab), one from the middle and the last (the totals). Glyphs
    // placed by their widths instead of one by one may fall a fraction of a
    // pixel apart, which shades the edge of a stroke differently.
    for (int n : {1, want.first / 2, want.first}) {
        SCOPED_TRACE(n);
        const QImage a = rendered(printed, n, tmp.path() + "/a"), b = rendered(own, n, tmp.path() + "/b");
        ASSERT_FALSE(a.isNull());
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        long apart = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const int d = std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
                worst = std::max(worst, d);
                apart += d > 32;
            }
        EXPECT_LE(worst, 128);
        EXPECT_LT(apart, a.width() * a.height() / 200);
    }
}

TEST(JournalPrintPainter, TextsPutTogetherFromTheirRunsGiveThePdfOfTextsLaidOutWhole)
{
    // Belege whose letters are kerned against their figures ("ER-"), texts
    // with kerned pairs between words and figures, ligatures, umlauts.
    ov_test::TempDir tmp;
    const ovJournalPrintSheet s = sheet(300);
    std::string pdfs[2];
    for (bool whole : {false, true}) {
        ov_journalPrintSetWhole(whole);
        const std::string path = tmp.path() + (whole ? "/whole.pdf" : "/runs.pdf");
        EXPECT_TRUE(printOwn(s, path));
        pdfs[whole] = objects(path);
    }
    ov_journalPrintSetWhole(false);
    ASSERT_FALSE(pdfs[1].empty());
    expectSamePdf(pdfs[1], pdfs[0], "put together");
}

TEST(JournalPrintPainter, ALongListMeasuredAndMadeOnOtherThreadsGivesTheSamePdf)
{
    // Rows made one at a time are measured and made on threads beside the
    // layout from 2,000 rows on; the same rows held in the sheet are all
    // measured and laid out on one.
    ov_test::TempDir tmp;
    const ovJournalPrintSheet lazy = sheet(2100);
    ovJournalPrintSheet held = lazy;
    for (size_t i = 0; i < lazy.rowCount; ++i)
        held.rows.push_back(lazy.rowAt(i, ~0u));
    held.rowAt = nullptr;
    held.rowCount = 0;
    ASSERT_TRUE(printOwn(lazy, tmp.path() + "/lazy.pdf"));
    ASSERT_TRUE(printOwn(held, tmp.path() + "/held.pdf"));
    expectSamePdf(objects(tmp.path() + "/held.pdf"), objects(tmp.path() + "/lazy.pdf"), "on other threads");
}

TEST(JournalPrintPainter, AnOwnPdfThatCannotBeWrittenLeavesTheOldFile)
{
    ov_test::TempDir tmp;
    const std::string path = tmp.path() + "/journal.pdf";
    {
        std::ofstream(path) << "old";
    }
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    struct Case {
        const char *what;
        std::string file;
        kel_io_fault_fn fault;
    } cases[] = {
        {"a folder that is not there", tmp.path() + "/missing/journal.pdf", nullptr},
        {"the rename fails", path, [](const char *step) { return std::strcmp(step, "rename") == 0 ? 1 : 0; }},
        {"a write fails", path, [](const char *step) { return std::strcmp(step, "write") == 0 ? 1 : 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        printer.setOutputFileName(QString::fromStdString(c.file));
        kel_el_estack *st = kel_err_new();
        kel_io_set_fault_hook(c.fault);
        EXPECT_EQ(ov_journalPrintPdf(sheet(100), printer, st), 1);
        kel_io_set_fault_hook(nullptr);
        EXPECT_GT(st->n, 0);
        kel_err_free(st);
        EXPECT_EQ(ov_test::shell_out("cat " + shell_quote(path)), "old");
        // Nothing beside it: no temporary left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
    }
}

} // namespace
