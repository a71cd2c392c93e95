// The company form's access-key sheet: the print dialog (replaceable in
// tests), the printout into a file of every printout, and the painting of
// the texts that kelq_ov_key_sheet lays out.
// Not the layout itself, nor when the sheet is printed (the company slots).
#include "app/kelq_ov_firma.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_key_sheet.h"
#include "app/kelq_ov_print_file.h"
#include "base/kel_err.h"
#include "datafiles/ov_keyring.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

kelqOVPrintHook &printHook()
{
    static kelqOVPrintHook hook;
    return hook;
}

} // namespace

bool kelq_ovRunPrintDialog(QPrinter &printer, QWidget *parent)
{
    if (printHook())
        return printHook()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

kelqOVPrintFile::kelqOVPrintFile(QPrinter &printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return;
    file_.emplace(QFile::encodeName(printer.outputFileName()).toStdString(), 0600);
    kel_el_estack *st = kel_err_new();
    if (file_->open(st)) {
        kel_err_push(st, -1, "%s: %s; the printout cannot be written", KEL_LOC, file_->target().c_str());
        kelqApp->showErrorStack(nullptr, st);
        file_.reset();
        ready_ = false;
    } else {
        printer.setOutputFileName(QFile::decodeName(file_->temp_path().c_str()));
    }
    kel_err_free(st);
}

int kelqOVPrintFile::commit()
{
    if (!file_)
        return ready_ ? 0 : 1;
    kel_el_estack *st = kel_err_new();
    const int rc = file_->commit(st);
    if (rc) {
        kel_err_push(st, -1, "%s: %s; the printout cannot be written", KEL_LOC, file_->target().c_str());
        kelqApp->showErrorStack(nullptr, st);
    }
    kel_err_free(st);
    file_.reset();
    return rc;
}

kelqOVPrintHook kelq_ovSetPrintHook(kelqOVPrintHook hook)
{
    kelqOVPrintHook old = std::move(printHook());
    printHook() = std::move(hook);
    return old;
}

void kelqOVFirma::print()
{
    auto text = [](const kelQLineEdit *f) { return f->fieldVal().toStdString(); };
    kelqOVKeySheetData data{text(fkn_),  text(name_), text(name2_), text(str_), text(plz_), text(ort_),
                            text(tel_),  text(fax_),  kplan_->currentText().toStdString(), text(vst_), {}};
    const ov_xml_key_firma *entry = ov_->keyEntry();
    if (entry && entry->DATA_KEY)
        data.key = *entry->DATA_KEY;

    QPrinter printer(QPrinter::ScreenResolution);
    if (!kelq_ovRunPrintDialog(printer, this))
        return;
    // The sheet holds the company key in clear: a file printed to is the
    // user's alone from its first byte, and whole or not there.
    kelqOVPrintFile file(printer);
    if (!file.ready())
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const double scale = kelq_ovKeySheetScale(printer.pageRect(QPrinter::DevicePixel).toRect().height());
    painter.setFont(QFont(QStringLiteral("times"), 10, QFont::Bold));
    // The values stand after the widest label as this font prints it.
    const QFontMetricsF fm(painter.font(), &printer);
    double widest = 0;
    for (const std::string &label : kelq_ovKeySheetLabels())
        widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(label)));
    const int labelWidth = scale > 0 ? static_cast<int>(std::ceil(widest / scale)) : 0;
    for (const kelqOVKeySheetText &t : kelq_ovKeySheetLayout(data, kelq_ovPortalUrl, labelWidth))
        painter.drawText(static_cast<int>(t.x * scale), static_cast<int>(t.y * scale), QString::fromStdString(t.text));
    if (painter.end())
        file.commit();
}
