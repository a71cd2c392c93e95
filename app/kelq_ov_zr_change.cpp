// The period chooser of "Buchungszeitraum Wechsel".
#include "app/kelq_ov_zr_change.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_state.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "datafiles/ov_info.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_ov_listview.h"


// Reads the key by fixed positions: "20230103" gives jahr 2023, von 1, bis 3 and the label
// "01-03/2023"; "202304" gives bis 0 and "04/2023".
std::string kelq_ovZRLabel(const std::string &key)
{
    auto part = [&](size_t pos, size_t n) {
        // A part starting past the key's end reads 0, and substr clips a short part, so a short
        // key still yields a label.
        return pos < key.size() ? static_cast<int>(kel_atoll(key.substr(pos, n))) : 0;
    };
    const int jahr = part(0, 4), von = part(4, 2), bis = part(6, 2);
    if (bis != 0)
        return kel_format("%02d-%02d/%04d", von, bis, jahr);
    return kel_format("%02d/%04d", von, jahr);
}

std::string kelq_ovZRStatus(const ov_xml_info &info)
{
    if (info.IS_FINAL) {
        // A period closed without a "complete" entry shows no time.
        std::string when;
        // The loop never stops early, so the last "complete" entry wins; null entries or actions
        // are skipped, and a match without TIMESTAMP leaves the time empty.
        for (const auto &log : info.LOG_LIST)
            if (log && log->ACTION && *log->ACTION == "complete")
                when = log->TIMESTAMP ? *log->TIMESTAMP : std::string();
        return "Abgeschlossen (am: " + when + ")";
    }
    // OV_IMPORT is dereferenced only after the test shows it is present; IS_FINAL takes precedence
    // over it.
    if (info.OV_IMPORT)
        return "Importiert (Daten von k.e.l. am: " + *info.OV_IMPORT + ")";
    return "Bereit";
}

kelqOVZRChange::kelqOVZRChange(kelqOV *main, int fkn)
    : kelqOVChangeForm(main, "kelqOVZRChange", "ZR Wechsel", 390, 300, 390, 200), fkn_(fkn)
{
    list_->addColumn(QStringLiteral("Zeitraum"), 80);
    list_->addColumn(QStringLiteral("Status"), 300);
    list_->setColumnAlignment(0, Qt::AlignRight);
    list_->setAutoResizeColumn(1);
    // Unsorted: every new row goes first, so the newest period leads.
    list_->setSorting(-1);
    // The rows are not added here; fill() adds them later.
    ready();
}

bool kelqOVZRChange::fill()
{
    const std::string datHome = ov_->datHome();
    // Each period directory of the company gives one row, read from its info.xml with the current
    // data key.
    for (const std::string &key : kelq_ov_zrDirs(datHome, fkn_)) {
        const std::string path = kelq_ov_firmaDir(datHome, fkn_) + "/" + key + "/" + KEL_DD_INFO;
        std::unique_ptr<ov_xml_info> info = ov_xml_info_read(path, ov_->state().dataKey(), kelqApp->errorStack());
        if (!info) {
            // The error is reported under the name "kelqOVZRChange::init", not fill.
            kelq_failed(KEL_LOC_FN("kelqOVZRChange::init"));
            return false;
        }
        // Columns 2 to 4 keep the raw key texts, e.g. "20230103" stores "01", "03" and "2023", so
        // the caller gets the months without parsing the label.
        new kelQListViewItem(list_, QString::fromStdString(kelq_ovZRLabel(key)),
                             QString::fromStdString(kelq_ovZRStatus(*info)), QString::fromStdString(key.substr(4, 2)),
                             QString::fromStdString(key.substr(6, 2)), QString::fromStdString(key.substr(0, 4)));
    }
    return true;
}
