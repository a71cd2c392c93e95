// Building blocks of the pack import, backup and restore forms.
#include "import/kelq_ov_import_form.h"

#include "app/kelq_ov.h"
#include "datafiles/ov_user.h"
#include "ui/kelq_application.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>

const char *kelq_ovImpKeyringKey(const kelqOV *ov)
{
    const ov_xml_user *u = ov->user();
    return u && u->KEYRING_KEY ? u->KEYRING_KEY->c_str() : "";
}

void kelq_ovImpShowErrors(const char *location)
{
    kelq_failed(location);
}

kelQLineEdit *kelq_ovImpField(QWidget *parent, const char *name, int fieldType, int w, int h)
{
    auto *f = new kelQLineEdit(parent, name, fieldType);
    f->setReturnSignal(true);
    kelq_size(f, w, h);
    return f;
}

void kelq_ovImpFitText(kelQLineEdit *f, const QString &sample)
{
    // The sample's width plus 16 pixels for frame and margins; a sample 200 pixels wide needs 216.
    // A wider field is left alone, a narrower one is fixed at that width and no longer follows the
    // layout.
    const int need = f->fontMetrics().horizontalAdvance(sample) + 16;
    if (f->width() < need)
        f->setFixedWidth(need);
}

kelQLineEdit *kelq_ovImpPassword(QWidget *parent, const char *name, int w)
{
    kelQLineEdit *f = kelq_ovImpField(parent, name, 4, w);
    f->setEchoMode(QLineEdit::Password);
    return f;
}

kelQPushButton *kelq_ovImpButton(const char *text, QWidget *parent, const char *name, int w, int h)
{
    auto *b = new kelQPushButton(text, parent, name);
    kelq_size(b, w, h);
    return b;
}

kelQPushButton *kelq_ovImpDotsButton(QWidget *parent)
{
    auto *b = new kelQPushButton("...", parent, "waehlen");
    kelq_size(b, 20, 20);
    b->setFixedSize(b->minimumSize()); // no wider than its text needs
    return b;
}

void kelq_ovImpQuiet(QWidget *form)
{
    // findChildren is recursive, so nested widgets, layouts and other child objects are all
    // blocked, not only direct children.
    for (QObject *child : form->findChildren<QObject *>())
        child->blockSignals(true);
}

QBoxLayout *kelq_ovImpForm(kelQDialog *form, const char *title)
{
    form->setCaptionFmt("%s - %s", "k.e.l. Ovanta", title);
    auto *box = new QVBoxLayout(form);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(6);
    return box;
}

void kelq_ovImpPlace(kelQDialog *form, const kelqOV *ov)
{
    // The size the content asks for becomes the minimum, so the form can grow but not shrink below
    // its content.
    form->adjustSize();
    form->setMinimumSize(form->size());
    form->move(ov->centerPos(form->width(), form->height()));
}

kelQOVListView *kelq_ovImpCompanyList(QWidget *parent, const char *name, const char *heading)
{
    auto *list = new kelQOVListView(parent, name);
    list->addColumn(QString::fromUtf8(heading), 400);
    list->setAutoResizeColumn(0);
    list->setSorting(0, true);
    kelq_minSize(list, 425, 200);
    return list;
}

void kelq_ovImpFitRows(kelQOVListView *list)
{
    int widest = 0;
    const QFontMetrics fm = list->fontMetrics();
    for (QTreeWidgetItem *row : kelq_ovImpRows(list))
        widest = std::max(widest, fm.horizontalAdvance(row->text(0)));
    // Room for the check box, the margins and a scroll bar.
    const int wanted = std::min(800, widest + 4 * fm.height() + 40);
    if (wanted <= list->minimumWidth())
        return;
    list->setMinimumWidth(wanted);
    // window() is the list's top-level form, resized so the wider list fits.
    if (QWidget *form = list->window())
        form->adjustSize();
}

QTreeWidgetItem *kelq_ovImpCompanyRow(kelQOVListView *list, const QString &text, int fkn, bool ticked)
{
    auto *row = new kelQListViewItem(list, text);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    // The company number rides in the user role of column 0, where kelq_ovImpRowFkn reads it back;
    // toInt there gives 0 for a row without it.
    row->setData(0, Qt::UserRole, fkn);
    row->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    return row;
}

int kelq_ovImpRowFkn(const QTreeWidgetItem *row)
{
    return row->data(0, Qt::UserRole).toInt();
}

bool kelq_ovImpRowTicked(const QTreeWidgetItem *row)
{
    return row->checkState(0) == Qt::Checked;
}

void kelq_ovImpSetTicked(QTreeWidgetItem *row, bool on)
{
    row->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

std::vector<QTreeWidgetItem *> kelq_ovImpRows(const kelQOVListView *list)
{
    std::vector<QTreeWidgetItem *> rows;
    // Top-level rows only, in the list's current sorted order, which kelq_ovImpTickedFkns keeps.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.push_back(list->topLevelItem(i));
    return rows;
}

std::vector<int> kelq_ovImpTickedFkns(const kelQOVListView *list)
{
    std::vector<int> fkns;
    for (QTreeWidgetItem *row : kelq_ovImpRows(list))
        if (kelq_ovImpRowTicked(row))
            fkns.push_back(kelq_ovImpRowFkn(row));
    return fkns;
}
