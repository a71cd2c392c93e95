// Printing the journal as it is listed: the print dialog (or the test hook),
// then the pages of ov_journalPrintLayout drawn into a PDF file of the
// journal's own making or replayed on the printer's painter, scaled from A4
// points to the device. A cancelled dialog prints nothing.
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_print_file.h"
#include "base/kel_amount.h"
#include "base/kel_err.h"
#include "base/kel_heap.h"
#include "base/kel_time.h"
#include "journal/kelq_ov_print_painter.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_ov_listview.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrinter>

void kelqOVBuchungen::drucken()
{
    QPrinter printer(QPrinter::ScreenResolution);
    if (!kelq_ovRunPrintDialog(printer, this))
        return;
    // Into a PDF file the pages go through the journal's own writer: the
    // printer's PDF writer puts every glyph's position on its own and takes
    // most of a long print's time. A font the writer cannot embed leaves it
    // to the printer.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        kel_el_estack *st = kelqApp->errorStack();
        const int mark = st->n;
        const kelqFailedWords failed = kelq_ovPrintFailedWords(printer.outputFileName());
        std::vector<QTreeWidgetItem *> printed;
        const int done = ov_journalPrintPdf(printSheet(printed), printer, st);
        if (done == 1)
            kelq_tellFailed(KEL_LOC_FN("kelqOVBuchungen::drucken"), failed);
        if (done != 2)
            return;
        kel_err_pop_to(st, mark);
    }
    kelqOVPrintFile file(printer);
    if (!file.ready())
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    printJournal(&painter, &printer);
    // A printout into a file that the painter could not end is not whole:
    // the file says so when it is to take its name.
    painter.end();
    file.commit();
}

ovJournalPrintSheet kelqOVBuchungen::printSheet(std::vector<QTreeWidgetItem *> &printed)
{
    ovJournalPrintSheet sheet;
    for (int c = 0; c < OVJ_COLUMNS; ++c) {
        sheet.widths[static_cast<size_t>(c)] = list_->columnWidth(c);
        sheet.headers[static_cast<size_t>(c)] = list_->headerItem()->text(c);
    }
    // The rows' texts are made as the layout asks for them, each once: the
    // rows make theirs from their bookings, and all of them at once would
    // hold the whole list a second time.
    printed.reserve(static_cast<size_t>(list_->topLevelItemCount()));
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *row = list_->topLevelItem(i); !isEntryRow(row))
            printed.push_back(row);
    sheet.rowCount = printed.size();
    sheet.rowsOnce = true;
    sheet.rowAt = [this, &printed](size_t i, unsigned columns) {
        // Each pass asks for the rows in their order.
        if (i + kelq_prefetchAhead < printed.size())
            kelq_prefetchRow(printed[i + kelq_prefetchAhead]);
        QTreeWidgetItem *row = printed[i];
        const kelQOVListViewItem *r = kelq_ovRow(row);
        return ovJournalPrintRow{rowTexts(row, columns), r && r->heading};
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
    return sheet;
}

void kelqOVBuchungen::printJournal(QPainter *painter, QPrinter *printer)
{
    painter->setPen(Qt::black);
    const QPointF scale = ov_journalPrintScale(printer->width(), printer->height());
    painter->scale(scale.x(), scale.y());

    std::vector<QTreeWidgetItem *> printed;
    ovJournalPrintSheet sheet = printSheet(printed);
    kelqOVPrintPainter draw(*painter);
    sheet.textWidth = [&draw](const QString &t) { return draw.textWidth(t); };
    sheet.cellWidth = [&draw](const QString &t) { return draw.cellWidth(t); };

    // Drawn page by page as the layout hands them over. The PDF writer takes
    // and frees two buffers of 10 MiB for every page it writes; held in the
    // heap they are not mapped and cleared anew each time.
    const kel_heap_hold hold;
    bool first = true;
    ov_journalPrintPages(sheet, [&](std::vector<ovJournalPrintOp> &page) {
        if (!first)
            printer->newPage();
        first = false;
        draw.drawPage(page);
    });
}
