// The part the new-period and the period-edit forms share: the title and the
// rows of first month, last month and year, and the check of what was typed
// there with its field errors and the unusual-period question.
// Not a form: each form adds its own foot, existence test and Return walk.
#pragma once

#include "app/kelq_ov_zr_check.h"

class QBoxLayout;
class QWidget;
class kelQLineEdit;

struct kelqOVZRFields {
    kelQLineEdit *von = nullptr;
    kelQLineEdit *bis = nullptr;
    kelQLineEdit *jahr = nullptr;
};

// Adds to box the title row and the rows "Monat von / bis :" (two unsigned
// fields of length 2) and "Buchungsjahr:" (a text field of length 4), as
// children of form. A given month shows as "%02d", a year as "%04d", 0 as an
// empty field.
kelqOVZRFields kelq_ovAddZRFields(QWidget *form, QBoxLayout *box, const char *title, int year, int monthFrom,
                                  int monthTo);

// Checks the fields (kelq_ovCheckZR with the current year) and reports a
// failing rule at its field. The result's field is none when every rule
// passed.
kelqOVZRCheck kelq_ovCheckZRFields(const kelqOVZRFields &f);

// For a check that passed: true unless it asks and the answer to the
// question with the verb ("anlegen", "ändern") is not "&Ja".
bool kelq_ovConfirmZR(const kelqOVZRCheck &c, const char *verb);
