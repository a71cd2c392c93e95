// The framework's check box: '&' letter accelerator guarded by the parent's
// state, an "enabled look" that refuses input without greying, and
// kelq_clicked() after a click that a bound row (if any) accepted.
#pragma once

#include "ui/kelq_look_button.h"

#include <QCheckBox>

class kelqDBrowTab;
class kelqDBrowWidgetCheckBox;

class kelQCheckBox : public kelqLookButton<QCheckBox> {
    Q_OBJECT
public:
    explicit kelQCheckBox(QWidget *parent = nullptr, const char *name = nullptr);
    kelQCheckBox(const char *text, QWidget *parent, const char *name = nullptr);

    // Binds the box to a column of tab, replacing an earlier binding; a
    // NULL tab ends the program. A failed binding is reported as an internal
    // error and dropped; 1 then, else 0.
    int setDBrowCol(kelqDBrowTab *tab, const char *column, int flags);
    // Stores the binding's option (default on); nothing without a binding.
    void setDBrowOption(int on);
    kelqDBrowWidgetCheckBox *dbrow() const { return dbrow_; }

public slots:
    // After a click: a bound row that locks is locked first (a refused click
    // is undone), immediate sync stores the state; then kelq_clicked().
    void clickedHook();

signals:
    void kelq_clicked();

private:
    kelqDBrowWidgetCheckBox *dbrow_ = nullptr; // a child of the box
};
