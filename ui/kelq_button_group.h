// The framework's button group: a group box that numbers the buttons made in
// it 0, 1, 2, ... in that order, reports clicks by number and enables or
// disables every button one by one. Bound to a row, it holds the id of the
// checked radio button.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>

class QAbstractButton;
class kelqDBrowTab;
class kelqDBrowWidgetButtonGroup;

class kelQButtonGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit kelQButtonGroup(QWidget *parent = nullptr, const char *name = nullptr);
    kelQButtonGroup(const QString &title, QWidget *parent, const char *name = nullptr);

    // Adds a button with the id (-1: the next number). Framework buttons made
    // with this group as parent join by themselves. Returns the id.
    int insert(QAbstractButton *button, int id = -1);
    QButtonGroup *buttons() const { return group_; }

    // The group box's own state, then the same on every descendant widget, so
    // each one carries its own disabled state.
    void setEnabled(bool on);
    // setEnabledLook on every kelQRadioButton descendant (and subclasses) and
    // on every descendant that is exactly a kelQCheckBox.
    void setEnabledLook(bool on);

    // Binds the group (the checked radio button's id) to a column of tab,
    // replacing an earlier binding; a NULL tab ends the program. A failed
    // binding is reported as an internal error and dropped; 1 then, else 0.
    int setDBrowCol(kelqDBrowTab *tab, const char *column, int flags);
    kelqDBrowWidgetButtonGroup *dbrow() const { return dbrow_; }

public slots:
    // After a click: a bound row that locks is locked first (a refused click
    // shows the row's value again), immediate sync stores the choice; then
    // kelq_clicked(id).
    void clickedHook(int id);

signals:
    // A click on the button with that id.
    void kelq_clicked(int id);

private:
    void init(const char *name);

    QButtonGroup *group_;
    kelqDBrowWidgetButtonGroup *dbrow_ = nullptr; // a child of the group
    int nextId_ = 0;
};
