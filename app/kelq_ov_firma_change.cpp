// The company chooser of "Firma Wechsel".
#include "app/kelq_ov_firma_change.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_dirs.h"
#include "base/kel_string.h"
#include "datafiles/ov_keyring.h"
#include "ui/kelq_ov_listview.h"

kelqOVFirmaChange::kelqOVFirmaChange(kelqOV *main)
    : kelqOVChangeForm(main, "kelqOVFirmaChange", "Firma Wechsel", 300, 300, 250, 180)
{
    list_->addColumn(QStringLiteral("FKN"), 60);
    list_->addColumn(QStringLiteral("Firma"), 230);
    list_->setAutoResizeColumn(1);
    // The view keeps its default order, ascending by column 0.
    ready();
}

bool kelqOVFirmaChange::fill()
{
    const std::string datHome = ov_->datHome();
    for (const std::string &dir : kelq_ov_firmaDirs(datHome)) {
        const int fkn = static_cast<int>(kel_atoll(dir));
        // A company the keyring does not know cannot be opened.
        const ov_xml_key_firma *entry = ov_xml_keyring_find(ov_->keyring(), fkn);
        if (!entry)
            continue;
        const std::vector<std::string> periods = kelq_ov_zrDirs(datHome, fkn);
        const std::string latest = periods.empty() ? std::string() : periods.back();
        const std::string name = entry->NAME ? *entry->NAME : std::string();
        new kelQListViewItem(list_, QString::fromStdString(dir), QString::fromStdString(name),
                             QString::fromStdString(latest));
    }
    return true;
}
