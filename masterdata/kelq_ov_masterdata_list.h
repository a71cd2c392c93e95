// What the master-data lists (tax rates, cost centres, standard texts) and
// their forms share: when a list refuses changes (a final period; for the
// tax rates and cost centres also missing settings or their module switched
// off for the company) and how it locks itself, the key of the current
// company's files, the report of a failed step, and a form's labelled row.
// Not a list itself: each dialog keeps its own rows and file.
#pragma once

#include "ui/kelq_failure.h"

#include <initializer_list>
#include <string>

class QHBoxLayout;
class QWidget;
class kelQOVListView;
class kelqOV;
struct ov_xml_config;
struct ov_xml_info;

// True when the period state exists and its IS_FINAL is "1".
bool kelq_ovPeriodFinal(const ov_xml_info *info);

// True when the period is final, when there are no settings (config NULL),
// or when module modul is not on for company fkn.
bool kelq_ovMasterdataLocked(const ov_xml_info *info, const ov_xml_config *config, int modul, int fkn);

// Read-only: the view's signals are blocked (double click, Return and
// selection no longer reach the dialog) and the buttons disabled.
void kelq_ovLockList(kelQOVListView *list, std::initializer_list<QWidget *> buttons);

// DATA_KEY of the current keyring entry; empty (plain files) without an
// entry or key, as in the EW-Modus.
std::string kelq_ovDataKey(const kelqOV &ov);

// Pushes "<location>: <what>" and tells the failure (kelq_failed): in the
// words of the command that runs, or as the program's own fault.
void kelq_ovReportFailure(const char *location, const char *what);

// What a list's change says when its file could not be written: the file
// keeps what was stored ("<stored> sind unverändert"); the list keeps the
// change, and every save writes the whole list: the next one that works
// stores it, "Beenden" too where it saves (closeSaves).
kelqFailedWords kelq_ovListFailedWords(const char *what, const char *stored, bool closeSaves);
// The same for the list's own save when it closes: with "Beenden" the list
// stays open with the changes; closed by its window, they are dropped.
kelqFailedWords kelq_ovListCloseFailedWords(const char *what, const char *stored, bool staysOpen);

// A form's row: the label (150 x 20) and the field, 6 pixels apart.
QHBoxLayout *kelq_ovLabelledRow(QWidget *form, const char *label, QWidget *field);
