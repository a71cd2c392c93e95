// What the master-data lists read of the main window's working state: when
// they refuse changes (a final period; for the tax rates and cost centres
// also missing settings or their module switched off for the company) and
// the key of the current company's files.
// Not the locking itself: each list blocks its own view and buttons.
#pragma once

#include <string>

class kelqOV;
struct ov_xml_config;
struct ov_xml_info;

// True when the period state exists and its IS_FINAL is "1".
bool kelq_ovPeriodFinal(const ov_xml_info *info);

// True when the period is final, when there are no settings (config NULL),
// or when module modul is not on for company fkn.
bool kelq_ovMasterdataLocked(const ov_xml_info *info, const ov_xml_config *config, int modul, int fkn);

// DATA_KEY of the current keyring entry; empty (plain files) without an
// entry or key, as in the EW-Modus.
std::string kelq_ovDataKey(const kelqOV &ov);
