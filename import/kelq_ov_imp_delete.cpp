// Deleting the imported bookings of the period; see kelq_ov_imp_delete.h.
#include "import/kelq_ov_imp_delete.h"

#include "app/kelq_ov.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_keyring.h"
#include "import/core/ov_import_delete.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_msg.h"

#include <QAction>
#include <QFile>

void kelq_ovImpDelete(kelqOV &ov)
{
    // Only the third button, "&Ja", goes on; any other answer leaves the file untouched.
    if (kelq_askBox(nullptr, "&Nein", "&Ja", 1, "Wollen Sie wirklich alle importierten Buchungen löschen?") !=
        KELQ_ASK_B3)
        return;
    const std::string where = KEL_LOC_FN("kelqOV::onImpDelete");
    const char *location = where.c_str();
    kel_el_estack *st = kelqApp->errorStack();
    const std::string path = QFile::encodeName(ov.zrPath()).toStdString() + "/" + KEL_DD_BUCHUNGEN;
    const ov_xml_key_firma *entry = ov.keyEntry();
    // The same key reads and writes the file, so it stays encrypted, or plain, as it was.
    const char *key = entry && entry->DATA_KEY ? entry->DATA_KEY->c_str() : nullptr;
    auto doc = ov_xml_buchungen_read(path, key, st);
    if (!doc) {
        kelq_errPush("%s: ov_xml_buchungen_read fails", location);
        kelq_failed(location);
        return;
    }
    // ov_import_without_imported builds a separate document; doc itself is not changed.
    auto kept = ov_import_without_imported(*doc);
    if (ov_xml_buchungen_write(kept.get(), path, key, st)) {
        kelq_errPush("%s: ov_xml_buchungen_write() fails", location);
        kelqApp->setWaitCursor(false);
        kelq_failed(location);
        return;
    }
    // The entry is disabled only after the write succeeded, so a failed write leaves it usable for
    // another try.
    ov.item(kelqOVItem::ImpDelete)->setEnabled(false);
}
