// Printing the journal as it is listed: the print dialog (or the test hook),
// then the pages of ov_journalPrintLayout replayed on the printer's painter,
// scaled from A4 points to the device. A cancelled dialog prints nothing.
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov_firma.h"
#include "base/kel_amount.h"
#include "base/kel_time.h"
#include "journal/ov_journal_print.h"
#include "ui/kelq_ov_listview.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrinter>

namespace {

QFont printFont(ovJournalPrintOp::Font f)
{
    QFont font(QStringLiteral("helvetica"));
    font.setPointSize(f == ovJournalPrintOp::Row ? 6 : 7);
    font.setWeight(f == ovJournalPrintOp::HeaderBold ? QFont::Bold : QFont::Normal);
    return font;
}

void replay(QPainter &p, const std::vector<ovJournalPrintOp> &ops)
{
    for (const ovJournalPrintOp &op : ops) {
        switch (op.kind) {
        case ovJournalPrintOp::Text:
            p.setFont(printFont(op.font));
            p.setPen(op.colour);
            p.drawText(op.rect, op.align, op.text);
            break;
        case ovJournalPrintOp::BaselineText:
            p.setFont(printFont(op.font));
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

} // namespace

void kelqOVBuchungen::drucken()
{
    QPrinter printer(QPrinter::ScreenResolution);
    if (!kelq_ovRunPrintDialog(printer, this))
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    printJournal(&painter, &printer);
    painter.end();
}

void kelqOVBuchungen::printJournal(QPainter *painter, QPrinter *printer)
{
    painter->setPen(Qt::black);
    const double sx = kel_amount_trunc(2, printer->width() / 595.0);
    const double sy = kel_amount_trunc(2, printer->height() / 842.0);
    painter->scale(sx, sy);

    ovJournalPrintSheet sheet;
    for (int c = 0; c < OVJ_COLUMNS; ++c) {
        sheet.widths[static_cast<size_t>(c)] = list_->columnWidth(c);
        sheet.headers[static_cast<size_t>(c)] = list_->headerItem()->text(c);
    }
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        if (isEntryRow(row))
            continue;
        auto *r = dynamic_cast<kelQOVListViewItem *>(row);
        sheet.rows.push_back({rowTexts(row), r && r->heading});
    }
    // The figures whole, also where the panel shows one elided.
    for (size_t i = 0; i < totalTexts_.size(); ++i)
        sheet.totals[i] = totalTexts_[i];
    sheet.title = chooserText();
    sheet.fkn = fkn_;
    sheet.monthFrom = monthFrom_;
    sheet.monthTo = monthTo_;
    sheet.year = year_;
    sheet.today = QString::fromStdString(kel_time_now_str("%d.%m.%Y"));
    const QFont rowFont = printFont(ovJournalPrintOp::Row);
    sheet.textWidth = [painter, &rowFont](const QString &t) {
        painter->setFont(rowFont);
        return painter->boundingRect(QRectF(0, 0, 100000, 100), Qt::AlignLeft, t).width();
    };

    const std::vector<std::vector<ovJournalPrintOp>> pages = ov_journalPrintLayout(sheet);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            printer->newPage();
        replay(*painter, pages[i]);
    }
}
