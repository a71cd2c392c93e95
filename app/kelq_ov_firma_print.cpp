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
#include "ui/kelq_failure.h"
#include "ui/kelq_lined.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sys/statvfs.h>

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

namespace {

// The toolkit's PDF writer says nothing of a disk that filled up under it:
// what it left is whole only when it ends as every PDF file ends.
bool printoutWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    if (size <= 0)
        return false;
    const std::streamoff tail = std::min<std::streamoff>(size, 64);
    std::string end(static_cast<size_t>(tail), '\0');
    in.seekg(size - tail);
    in.read(end.data(), tail);
    while (!end.empty() && (end.back() == '\n' || end.back() == '\r' || end.back() == ' '))
        end.pop_back();
    return in && end.size() >= 5 && end.compare(end.size() - 5, 5, "%%EOF") == 0;
}

// The cause of a printout cut short, as far as the folder tells it: a full
// disk, else a write error.
int printoutCutCause(const std::string &path)
{
    struct statvfs sv;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::statvfs(dir.c_str(), &sv) == 0 && sv.f_bavail == 0 ? ENOSPC : EIO;
}

} // namespace

kelqFailedWords kelq_ovPrintFailedWords(const QString &name)
{
    return {"Der Ausdruck in die Datei " + name.toStdString() + " wurde nicht geschrieben",
            QFile::exists(name) ? "die vorhandene Datei ist unverändert" : "es wurde keine Datei angelegt"};
}

kelqOVPrintFile::kelqOVPrintFile(QPrinter &printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return;
    const QString name = printer.outputFileName();
    file_.emplace(QFile::encodeName(name).toStdString(), 0600);
    words_ = kelq_ovPrintFailedWords(name);
    kel_el_estack *st = kelqApp->errorStack();
    if (file_->open(st)) {
        kel_err_push(st, -1, "%s: %s; the printout cannot be written", KEL_LOC, file_->target().c_str());
        kelq_tellFailed(KEL_LOC, words_);
        file_.reset();
        ready_ = false;
    } else {
        printer.setOutputFileName(QFile::decodeName(file_->temp_path().c_str()));
    }
}

int kelqOVPrintFile::commit()
{
    if (!file_)
        return ready_ ? 0 : 1;
    kel_el_estack *st = kelqApp->errorStack();
    int rc = 0;
    if (!printoutWhole(file_->temp_path())) {
        kel_err_push(st, -1, "%s: %s; the printout is not whole; %s", KEL_LOC, file_->target().c_str(),
                     kel_win_error_text("write()", printoutCutCause(file_->temp_path())).c_str());
        file_->discard();
        rc = 1;
    } else {
        rc = file_->commit(st);
    }
    if (rc) {
        kel_err_push(st, -1, "%s: %s; the printout cannot be written", KEL_LOC, file_->target().c_str());
        kelq_tellFailed(KEL_LOC, words_);
    }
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
    // A printout into a file that the painter could not end is not whole:
    // the file says so when it is to take its name.
    painter.end();
    file.commit();
}
