// Binding of a dialog's input widgets to the columns of a data row: the row
// layer interface with its plain table and row structures, the row table of
// a dialog (kelqDBrowTab) and one binding object per bound widget kind.
// Not a row cache: the layer behind DbRowLayer does the storing; this
// program installs a stub (kelq_dbrow_fake.h) and binds no widget.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class kelQButtonGroup;
class kelQCheckBox;
class kelQComboBox;
class kelQDialog;
class kelQLineEdit;

// One column of a row: its index into the row's per-column flags, its name,
// where its value sits in the row buffer and its type (KEL_CTYPE_*: 0-7
// integers and characters, 8 a char* owned by the row (kel_strdup/kel_free),
// 9 double, 11 kel_time_t).
struct dbrow_col {
    int index;
    const char *name; // NULL ends a column array
    size_t offset;
    int type;
};

// A table handle of the row layer; cols is ended by an entry with name NULL.
struct dbrow_tab {
    const dbrow_col *cols = nullptr;
    void *layerData = nullptr; // the layer's own
};

enum : int {
    DBROW_ROW_NOLOCK = 0x8, // state: the row is edited without a lock
    DBROW_COL_NULL = 0x2,   // column flag: the value is NULL
};

// A row of the row cache: state word, per-column flags, the row buffer.
struct dbrow_rowcache {
    int state = 0;
    std::vector<int> colFlags;
    unsigned char *row = nullptr;
};

// The six calls of a row layer. Results: 0 success; lock: 0 locked, 1 held
// elsewhere, 2 changed by someone else, 3 deleted by someone else, any
// other value a failure.
class DbRowLayer {
public:
    virtual ~DbRowLayer() = default;
    virtual int tabFree(dbrow_tab *tab) = 0;
    virtual int tabQuery(dbrow_tab *tab, int a, int b) = 0;
    virtual void rowcacheMarkChanged(dbrow_rowcache *rcp, const dbrow_col *col) = 0;
    virtual void rowcacheSetNull(dbrow_rowcache *rcp, const dbrow_col *col, bool null) = 0;
    virtual int rowcacheDel(dbrow_tab *tab, dbrow_rowcache *rcp) = 0;
    virtual int rowcacheLock(dbrow_rowcache *rcp) = 0;
};

// Installs the process's row layer (not owned; NULL: the stub) and returns
// the previous one.
DbRowLayer *dbrow_setLayer(DbRowLayer *layer);
DbRowLayer *dbrow_layer();

// The calls through the installed layer.
int dbrow_tab_free(dbrow_tab *tab);
int dbrow_tab_query(dbrow_tab *tab, int a, int b);
void dbrow_rowcache_mark_changed(dbrow_rowcache *rcp, const dbrow_col *col);
void dbrow_rowcache_set_null(dbrow_rowcache *rcp, const dbrow_col *col, bool null);
int dbrow_rowcache_del(dbrow_tab *tab, dbrow_rowcache *rcp);
int dbrow_rowcache_lock(dbrow_rowcache *rcp);

// The wait cursor for the scope.
class kelqWaitCursor {
public:
    kelqWaitCursor();
    ~kelqWaitCursor();
    kelqWaitCursor(const kelqWaitCursor &) = delete;
    kelqWaitCursor &operator=(const kelqWaitCursor &) = delete;
};

// A dialog's row table: the table handle and the row it currently shows.
// Failures push onto the application's error stack and return 1.
class kelqDBrowTab : public QObject {
    Q_OBJECT
public:
    enum : int {
        NotOwned = 0x1,     // the handle is not freed with the table
        LockOnDelete = 0x2, // lock before deleting; bound widgets lock before edits
        ReadOnly = 0x4,     // display to table is skipped
    };

    // Registers with dlg (may be NULL: then the caller owns the table); the
    // dialog deletes its tables. name (may be NULL) is copied.
    kelqDBrowTab(kelQDialog *dlg, const char *name, dbrow_tab *tab, int flags);
    // Frees the handle unless NotOwned (failure: "%s: dbrow_tab_free()
    // fails" and the internal-error dialog); leaves the dialog's list.
    ~kelqDBrowTab() override;

