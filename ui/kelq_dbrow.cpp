// Row tables and widget bindings: locking with the user's questions, the
// dialog-wide sync signals and the value conversions of each widget kind.
// The row layer itself is behind DbRowLayer.
#include "ui/kelq_dbrow.h"

#include "base/kel_ctype.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_malloc.h"
#include "base/kel_time.h"
#include "ui/kelq_application.h"
#include "ui/kelq_button_group.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_dbrow_fake.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_radio_button.h"

#include <QAbstractButton>
#include <QGuiApplication>

#include <cassert>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// The process-wide row layer, not owned; while it is NULL, dbrow_layer() falls back to the stub
// from dbrow_win_fake().
DbRowLayer *g_layer = nullptr;

// Turns a NULL text into an empty one for messages and copies, so a NULL name becomes "".
const char *str(const char *s)
{
    return s ? s : "";
}

// atof as under the "C" numeric locale: the toolkit adopts the user's
// locale, whose decimal comma would cut "12.5" to 12.
double atofC(const char *s)
{
    // The "C" locale object is created once, on the first call, and kept for the process; strtod_l
    // then always reads '.' as the decimal point.
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(s, nullptr, c);
}

void internalError(const char *loc)
{
    kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", loc);
}

// The first of the field's date formats.
std::string firstDateFormat(const kelQLineEdit *w)
{
    // The field's own format list is used when set, else the default. With '|' as the separator
    // "A|B" gives "A"; a list without '|' is used whole, because find returns npos and substr
    // takes the rest.
    const std::string list = w->attrs().dateFormats ? *w->attrs().dateFormats : kelq_defaultDateFormat;
    return list.substr(0, list.find('|'));
}

} // namespace

DbRowLayer *dbrow_setLayer(DbRowLayer *layer)
{
    // Returning the previous layer lets a caller install its own layer and put the old one back
    // later.
    DbRowLayer *old = g_layer;
    g_layer = layer;
    return old;
}

DbRowLayer *dbrow_layer()
{
    // Callers never get NULL: without an installed layer, every call goes to the stub.
    return g_layer ? g_layer : dbrow_win_fake();
}

int dbrow_tab_free(dbrow_tab *tab)
{
    return dbrow_layer()->tabFree(tab);
}

int dbrow_tab_query(dbrow_tab *tab, int a, int b)
{
    return dbrow_layer()->tabQuery(tab, a, b);
}

void dbrow_rowcache_mark_changed(dbrow_rowcache *rcp, const dbrow_col *col)
{
    dbrow_layer()->rowcacheMarkChanged(rcp, col);
}

void dbrow_rowcache_set_null(dbrow_rowcache *rcp, const dbrow_col *col, bool null)
{
    dbrow_layer()->rowcacheSetNull(rcp, col, null);
}

int dbrow_rowcache_del(dbrow_tab *tab, dbrow_rowcache *rcp)
{
    return dbrow_layer()->rowcacheDel(tab, rcp);
}

int dbrow_rowcache_lock(dbrow_rowcache *rcp)
{
    return dbrow_layer()->rowcacheLock(rcp);
}

