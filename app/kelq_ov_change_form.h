// The frame the company and period choosers share: a list over a sunken
// line and the buttons "Abbrechen" and "Wechsel", where a double click or
// Return on a row accepts like "Wechsel", filled after the form shows. Not
// the rows: each chooser adds its columns and fills its own list.
#pragma once

#include "ui/kelq_dialog.h"

class QTreeWidgetItem;
class kelQOVListView;
class kelQPushButton;
class kelqOV;

class kelqOVChangeForm : public kelQDialog {
    Q_OBJECT
public:
    // True once the constructor has completed.
    bool isOk() const { return ok_; }
    kelQOVListView *list() const { return list_; }
    // The row the user chose, NULL when none is current.
    QTreeWidgetItem *currentRow() const;

public slots:
    // Fixes the form's size and fills the list (fill()); when that went
    // through, the first row becomes current and selected.
    void init();

protected:
    // A modal form with main (the main window) as parent, of the initial
    // size, captioned "k.e.l. Ovanta - <caption>", with a list of at least
    // listWidth x listHeight (one selected row, item margin 3, header
    // sections not movable). The derived form adds its columns, then calls
    // ready().
    kelqOVChangeForm(kelqOV *main, const char *name, const char *caption, int width, int height, int listWidth,
                     int listHeight);
    // Centres the form on the main window, starts init() from a zero-delay
    // timer and sets the ok flag.
    void ready();
    // Adds the rows; false when filling stopped and no row may be chosen.
    virtual bool fill() = 0;

    kelQOVListView *list_ = nullptr;
    kelQPushButton *ok_button_ = nullptr;
    kelQPushButton *cancel_button_ = nullptr;
    kelqOV *ov_;

private:
    bool ok_ = false;
};