    const std::string &name() const { return name_; }
    int flags() const { return flags_; }
    dbrow_tab *tab() const { return tab_; }
    dbrow_rowcache *row() const { return row_; }
    void setRow(dbrow_rowcache *rcp) { row_ = rcp; }

    // The first column with that name, or NULL.
    const dbrow_col *findColumn(const char *name) const;
    // dbrow_tab_query under the wait cursor.
    int query(int a, int b);
    // Mark the column changed (and set or clear its NULL flag); 1 after
    // "%s: unknown column '%s'". A NULL rcp ends the program ("rcp").
    int cacheMarkChanged(dbrow_rowcache *rcp, const char *column);
    int cacheSetNull(dbrow_rowcache *rcp, const char *column, bool null);
    // cacheSetNull for each name up to a NULL; the first failure adds
    // "%s: cacheSetNull() fails" and gives 1.
    int cacheSetNullVa(dbrow_rowcache *rcp, bool null, ...) __attribute__((sentinel));
    // Locks the row (NULL: nothing to lock) for a change or a delete, asking
    // the user again while it is held elsewhere. *refused tells that the row
    // may not be edited. 1 after "%s: dbrow_rowcache_lock() fails".
    int cacheLock(dbrow_rowcache *rcp, bool *refused, bool forDelete);
    // Emit I_syncTab2Display / I_syncDisplay2Tab (the latter not for a
    // read-only table); a binding's failure gives 1 after "%s: emit ...
    // failure".
    int syncTab2Display();
    int Display2Tab();
    // Deletes the row, locking it first with LockOnDelete. A refusal goes
    // to *refused (0), or without refused gives 1 after "%s: autolock fails".
    int del(dbrow_rowcache *rcp, bool *refused);

signals:
    void I_syncTab2Display(bool *fail);
    void I_syncDisplay2Tab(bool *fail);

private:
    QPointer<kelQDialog> dialog_;
    int flags_;
    dbrow_rowcache *row_ = nullptr;
    dbrow_tab *tab_;
    std::string name_;
};

// Binds one widget to one column. Flags: ImmediateSync stores every edit at
// once, Disabled makes both directions do nothing.
class kelqDBrowWidget : public QObject {
    Q_OBJECT
public:
    enum : int { ImmediateSync = 0x1, Disabled = 0x2 };

    explicit kelqDBrowWidget(QObject *parent) : QObject(parent) {}

    // Stores table and flags and looks the column up; found: connects the
    // table's two signals to the slots, 0; else 1 after "%s: column '%s'
    // not found in '%s'". A NULL table ends the program ("tab").
    virtual int setDBrowCol(kelqDBrowTab *tab, const char *column, int flags);
    // Before the bound widget's value is edited: locks the table's current
    // row for a change unless it is edited without a lock.
    int cacheLock(bool *refused);
    bool isDisabled() const { return flags_ & Disabled; }
    void setDisabled(bool on) { flags_ = on ? (flags_ | Disabled) : (flags_ & ~Disabled); }
    bool immediateSync() const { return flags_ & ImmediateSync; }
    // The widget locks before edits: the table locks its rows.
    bool locksRows() const { return tab_ && (tab_->flags() & kelqDBrowTab::LockOnDelete); }
    kelqDBrowTab *table() const { return tab_; }
    const dbrow_col *column() const { return col_; }

public slots:
    // Each sets *fail (and pushes) on failure, leaves it otherwise.
    virtual void syncTab2Display(bool *fail) = 0;
    virtual void syncDisplay2Tab(bool *fail) = 0;

protected:
    // The current row for display to table; NULL after "%s: '%s' no
    // assigned rowcache entry" and setting *fail.
    dbrow_rowcache *rowForStore(const char *where, bool *fail) const;
    bool isNull(const dbrow_rowcache *rcp) const;
    void *valuePtr(const dbrow_rowcache *rcp) const;
    // Sets the NULL flag; marks the column changed when changed is true.
    void store(dbrow_rowcache *rcp, bool changed, bool null);
    // For the integer kinds (and characters when allowed); else pushes
    // "...unsupported Cstruct_type %d" and sets *fail.
    bool integerColumn(bool *fail, bool characters = false) const;
    // The column's value as an integer; false after pushing and setting *fail.
    bool readInt(const dbrow_rowcache *rcp, int32_t *v, bool *fail) const;
    // Stores v (and the NULL flag), marking a change; false after pushing
    // and setting *fail.
    bool storeInt(dbrow_rowcache *rcp, int32_t v, bool null, bool *fail);

