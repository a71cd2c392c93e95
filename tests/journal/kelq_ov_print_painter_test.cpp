// The printout's pages put on a printer's painter: the texts laid out once
// and drawn from their layouts give the very PDF the painter's own text
// drawing gives (compared object by object with qpdf, pages counted with
// pdfinfo), and the widths the layout works with are those the painter
// measures.
#include "journal/kelq_ov_print_painter.h"

#include "support/shell.h"
#include "support/temp_dir.h"

#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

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
    s.rowAt = [](size_t i) {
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
        r.texts[11] = n == 7 ? QStringLiteral("RE-2026-0001-ABCDEFGHIJKLMNOP") : QStringLiteral("RE-%1").arg(n);
        r.texts[12] = n == 5    ? QString(200, u'W')
                      : n == 9  ? QStringLiteral("Miete\tMai, Müller & Söhne")
                      : n == 11 ? QStringLiteral("Zahlung Rechnung %1 ").arg(n).repeated(6)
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
    if (want != got) {
        // Name the first line that differs rather than print two PDFs.
        size_t at = 0;
        while (at < want.size() && at < got.size() && want[at] == got[at])
            ++at;
        const size_t from = want.rfind('\n', at) == std::string::npos ? 0 : want.rfind('\n', at) + 1;
        ADD_FAILURE() << "the PDFs differ from: " << want.substr(from, 200) << "\nlaid out: " << got.substr(from, 200);
    }
}

TEST(JournalPrintPainter, MeasuresTextsAsThePainterDoes)
{
    const struct {
        const char *text;
    } cases[] = {
        {""},
        {"Miete"},
        {"1234,50"},
        {"RE-2026-0001-ABCDEFGHIJKLMNOP"},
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
    for (int pass = 0; pass < 2; ++pass) // the second pass from what was laid out
        for (const auto &c : cases) {
            SCOPED_TRACE(c.text);
            const QString t = QString::fromUtf8(c.text);
            painter.setFont(ov_journalPrintFont(ovJournalPrintOp::Row));
            const double want = painter.boundingRect(QRectF(0, 0, 100000, 100), Qt::AlignLeft, t).width();
            EXPECT_EQ(draw.textWidth(t), want);
        }
}

} // namespace
