// The master-data lists' shared rules and building blocks.
#include "masterdata/kelq_ov_masterdata_list.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_form_util.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_keyring.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"

#include <QHBoxLayout>

bool kelq_ovPeriodFinal(const ov_xml_info *info)
{
    // IS_FINAL is optional: a missing value, or any text other than exactly "1" (such as "0"),
    // counts as not final.
    return info && info->IS_FINAL && *info->IS_FINAL == "1";
}

bool kelq_ovMasterdataLocked(const ov_xml_info *info, const ov_xml_config *config, int modul, int fkn)
{
    // Short-circuiting means ov_config_modul_enabled is reached only with non-null settings and
    // only when the period is not final.
    return kelq_ovPeriodFinal(info) || !config || !ov_config_modul_enabled(config, modul, fkn);
}

void kelq_ovLockList(kelQOVListView *list, std::initializer_list<QWidget *> buttons)
{
    // Only the view's signals are blocked, not the view, so its rows can still be scrolled and
    // read. Nothing here unblocks them, so a locked list stays locked.
    list->blockSignals(true);
    for (QWidget *b : buttons)
        b->setEnabled(false);
}

std::string kelq_ovDataKey(const kelqOV &ov)
{
    const ov_xml_key_firma *entry = ov.keyEntry();
    // The entry and its optional DATA_KEY must both exist; if either is missing, the key is empty.
    return entry && entry->DATA_KEY ? *entry->DATA_KEY : std::string();
}

void kelq_ovReportFailure(const char *location, const char *what)
{
    // The reason is pushed first, so it is on the stack when kelq_failed tells the failure.
    kelq_errPush("%s: %s", location, what);
    kelq_failed(location);
}

kelqFailedWords kelq_ovListFailedWords(const char *what, const char *stored, bool closeSaves)
{
    // Example: with stored "die gespeicherten Standard-Texte" and closeSaves true, the text reads
    // "die gespeicherten Standard-Texte sind unverändert; Ihre Änderung steht weiter in der Liste
    // und wird beim Beenden noch einmal gespeichert".
    return {what, std::string(stored) + " sind unverändert; Ihre Änderung steht weiter in der Liste und wird " +
                      (closeSaves ? "beim Beenden noch einmal gespeichert"
                                  : "mit der nächsten Änderung gespeichert, die gelingt")};
}

kelqFailedWords kelq_ovListCloseFailedWords(const char *what, const char *stored, bool staysOpen)
{
    return {what, std::string(stored) + " sind unverändert; " +
                      (staysOpen ? "die Liste bleibt mit Ihren Änderungen offen"
                                 : "Ihre Änderungen seit dem letzten Speichern sind verworfen")};
}

QHBoxLayout *kelq_ovLabelledRow(QWidget *form, const char *label, QWidget *field)
{
    // The label is fixed at 150 × 20 so the fields of every row in a form line up.
    QHBoxLayout *row = kelq_ovRow({kelq_ovFixedLabel(label, form, 150, 20), field});
    row->setSpacing(6);
    return row;
}