kelqWaitCursor::kelqWaitCursor()
{
    // Qt stacks override cursors, so nested waits each push one and each destructor pops its own.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

kelqWaitCursor::~kelqWaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

// ---- kelqDBrowTab

kelqDBrowTab::kelqDBrowTab(kelQDialog *dlg, const char *name, dbrow_tab *tab, int flags)
    : dialog_(dlg), flags_(flags), tab_(tab), name_(str(name))
{
    // The dialog keeps a list of its tables; the destructor takes this one out again.
    if (dlg)
        dlg->addDBrowTab(this);
}

kelqDBrowTab::~kelqDBrowTab()
{
    // The handle is freed only when owned. A failed free is pushed and shown, but the destructor
    // still leaves the dialog's list afterwards.
    if (!(flags_ & NotOwned) && dbrow_tab_free(tab_)) {
        kelq_errPush("%s: dbrow_tab_free() fails", KEL_LOC);
        internalError(KEL_LOC);
    }
    // dialog_ is a QPointer, so a dialog that is already destroyed is not touched.
    if (dialog_)
        dialog_->removeDBrowTab(this);
}

const dbrow_col *kelqDBrowTab::findColumn(const char *name) const
{
    if (!tab_ || !tab_->cols || !name)
        return nullptr;
    // A linear scan up to the entry whose name is NULL; with duplicate names the first one wins.
    for (const dbrow_col *c = tab_->cols; c->name; ++c)
        if (std::strcmp(c->name, name) == 0)
            return c;
    return nullptr;
}

int kelqDBrowTab::query(int a, int b)
{
    // The cursor is restored when wait leaves the scope, after the query's result has been taken.
    kelqWaitCursor wait;
    return dbrow_tab_query(tab_, a, b);
}

int kelqDBrowTab::cacheMarkChanged(dbrow_rowcache *rcp, const char *column)
{
    // A NULL row goes to kelq_assert with the text "rcp" before any column lookup.
    if (!rcp)
        kelq_assert("rcp");
    const dbrow_col *col = findColumn(column);
    // An unknown or NULL column name pushes an error and gives 1 without touching the row.
    if (!col) {
        kelq_errPush("%s: unknown column '%s'", KEL_LOC, str(column));
        return 1;
    }
    dbrow_rowcache_mark_changed(rcp, col);
    return 0;
}

int kelqDBrowTab::cacheSetNull(dbrow_rowcache *rcp, const char *column, bool null)
{
    if (!rcp)
        kelq_assert("rcp");
    const dbrow_col *col = findColumn(column);
    if (!col) {
        kelq_errPush("%s: unknown column '%s'", KEL_LOC, str(column));
        return 1;
    }
    // The column is marked changed before its NULL flag is set, so even setting an already NULL
    // column counts as a change.
    dbrow_rowcache_mark_changed(rcp, col);
    dbrow_rowcache_set_null(rcp, col, null);
    return 0;
}

int kelqDBrowTab::cacheSetNullVa(dbrow_rowcache *rcp, bool null, ...)
{
    va_list ap;
    va_start(ap, null);
    int rc = 0;
    // The list ends at the first NULL argument. The loop stops at the first failure, so the
    // columns after it are left untouched.
    while (const char *column = va_arg(ap, const char *)) {
        if (cacheSetNull(rcp, column, null)) {
            kelq_errPush("%s: cacheSetNull() fails", KEL_LOC);
            rc = 1;
            break;
        }
    }
    va_end(ap);
    return rc;
}

int kelqDBrowTab::cacheLock(dbrow_rowcache *rcp, bool *refused, bool forDelete)
{
    bool dummy;
    // refused may be NULL; the answer then goes to a local that nothing reads.
    bool &out = refused ? *refused : dummy;
    out = false;
    // No row means nothing to lock: success with no refusal.
    if (!rcp)
        return 0;
    const char *action = forDelete ? "Löschung" : "Änderung";
    // attempt only feeds the message; the second ask, for example, shows "(2ter Versuch)".
    for (int attempt = 1;; ++attempt) {
        switch (dbrow_rowcache_lock(rcp)) {
        case 0:
            return 0;
        // The row is held elsewhere. An answer of KELQ_ASK_B2 tries the lock again with attempt
        // raised; any other answer is a refusal, returned as 0 with *refused true, not as a
        // failure.
        case 1:
            if (kelq_askBox(nullptr, "Neuer Versuch", "Abbruch", 2,
                            "Der Datensatz kann nicht exklusiv für die %s reserviert werden, da ein "
                            "anderer Benutzer oder ein anderes Programm ihn z.Z. reserviert hat! "
                            "(%dter Versuch)",
                            action, attempt)
                == KELQ_ASK_B2)
                continue;
            out = true;
            return 0;
        // A row changed or deleted by someone else cannot be edited: the user is told, and the
        // call reports a refusal, not a failure.
        case 2:
            kelq_errorBox("Der Datensatz wurde von einem anderen Benutzer oder Programm verändert - %s ist "
                          "nicht möglich! Starten Sie die Maske neu, um den geänderten Inhalt zu sehen.",
                          action);
            out = true;
            return 0;
        case 3:
            kelq_errorBox("Der Datensatz wurde von einem anderen Benutzer oder Programm gelöscht - %s ist "
                          "nicht möglich! Starten Sie die Maske neu.",
                          action);
            out = true;
            return 0;
        // Any other lock result is a failure of the layer: the call gives 1 and *refused stays
        // false.
        default:
            kelq_errPush("%s: dbrow_rowcache_lock() fails", KEL_LOC);
            return 1;
        }
    }
}

int kelqDBrowTab::syncTab2Display()
{
    bool fail = false;
    // Every binding connected in setDBrowCol runs and may set fail. One binding's failure does not
    // stop the others, and any failure makes this return 1.
    emit I_syncTab2Display(&fail);
    if (fail) {
        kelq_errPush("%s: emit syncTab2Display failure", KEL_LOC);
        return 1;
    }
    return 0;
}

int kelqDBrowTab::Display2Tab()
{
    // A read-only table never emits the display-to-table signal, so the widgets never write its
    // rows and the call succeeds.
    if (flags_ & ReadOnly)
        return 0;
    bool fail = false;
    emit I_syncDisplay2Tab(&fail);
    if (fail) {
        kelq_errPush("%s: emit syncDisplay2Tab failure", KEL_LOC);
        return 1;
    }
    return 0;
}

int kelqDBrowTab::del(dbrow_rowcache *rcp, bool *refused)
{
    if (refused)
        *refused = false;
    // The row is locked first only with LockOnDelete; without that flag the delete goes straight
    // to the layer.
    if (flags_ & LockOnDelete) {
        bool no = false;
        if (cacheLock(rcp, &no, true)) {
            kelq_errPush("%s: kelqDBrowTab::cacheLock() fails", KEL_LOC);
            return 1;
        }
        // A refusal without a refused pointer is returned as an error, so the call cannot look
        // like a success while nothing was deleted.
        if (no) {
            if (refused) {
                *refused = true;
                return 0;
            }
            kelq_errPush("%s: autolock fails", KEL_LOC);
            return 1;
        }
    }
    if (dbrow_rowcache_del(tab_, rcp)) {
        kelq_errPush("%s: dbrow_rowcache_del() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

// ---- kelqDBrowWidget

int kelqDBrowWidget::setDBrowCol(kelqDBrowTab *tab, const char *column, int flags)
{
    if (!tab)
        kelq_assert("tab");
    // Table and flags are kept even when the column is unknown; col_ is then NULL and the slots
    // stay unconnected.
    tab_ = tab;
    flags_ = flags;
    col_ = tab->findColumn(column);
    if (!col_) {
        kelq_errPush("%s: column '%s' not found in '%s'", KEL_LOC, str(column), tab->name().c_str());
        return 1;
    }
    connect(tab, &kelqDBrowTab::I_syncTab2Display, this, &kelqDBrowWidget::syncTab2Display);
    connect(tab, &kelqDBrowTab::I_syncDisplay2Tab, this, &kelqDBrowWidget::syncDisplay2Tab);
    return 0;
}

int kelqDBrowWidget::cacheLock(bool *refused)
{
    *refused = false;
    // A disabled binding only gets a warning on stderr; the lock is still tried.
    if (isDisabled())
        std::fputs("Warning: cacheLook() for disabled() DBrowWidget()\n", stderr);
    // The lock is taken only when there is a current row not flagged DBROW_ROW_NOLOCK; otherwise
    // the call gives success with no refusal.
    if (tab_ && tab_->row() && !(tab_->row()->state & DBROW_ROW_NOLOCK))
        return tab_->cacheLock(tab_->row(), refused, false);
    return 0;
}

dbrow_rowcache *kelqDBrowWidget::rowForStore(const char *where, bool *fail) const
{
    dbrow_rowcache *rcp = tab_ ? tab_->row() : nullptr;
    if (!rcp) {
        // col_->name is read here, so setDBrowCol must have found the column.
        kelq_errPush("%s: '%s' no assigned rowcache entry", where, col_->name);
        *fail = true;
    }
    return rcp;
}

bool kelqDBrowWidget::isNull(const dbrow_rowcache *rcp) const
{
    // The flags vector may be shorter than the columns; a column past its end counts as not NULL.
    const size_t i = static_cast<size_t>(col_->index);
    return i < rcp->colFlags.size() && (rcp->colFlags[i] & DBROW_COL_NULL);
}

void *kelqDBrowWidget::valuePtr(const dbrow_rowcache *rcp) const
{
    // offset counts bytes from the start of the row buffer.
    return rcp->row + col_->offset;
}

void kelqDBrowWidget::store(dbrow_rowcache *rcp, bool changed, bool null)
{
    const size_t i = static_cast<size_t>(col_->index);
    // The flags grow with zeros so this column's flag can be written: index 4 with 2 flags grows
    // the vector to 5.
    if (rcp->colFlags.size() <= i)
        rcp->colFlags.resize(i + 1, 0);
    // A flip of the NULL flag also counts as a change, so storing 0 over a NULL value marks the
    // column changed.
    changed = changed || isNull(rcp) != null;
    // Only DBROW_COL_NULL is set or cleared; the other bits of the flag stay as they were.
    rcp->colFlags[i] = null ? (rcp->colFlags[i] | DBROW_COL_NULL) : (rcp->colFlags[i] & ~DBROW_COL_NULL);
    if (changed)
        dbrow_rowcache_mark_changed(rcp, col_);
}

bool kelqDBrowWidget::integerColumn(bool *fail, bool characters) const
{
    // The range test needs KEL_CTYPE_SHORT to KEL_CTYPE_ULONG to be contiguous. Character types
    // pass only when the caller allows them, as the check box does.
    const bool ok = (col_->type >= KEL_CTYPE_SHORT && col_->type <= KEL_CTYPE_ULONG)
                    || (characters && (col_->type == KEL_CTYPE_CHAR || col_->type == KEL_CTYPE_UCHAR));
    if (!ok) {
        kelq_errPush("%s: '%s'; unsupported Cstruct_type %d", KEL_LOC, col_->name, col_->type);
        *fail = true;
    }
    return ok;
}

bool kelqDBrowWidget::readInt(const dbrow_rowcache *rcp, int32_t *v, bool *fail) const
{
    if (kel_Ctype_ptr_int2long(col_->type, valuePtr(rcp), v, kelqApp->errorStack())) {
        kelq_errPush("%s: '%s'; kel_Ctype_tr_in2long() fails", KEL_LOC, col_->name);
        *fail = true;
        return false;
    }
    return true;
}

bool kelqDBrowWidget::storeInt(dbrow_rowcache *rcp, int32_t v, bool null, bool *fail)
{
    void *p = valuePtr(rcp);
    // The old value is read before the write so that a change can be detected afterwards.
    int32_t old = 0;
    if (kel_Ctype_ptr_int2long(col_->type, p, &old, kelqApp->errorStack())) {
        kelq_errPush("%s: '%s' kel_Ctype_ptr_int2long() fails", KEL_LOC, col_->name);
        *fail = true;
        return false;
    }
    if (kel_Ctype_ptr_long2int(col_->type, p, v, kelqApp->errorStack())) {
        kelq_errPush("%s: kel_Ctype_ptr_long2int() fails", KEL_LOC);
        *fail = true;
        return false;
    }
    // Compare what the column holds now: a value wider than it is cut.
    int32_t now = 0;
    // No error stack is passed, since the same read already succeeded above on the same pointer
    // and type.
    kel_Ctype_ptr_int2long(col_->type, p, &now, nullptr);
    store(rcp, now != old, null);
    return true;
}

// ---- Line edit

kelqDBrowWidgetLined::kelqDBrowWidgetLined(kelQLineEdit *w) : kelqDBrowWidget(w), w_(w) {}

void kelqDBrowWidgetLined::syncTab2Display(bool *fail)
{
    // A disabled binding leaves the field as it is.
    if (isDisabled())
        return;
    dbrow_rowcache *rcp = tab_ ? tab_->row() : nullptr;
    std::string text;
    // No row, or a NULL value, shows an empty field.
    if (rcp && !isNull(rcp)) {
        void *p = valuePtr(rcp);
        switch (col_->type) {
        case KEL_CTYPE_SHORT:
        case KEL_CTYPE_USHORT:
        case KEL_CTYPE_INT:
        case KEL_CTYPE_UINT:
        case KEL_CTYPE_LONG:
        case KEL_CTYPE_ULONG: {
            int32_t v = 0;
            if (!readInt(rcp, &v, fail))
                return;
            text = kel_format("%ld", static_cast<long>(v));
            break;
        }
        case KEL_CTYPE_CHAR:
        case KEL_CTYPE_UCHAR: {
            const auto c = *static_cast<unsigned char *>(p);
            // A zero byte shows as empty; any other byte becomes the one character with that
            // Latin-1 code.
            if (c)
                text = QString(QChar(c)).toStdString();
            break;
        }
        case KEL_CTYPE_STRING:
            text = str(*static_cast<char **>(p));
            break;
        case KEL_CTYPE_DOUBLE:
            // "%f" gives six decimals, so 12.5 shows as "12.500000".
            text = kel_format("%f", *static_cast<double *>(p));
            break;
        case KEL_CTYPE_TIME_T:
            // Shown in local time, with the first date format only.
            text = kel_strftime_local(firstDateFormat(w_).c_str(), *static_cast<kel_time_t *>(p));
            break;
        default:
            kelq_errPush("%s: '%s'; unsupported Cstruct_type %d", KEL_LOC, col_->name, col_->type);
            *fail = true;
            return;
        }
    }
    // A fit-display field goes through the fitting setter; syncDisplay2Tab never writes such a
    // field back.
    if (w_->dbrowFitDisplay())
        w_->setFieldValFmtFit("%s", text.c_str());
    else
        w_->setFieldVal(text.c_str());
}

void kelqDBrowWidgetLined::syncDisplay2Tab(bool *fail)
{
    // Disabled bindings and fit-display fields write nothing to the row.
    if (isDisabled() || w_->dbrowFitDisplay())
        return;
    dbrow_rowcache *rcp = rowForStore(KEL_LOC, fail);
    if (!rcp)
        return;
    const std::string text = w_->fieldVal().toStdString();
    // An empty field stores NULL: integers get 0, strings NULL, doubles 0.0 and times -1, each
    // with the NULL flag set.
    const bool empty = text.empty();
    void *p = valuePtr(rcp);
    bool changed = false;
    switch (col_->type) {
    case KEL_CTYPE_SHORT:
    case KEL_CTYPE_USHORT:
    case KEL_CTYPE_INT:
    case KEL_CTYPE_UINT:
    case KEL_CTYPE_LONG:
    case KEL_CTYPE_ULONG:
    case KEL_CTYPE_CHAR:
    case KEL_CTYPE_UCHAR: {
        int32_t v = 0;
        if (!empty) {
            // A character column takes the UTF-16 code of the first character, so "A" gives 65.
            // Other integer columns parse with atol, which stops at the first non-digit, so "12x"
            // gives 12 and "x" gives 0.
            if (col_->type == KEL_CTYPE_CHAR || col_->type == KEL_CTYPE_UCHAR)
                v = static_cast<int32_t>(w_->fieldVal().front().unicode());
            else
                v = static_cast<int32_t>(std::atol(text.c_str()));
        }
        // storeInt sets the NULL flag itself, so the common store() at the end is skipped.
        storeInt(rcp, v, empty, fail);
        return;
    }
    case KEL_CTYPE_STRING: {
        char *&s = *static_cast<char **>(p);
        const char *want = empty ? nullptr : text.c_str();
        // The value counts as changed when exactly one side is NULL or the two texts differ; an
        // unchanged string keeps its buffer.
        changed = (s == nullptr) != (want == nullptr) || (s && std::strcmp(s, want) != 0);
        if (changed) {
            // The row owns its strings: the old one is freed and the new text is copied with
            // kel_strdup.
            kel_free(s);
            s = kel_strdup(want);
        }
        break;
    }
    case KEL_CTYPE_DOUBLE: {
        double &d = *static_cast<double *>(p);
        // Read in the "C" locale, so "12.5" gives 12.5 while "12,5" gives 12.
        const double v = empty ? 0.0 : atofC(text.c_str());
        changed = v != d;
        d = v;
        break;
    }
    case KEL_CTYPE_TIME_T: {
        kel_time_t v = -1;
        if (!empty) {
            std::string msg;
            // Parsed with the first date format and the field's yearPivot. A text that does not
            // parse pushes the parser's message and leaves the row unchanged.
            if (kel_str2time2(text, firstDateFormat(w_), nullptr, &msg, &v, w_->attrs().yearPivot)) {
                kelq_errPush("%s: '%s' kel_str2time() fails: %s", KEL_LOC, col_->name, msg.c_str());
                *fail = true;
                return;
            }
        }
        kel_time_t &t = *static_cast<kel_time_t *>(p);
        changed = v != t;
        t = v;
        break;
    }
    default:
        kelq_errPush("%s: '%s'; unsupported Cstruct_type %d", KEL_LOC, col_->name, col_->type);
        *fail = true;
        return;
    }
    store(rcp, changed, empty);
}

// ---- Combo box

kelqDBrowWidgetComboBox::kelqDBrowWidgetComboBox(kelQComboBox *w) : kelqDBrowWidget(w), w_(w) {}

void kelqDBrowWidgetComboBox::syncTab2Display(bool *fail)
{
    if (isDisabled())
        return;
    dbrow_rowcache *rcp = tab_ ? tab_->row() : nullptr;
    // No row, or a NULL value, clears the selection with index -1.
    if (!rcp || isNull(rcp)) {
        w_->setCurrentIndex(-1);
        return;
    }
    int32_t v = 0;
    // Only integer columns are accepted here; character types are refused.
    if (!integerColumn(fail) || !readInt(rcp, &v, fail))
        return;
    // The column value is looked up as an item key and that item's index is selected. A value with
    // no item is a failure and keeps the old selection.
    const kelQItem *item = w_->itemList()->findByKey(v);
    if (!item) {
        kelq_errPush("%s: '%s'; no item in item_list for val: %ld", KEL_LOC, col_->name, static_cast<long>(v));
        *fail = true;
        return;
    }
    w_->setCurrentIndex(item->index);
}

void kelqDBrowWidgetComboBox::syncDisplay2Tab(bool *fail)
{
    if (isDisabled())
        return;
    dbrow_rowcache *rcp = rowForStore(KEL_LOC, fail);
    if (!rcp)
        return;
    if (!integerColumn(fail))
        return;
    const std::string text = w_->currentText().toStdString();
    // With no selection, item stays NULL and NULL is stored; otherwise the item is found by its
    // displayed text.
    const kelQItem *item = w_->currentIndex() < 0 ? nullptr : w_->itemList()->find(text.c_str());
    // An empty current text also counts as no item instead of an error.
    if (!item && w_->currentIndex() >= 0 && !text.empty()) {
        kelq_errPush("%s: '%s'; no item in item_list for string: %s", KEL_LOC, col_->name, text.c_str());
        *fail = true;
        return;
    }
    // An item with key -1 also stands for NULL. NULL is stored as 0 with the NULL flag set.
    const bool null = !item || item->key == -1;
    storeInt(rcp, null ? 0 : item->key, null, fail);
}

// ---- Check box

kelqDBrowWidgetCheckBox::kelqDBrowWidgetCheckBox(kelQCheckBox *w) : kelqDBrowWidget(w), w_(w) {}

void kelqDBrowWidgetCheckBox::syncTab2Display(bool *fail)
{
    if (isDisabled())
        return;
    dbrow_rowcache *rcp = tab_ ? tab_->row() : nullptr;
    // No row, or a NULL value, unchecks the box.
    if (!rcp || isNull(rcp)) {
        w_->setChecked(false);
        return;
    }
    int32_t v = 0;
    if (!integerColumn(fail, true) || !readInt(rcp, &v, fail))
        return;
    const bool character = col_->type == KEL_CTYPE_CHAR || col_->type == KEL_CTYPE_UCHAR;
    // A character column is on unless it holds '0', so '1' and 'J' both check the box. An integer
    // column is on only when positive, so -1 is off.
    w_->setChecked(character ? v != '0' : v > 0);
}

void kelqDBrowWidgetCheckBox::syncDisplay2Tab(bool *fail)
{
    if (isDisabled())
        return;
    dbrow_rowcache *rcp = rowForStore(KEL_LOC, fail);
    if (!rcp)
        return;
    if (!integerColumn(fail, true))
        return;
    const bool character = col_->type == KEL_CTYPE_CHAR || col_->type == KEL_CTYPE_UCHAR;
    const bool on = w_->isChecked();
    // Checked stores '1' for character columns and 1 for others. Unchecked stores 0 with the NULL
    // flag, so an unchecked box reads back as NULL.
    storeInt(rcp, on ? (character ? '1' : 1) : 0, !on, fail);
}

// ---- Button group

kelqDBrowWidgetButtonGroup::kelqDBrowWidgetButtonGroup(kelQButtonGroup *w) : kelqDBrowWidget(w), w_(w) {}

void kelqDBrowWidgetButtonGroup::syncTab2Display(bool *fail)
{
    if (isDisabled())
        return;
    QButtonGroup *g = w_->buttons();
    // An exclusive group keeps one button checked; all go off first.
    const bool exclusive = g->exclusive();
    // In an exclusive group a checked radio button cannot be unchecked. Exclusivity is off during
    // the reset and is restored at the end, also after a failure.
    g->setExclusive(false);
    // Only kelQRadioButton members are reset; other buttons in the group keep their state.
    for (QAbstractButton *b : g->buttons())
        if (qobject_cast<kelQRadioButton *>(b))
            b->setChecked(false);
    dbrow_rowcache *rcp = tab_ ? tab_->row() : nullptr;
    int32_t v = 0;
    if (rcp && !isNull(rcp) && integerColumn(fail) && readInt(rcp, &v, fail)) {
        // The value is the button id. A missing id, or an id whose button is not a radio button,
        // is a failure and leaves every radio button off.
        if (auto *b = qobject_cast<kelQRadioButton *>(g->button(v))) {
            b->setChecked(true);
        } else {
            kelq_errPush("%s: '%s' no button for %ld", KEL_LOC, col_->name, static_cast<long>(v));
            *fail = true;
        }
    }
    g->setExclusive(exclusive);
}

void kelqDBrowWidgetButtonGroup::syncDisplay2Tab(bool *fail)
{
    if (isDisabled())
        return;
    dbrow_rowcache *rcp = rowForStore(KEL_LOC, fail);
    if (!rcp)
        return;
    if (!integerColumn(fail))
        return;
    QButtonGroup *g = w_->buttons();
    QAbstractButton *checked = nullptr;
    // When several radio buttons are on, the last one in the group's list wins.
    for (QAbstractButton *b : g->buttons())
        if (qobject_cast<kelQRadioButton *>(b) && b->isChecked())
            checked = b;
    // No checked radio button stores 0 with the NULL flag.
    storeInt(rcp, checked ? g->id(checked) : 0, !checked, fail);
}

// ---- Widget side

int kelq_dbrowBindAny(kelqDBrowWidget *binding, kelqDBrowWidget *&slot, kelqDBrowTab *tab, const char *column,
                      int flags, const char *what, const char *loc)
{
    // The new binding is owned here until it is bound, so a failed binding is deleted on return.
    std::unique_ptr<kelqDBrowWidget> b(binding);
    if (!tab)
        kelq_assert("tab");
    // The earlier binding is deleted before the new one is tried, so after a failure slot is NULL.
    delete slot;
    slot = nullptr;
    if (b->setDBrowCol(tab, column, flags)) {
        kelq_errPush("%s: %s fails", loc, what);
        internalError(loc);
        return 1;
    }
    // Ownership passes to slot only on success.
    slot = b.release();
    return 0;
}

int kelq_dbrowLockForEdit(kelqDBrowWidget *binding, const char *what, const char *loc)
{
    // No binding, or a table without LockOnDelete, means there is nothing to lock and the edit may
    // go ahead.
    if (!binding || !binding->locksRows())
        return 0;
    bool refused = false;
    if (binding->cacheLock(&refused)) {
        kelq_errPush("%s: %s fails", loc, what);
        internalError(loc);
        return -1;
    }
    return refused ? 1 : 0;
}

bool kelq_dbrowSync(kelqDBrowWidget *binding, bool toDisplay, const char *what, const char *loc)
{
    bool fail = false;
    // binding must not be NULL here, unlike in kelq_dbrowLockForEdit.
    if (toDisplay)
        binding->syncTab2Display(&fail);
    else
        binding->syncDisplay2Tab(&fail);
    if (fail) {
        kelq_errPush("%s: %s fails", loc, what);
        internalError(loc);
    }
    return !fail;
}
