// The period chooser of "Buchungszeitraum Wechsel": one row per period
// directory of a company, newest first, with its status from info.xml; and
// the pure texts of such a row. Not the switch itself: the main window loads
// the chosen period (kelq_ov_change.cpp).
#pragma once

#include "app/kelq_ov_change_form.h"

#include <string>

struct ov_xml_info;

// The period as the list shows it, from its key "yyyyvvbb":
// "vv-bb/yyyy" for several months, "vv/yyyy" when bb is 00.
std::string kelq_ovZRLabel(const std::string &key);

// The status of a period by its state, first match: IS_FINAL present (any
// value) "Abgeschlossen (am: <TIMESTAMP>)" with the last LOG entry whose
// ACTION is "complete" (empty when there is none); OV_IMPORT present
// "Importiert (Daten von k.e.l. am: <OV_IMPORT>)"; else "Bereit".
std::string kelq_ovZRStatus(const ov_xml_info &info);

class kelqOVZRChange : public kelqOVChangeForm {
    Q_OBJECT
public:
    // main: the main window, the form's parent, which it is centred on; fkn:
    // the company whose periods are listed, read with the current keyring
    // entry's key. The list stays empty until init() has run from the
    // zero-delay timer that the constructor starts. exec() gives 1 for
    // "Wechsel", a double click or Return on a row.
    //
    // Rows, newest period first (a header click does not sort): column 0
    // the label (kelq_ovZRLabel), 1 the status, 2 to 4 (not shown) the first
    // month, the last month ("00" for one month) and the year as they stand
    // in the key. The first row is selected. An unreadable info.xml shows
    // the error dialog and ends the filling there: the older periods stay
    // listed and no row is selected.
    kelqOVZRChange(kelqOV *main, int fkn);

protected:
    bool fill() override;

private:
    int fkn_;
};
