// The frame the company and period choosers share.
#include "app/kelq_ov_change_form.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTimer>
#include <QVBoxLayout>

kelqOVChangeForm::kelqOVChangeForm(kelqOV *main, const char *name, const char *caption, int width, int height,
                                   int listWidth, int listHeight)
    : kelQDialog(main, name, true), ov_(main)
{
    resize(kelq_fitX(this, width), kelq_fitY(this, height));
    setCaptionFmt("%s - %s", "k.e.l. Ovanta", caption);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(5);

    list_ = new kelQOVListView(this, "list");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    kelq_minSize(list_, listWidth, listHeight);
    list_->setItemMargin(3);
    list_->header()->setSectionsMovable(false);
    auto *row = new QHBoxLayout;
    row->setSpacing(5);
    row->addWidget(list_);
    box->addLayout(row);

    cancel_button_ = kelq_ovButton("Abbrechen", this, "cancel");
    ok_button_ = kelq_ovButton("Wechsel", this, "ok");
    // Return anywhere but on "Abbrechen" changes.
    ok_button_->setDefault(true);
    kelq_ovAddFoot(this, box, {cancel_button_, ok_button_});

    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok_button_, &QPushButton::clicked, this, &QDialog::accept);
    // Double click and activation accept like "Wechsel", so when exec() returns Accepted,
    // currentRow() holds the row the user acted on.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(list_, &QTreeWidget::itemActivated, this, &QDialog::accept);
}

void kelqOVChangeForm::ready()
{
    const QSize size = layout()->sizeHint();
    move(ov_->centerPos(size.width(), size.height()));
    // The zero-delay timer fires from the event loop that exec() starts, so the list is filled
    // only after the form is shown.
    QTimer::singleShot(0, this, &kelqOVChangeForm::init);
    // Set last: a derived form that never reaches ready() leaves isOk() false, and runChooser
    // deletes it without showing it.
    ok_ = true;
}

QTreeWidgetItem *kelqOVChangeForm::currentRow() const
{
    return list_->currentItem();
}

void kelqOVChangeForm::init()
{
    // Freezes the size the form was shown at, so the rows fill() adds cannot grow it.
    setFixedSize(size());
    // When fill() fails, no row is made current, so currentRow() may be null and an accepted form
    // changes nothing.
    if (fill())
        list_->selectItem(list_->topLevelItem(0));
}
