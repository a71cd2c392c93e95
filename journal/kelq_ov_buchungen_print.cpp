// Printing the journal as it is listed: the print dialog (or the test hook),
// then the pages of ov_journalPrintLayout replayed on the printer's painter,
// scaled from A4 points to the device. A cancelled dialog prints nothing.
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov_firma.h"
#include "base/kel_amount.h"
#include "base/kel_time.h"
#include "journal/ov_journal_print.h"
#include "ui/kelq_ov_listview.h"

#include <QHash>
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
    // The rows' texts are made as the layout asks for them: the rows of the
    // year view make theirs from their bookings, and all of them at once
    // would hold the whole list a second time.
    std::vector<QTreeWidgetItem *> printed;
    printed.reserve(static_cast<size_t>(list_->topLevelItemCount()));
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *row = list_->topLevelItem(i); !isEntryRow(row))
            printed.push_back(row);
    sheet.rowCount = printed.size();
    sheet.rowAt = [this, &printed](size_t i) {
        QTreeWidgetItem *row = printed[i];
        auto *r = dynamic_cast<kelQOVListViewItem *>(row);
        return ovJournalPrintRow{rowTexts(row), r && r->heading};
    };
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
    // Each text measured once: dates, accounts and keys repeat in every
    // column of a long list.
    QHash<QString, qreal> measured;
    painter->setFont(rowFont);
    sheet.textWidth = [painter, &rowFont, &measured](const QString &t) {
        if (const auto at = measured.constFind(t); at != measured.cend())
            return *at;
        painter->setFont(rowFont);
        const qreal w = painter->boundingRect(QRectF(0, 0, 100000, 100), Qt::AlignLeft, t).width();
        measured.insert(t, w);
        return w;
    };

    // Drawn page by page as the layout hands them over.
    bool first = true;
    ov_journalPrintPages(sheet, [&](std::vector<ovJournalPrintOp> &page) {
        if (!first)
            printer->newPage();
        first = false;
        replay(*painter, page);
    });
}
