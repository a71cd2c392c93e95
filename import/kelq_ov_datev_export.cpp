// The DATEV export of the main window; see kelq_ov_datev_export.h.
#include "import/kelq_ov_datev_export.h"

#include "app/kelq_ov.h"
#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_time.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_keyring.h"
#include "import/core/ov_datev_export.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_msg.h"

#include <QFile>

namespace {

// A thin wrapper kept so that every failure below ends the same way: the error dialog for what was
// pushed under location.
void showErrors(const char *location)
{
    kelq_failed(location);
}

} // namespace

void kelq_ovExportDatev(kelqOV &ov)
{
    // The location is held in a std::string for the whole call, so the char pointer given to
    // kelq_errPush and kelq_failed stays valid up to the last return.
    const std::string where = KEL_LOC_FN("kelqOV::onExportDatev");
    const char *location = where.c_str();
    kel_el_estack *st = kelqApp->errorStack();
    const QString bookingsPath = ov.zrPath() + u'/' + QString::fromLatin1(KEL_DD_BUCHUNGEN);
    // A period without a bookings file is told in a plain box; nothing is pushed on the error
    // stack.
    if (!QFile::exists(bookingsPath)) {
        kelq_errorBox("Keine Buchungen gefunden!");
        return;
    }
    const ov_xml_key_firma *entry = ov.keyEntry();
    auto doc = ov_xml_buchungen_read(QFile::encodeName(bookingsPath).toStdString(),
                                     entry && entry->DATA_KEY ? entry->DATA_KEY->c_str() : nullptr, st);
    if (!doc) {
        // A damaged file is not an empty one.
        kelq_errPush("%s: ov_xml_buchungen_read() fails", location);
        showErrors(location);
        return;
    }

    // A single month is kept with the same month at both ends.
    const int von = ov.zrVon(), bis = ov.zrBis() == von ? 0 : ov.zrBis(), jahr = ov.zrJahr();
    const std::string proposed = ov_datev_export_name(ov.datHome(), ov.fkn(), jahr, von, bis);
    const QString chosen = kelq_getSaveFileName(&ov, QString::fromStdString(proposed), QStringLiteral("*.csv"),
                                                QStringLiteral("k.e.l. Ovanta - Dateinamen wählen"));
    if (chosen.isEmpty())
        return;
    const std::string target = QFile::encodeName(chosen).toStdString();
    // The texts are fixed before anything is written, so the second one tells whether a file stood
    // at the chosen path before this export.
    const kelqCommand command({"Der Datenexport in die Datei " + chosen.toStdString() + " wurde nicht erstellt",
                               QFile::exists(chosen) ? "die vorhandene Datei ist unverändert"
                                                     : "es wurde keine Datei angelegt"});

    ovDatevExportHead head;
    // A 14-digit local timestamp, year down to second, for the batch head.
    head.stamp = kel_strftime_local("%Y%m%d%H%M%S", kel_time());
    head.name = entry && entry->NAME ? *entry->NAME : std::string();
    const f_xml_firma *firma = ov.firma();
    head.gj = firma && firma->GJ ? *firma->GJ : std::string();
    head.year = jahr;
    head.monthFrom = von;
    head.monthTo = bis;
    int lines = 0;
    // The formatter counts the lines it wrote into lines; that count is what the info box reports.
    const std::string text = ov_datev_export_text(head, doc->BUCHUNGEN_LIST, &lines);

    // The target is replaced only by a complete file, for the owner only:
    // it holds the bookings in clear.
    kel_atomic_file out(target, 0600);
    if (out.open(st)) {
        kelq_errPush("%s: %s; %s", location, target.c_str(), kel_errno_text("fopen()").c_str());
        showErrors(location);
        return;
    }
    // A failed write and a failed commit give the same message; the target is only replaced by the
    // commit.
    if (out.write(text, st) || out.commit(st)) {
        kelq_errPush("%s: %s", location, kel_errno_text("fclose()").c_str());
        showErrors(location);
        return;
    }
    kelq_infoBox("%d Buchung(en) exportiert", lines);
}
