// The master-data lists' view of the main window's state.
#include "masterdata/kelq_ov_masterdata_state.h"

#include "app/kelq_ov.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_keyring.h"

bool kelq_ovPeriodFinal(const ov_xml_info *info)
{
    // Only the exact text "1" marks a final period; a missing IS_FINAL does not.
    return info && info->IS_FINAL && *info->IS_FINAL == "1";
}

bool kelq_ovMasterdataLocked(const ov_xml_info *info, const ov_xml_config *config, int modul, int fkn)
{
    // By short-circuiting, the module test runs only with non-null settings.
    return kelq_ovPeriodFinal(info) || !config || !ov_config_modul_enabled(config, modul, fkn);
}

std::string kelq_ovDataKey(const kelqOV &ov)
{
    const ov_xml_key_firma *entry = ov.keyEntry();
    // An entry without DATA_KEY gives the same empty key as having no entry.
    return entry && entry->DATA_KEY ? *entry->DATA_KEY : std::string();
}
