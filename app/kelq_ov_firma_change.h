// The company chooser of "Firma Wechsel": one row per company directory that
// has a keyring entry, with the key of its newest period. Not the switch
// itself: the main window loads the chosen company (kelq_ov_change.cpp).
#pragma once

#include "app/kelq_ov_change_form.h"

class kelqOVFirmaChange : public kelqOVChangeForm {
    Q_OBJECT
public:
    // main: the main window, the form's parent, which it is centred on. The
    // list stays empty until init() has run from the zero-delay timer that
    // the constructor starts. exec() gives 1 for "Wechsel", a double click
    // or Return on a row.
    //
    // Rows, ascending by number (a header click sorts anew): column 0 the
    // company number "%06d" (the directory name), 1 the keyring entry's
    // NAME, 2 (not shown) the newest period key, empty when the company has
    // no period. The first row is selected.
    explicit kelqOVFirmaChange(kelqOV *main);

protected:
    bool fill() override;
};
