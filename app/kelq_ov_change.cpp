// The main window's company and period change: the two choosers and the
// switch of the working state, which falls back to the previous company when
// a load fails. Not the creation of companies or periods.

#include "app/kelq_ov.h"

#include "app/kelq_ov_firma_change.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr_change.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_msg.h"

#include <QTreeWidgetItem>

#include <functional>
#include <string>

namespace {

void showErrors(const std::string &location)
{
    kelq_failed(location.c_str());
}

int keyPart(const std::string &key, size_t pos, size_t n)
{
    return pos < key.size() ? static_cast<int>(kel_atoll(key.substr(pos, n))) : 0;
}

// Makes the period zr ("%04d%02d%02d") of the company current. The numbers
// change together with the records: loadFirma sets them only once the
// company has loaded and otherwise leaves the previous company whole
// (numbers, record, key and accounts), so the window never shows one
// company's numbers over another's record. False after a pushed message.
bool switchTo(kelqOV &ov, int fkn, int von, int bis, int jahr, const std::string &zr, const std::string &location)
{
    const std::string fknText = kel_format("%06d", fkn);
    const std::string file = kel_dd_path(ov.datHome(), KEL_DD_SPOOL, fknText + "/" + zr + "/" + KEL_DD_FIRMA);
    if (ov.loadFirma(file.c_str(), fknText.c_str(), zr.c_str())) {
        kelq_errPush("%s: loadFirma() fails", location.c_str());
        return false;
    }
    ov.setZR(fkn, von, bis, jahr);
    ov.loadInfo(); // a failure is pushed and shown with the others at the end
    // A company whose folders cannot be written is said once here, under
    // its caption.
    if (!ov.state().readOnly())
        ov.refuseReadOnlyCompany();
    return true;
}

// Runs a chooser for its slot: a form that failed to build is reported;
// otherwise an accepted choice with a current row goes to change. Then,
// whatever happened: menus, the errors collected, the form closed and
// deleted.
void runChooser(kelqOV &ov, kelqOVChangeForm *form, const char *formClass, const std::string &location,
                const std::function<void(const QTreeWidgetItem &row)> &change)
{
    if (!form->isOk()) {
        kelq_errPush("%s: new %s() fails", location.c_str(), formClass);
        showErrors(location);
        delete form;
        return;
    }
    if (form->exec() == QDialog::Accepted)
        if (const QTreeWidgetItem *row = form->currentRow())
            change(*row);
    ov.updateMenus();
    if (kelq_errPending())
        showErrors(location);
    form->close();
    delete form;
}

} // namespace

void kelqOV::onFirmaChange()
{
    const std::string loc = KEL_LOC_FN("kelqOV::onFirmaChange");
    runChooser(*this, new kelqOVFirmaChange(this), "kelqOVFirmaChange", loc, [&](const QTreeWidgetItem &row) {
        const std::string fknText = row.text(0).toStdString();
        const std::string zr = row.text(2).toStdString();
        if (zr.empty()) {
            // Without a period there is nothing to load: loadFirma shows
            // "Es ist kein Zeitraum für die Firma angelegt" and the current
            // company stays.
            loadFirma(nullptr, fknText.c_str(), nullptr);
            return;
        }
        if (!switchTo(*this, static_cast<int>(kel_atoll(fknText)), keyPart(zr, 4, 2), keyPart(zr, 6, 2),
                      keyPart(zr, 0, 4), kel_format("%08lld", kel_atoll(zr)), loc))
            return;
        if (loadStdText()) {
            // Shown at once; the menus and the form are still seen to.
            kelq_errPush("%s: loadStdText() fails", loc.c_str());
            showErrors(loc);
            return;
        }
        mergeStdTextUsage(true);
    });
}

void kelqOV::onZRChange()
{
    const std::string loc = KEL_LOC_FN("kelqOV::onZRChange");
    runChooser(*this, new kelqOVZRChange(this, fkn()), "kelqOVZRChange", loc, [&](const QTreeWidgetItem &row) {
        const int von = static_cast<int>(kel_atoll(row.text(2).toStdString()));
        const int bis = static_cast<int>(kel_atoll(row.text(3).toStdString()));
        const int jahr = static_cast<int>(kel_atoll(row.text(4).toStdString()));
        switchTo(*this, fkn(), von, bis, jahr, kel_format("%04d%02d%02d", jahr, von, bis == von ? 0 : bis), loc);
    });
}