    QPointer<kelqDBrowTab> tab_;
    const dbrow_col *col_ = nullptr;
    int flags_ = 0;
};

class kelqDBrowWidgetLined : public kelqDBrowWidget {
    Q_OBJECT
public:
    explicit kelqDBrowWidgetLined(kelQLineEdit *w);
public slots:
    void syncTab2Display(bool *fail) override;
    void syncDisplay2Tab(bool *fail) override;

private:
    kelQLineEdit *w_;
};

class kelqDBrowWidgetComboBox : public kelqDBrowWidget {
    Q_OBJECT
public:
    explicit kelqDBrowWidgetComboBox(kelQComboBox *w);
public slots:
    void syncTab2Display(bool *fail) override;
    void syncDisplay2Tab(bool *fail) override;

private:
    kelQComboBox *w_;
};

class kelqDBrowWidgetCheckBox : public kelqDBrowWidget {
    Q_OBJECT
public:
    explicit kelqDBrowWidgetCheckBox(kelQCheckBox *w);
    // Stored only; nothing reads it.
    void setOption(int on) { option_ = on; }
    int option() const { return option_; }
public slots:
    void syncTab2Display(bool *fail) override;
    void syncDisplay2Tab(bool *fail) override;

private:
    kelQCheckBox *w_;
    int option_ = 1;
};

// A radio button's value is its id in the group.
class kelqDBrowWidgetButtonGroup : public kelqDBrowWidget {
    Q_OBJECT
public:
    explicit kelqDBrowWidgetButtonGroup(kelQButtonGroup *w);
public slots:
    void syncTab2Display(bool *fail) override;
    void syncDisplay2Tab(bool *fail) override;

private:
    kelQButtonGroup *w_;
};

// The widgets' binding setter: takes the new binding (a child of the
// widget) and replaces any earlier one in slot. A NULL table ends the
// program ("tab"); a failed binding is pushed as "<loc>: <what> fails",
// shown as an internal error and deleted. 0 on success, 1 on failure.
int kelq_dbrowBindAny(kelqDBrowWidget *binding, kelqDBrowWidget *&slot, kelqDBrowTab *tab, const char *column,
                      int flags, const char *what, const char *loc);
template <class B>
int kelq_dbrowBind(B *binding, B *&slot, kelqDBrowTab *tab, const char *column, int flags, const char *what,
                   const char *loc)
{
    kelqDBrowWidget *base = slot;
    const int rc = kelq_dbrowBindAny(binding, base, tab, column, flags, what, loc);
    slot = static_cast<B *>(base);
    return rc;
}

// The widgets' lock step before an edit (only when the binding's table
// locks its rows): 0 may edit, 1 refused, -1 failure reported as "<loc>:
// <what> fails" and the internal-error dialog. loc is the caller's KEL_LOC.
int kelq_dbrowLockForEdit(kelqDBrowWidget *binding, const char *what, const char *loc);
// Runs binding->syncTab2Display or syncDisplay2Tab; a failure is pushed as
// "<loc>: <what> fails" and shown. True on success.
bool kelq_dbrowSync(kelqDBrowWidget *binding, bool toDisplay, const char *what, const char *loc);
