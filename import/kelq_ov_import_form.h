// Building blocks of the pack import, backup and restore forms: fields,
// buttons and lists that start at their designed size and grow with their
// font, and the list of companies with a check box per row.
// Not a form: each form places its own rows.
#pragma once

#include <vector>

class QBoxLayout;
class QString;
class QTreeWidgetItem;
class QWidget;
class kelQDialog;
class kelQLineEdit;
class kelQOVListView;
class kelQPushButton;
class kelqOV;

// A typed field of the designed size w x h, scaled to the font (the fit
// rule), whose Return is reported (returnPressed) instead of moving the
// focus.
kelQLineEdit *kelq_ovImpField(QWidget *parent, const char *name, int fieldType, int w, int h = 20);
// Widens a field made by kelq_ovImpField so that the sample text shows whole.
void kelq_ovImpFitText(kelQLineEdit *f, const QString &sample);
// A password field of the designed size w x 20: placeholders for the text.
kelQLineEdit *kelq_ovImpPassword(QWidget *parent, const char *name, int w);
// A push button of the designed size w x h, grown to its text.
kelQPushButton *kelq_ovImpButton(const char *text, QWidget *parent, const char *name, int w, int h);

// The user's KEYRING_KEY, the key of keyring.xml and keyring_imp.xml (""
// while no user record is loaded).
const char *kelq_ovImpKeyringKey(const kelqOV *ov);
// Shows the collected stack in the error dialog "Ooops! Interner Fehler
// bei:\n" and the location.
void kelq_ovImpShowErrors(const char *location);

// The "..." button beside a file name: as small as its text allows, at
// least 20 x 20.
kelQPushButton *kelq_ovImpDotsButton(QWidget *parent);

// Silences every widget of the form: called by a form's destructor, so
// that fields losing the focus while the base class deletes them run no
// slot of the half-destroyed form.
void kelq_ovImpQuiet(QWidget *form);

// The form's caption "k.e.l. Ovanta - <title>" and its box.
QBoxLayout *kelq_ovImpForm(kelQDialog *form, const char *title);
// Sizes the finished form to its content and centres it on the main window.
void kelq_ovImpPlace(kelQDialog *form, const kelqOV *ov);

// The list of companies: one column with the heading, designed 425 x 200
// at least, the column taking the width, sorted by it in German order.
kelQOVListView *kelq_ovImpCompanyList(QWidget *parent, const char *name, const char *heading);
// Widens the list (and its form) so that its longest row shows whole, up
// to 800 pixels.
void kelq_ovImpFitRows(kelQOVListView *list);
// A row of the list with a check box (ticked or cleared) for the company fkn.
QTreeWidgetItem *kelq_ovImpCompanyRow(kelQOVListView *list, const QString &text, int fkn, bool ticked);
// The company of a row made by kelq_ovImpCompanyRow.
int kelq_ovImpRowFkn(const QTreeWidgetItem *row);
bool kelq_ovImpRowTicked(const QTreeWidgetItem *row);
void kelq_ovImpSetTicked(QTreeWidgetItem *row, bool on);
// The rows in list order.
std::vector<QTreeWidgetItem *> kelq_ovImpRows(const kelQOVListView *list);
// The companies of the ticked rows, in list order.
std::vector<int> kelq_ovImpTickedFkns(const kelQOVListView *list);
