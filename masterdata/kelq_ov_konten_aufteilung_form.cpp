// The split line form: cost-centre choice, percent, its check and walk.
#include "masterdata/kelq_ov_konten_aufteilung_form.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr_check.h" // kelq_ovReadInt
#include "base/kel_err.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_kostenstellen.h"
#include "masterdata/kelq_ov_konten_form.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

// Builds the two rows, the buttons and their signals, then centres the form and fills it through
// init(). Mode 1 gets the "new" caption and any other mode the "change" caption, but only mode 2
// preselects the owner's current line. ok_ is set after init() in every case, even when init() has
// already rejected the form.
kelqOVKontenAufteilungForm::kelqOVKontenAufteilungForm(kelqOV *main, kelqOVKontenForm *owner, int mode)
    : kelQDialog(owner, "kelqOVKontenAufteilungForm", true), main_(main), owner_(owner), mode_(mode)
{
    // The form reads the cost centres of the period that main reports through zrPath(), not of any
    // other directory.
    path_ = main->zrPath().toStdString() + "/" + OV_KOSTENSTELLEN_FILE;
    setCaptionFmt("%s - %s", "k.e.l. Ovanta",
                  mode == 1 ? "Neue Kostenstellenaufteilung" : "Kostenstellenaufteilung ändern");
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);

    kst_ = new kelQComboBox(false, this, "kostenstelle");
    // Filled by init(): its width follows the entries.
    kst_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    kelq_size(kst_, 255, 25);
    kst_->setReturnSignal(true);
    prozent_ = kelq_ovField(this, "prozent", KELQ_FT_UINT, 3, 255);
    // Each row is a fixed 150-wide label, the widget and a stretch, so the combo and the percent
    // field start at the same x.
    for (auto [label, widget] : {std::pair<const char *, QWidget *>{"Kostenstelle:", kst_}, {"Prozent:", prozent_}}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(kelq_ovFixedLabel(label, this, 150, 20));
        row->addWidget(widget);
        row->addStretch();
        box->addLayout(row);
    }
    cancel_ = kelq_ovFixedButton("Abbrechen", this, 80, 25);
    save_ = kelq_ovFixedButton("Speichern", this, 80, 25);
    box->addWidget(kelq_ovSunkenLine(this));
    kelq_ovAddButtonRow(box, {cancel_, save_});

    // Return or a full field, in either widget, only moves the focus along the combo, the percent
    // field and "Speichern". Saving happens only through the button.
    connect(kst_, &kelQComboBox::returnPressed, this, &kelqOVKontenAufteilungForm::onReturnPressed);
    connect(kst_, &kelQComboBox::fieldFull, this, &kelqOVKontenAufteilungForm::onReturnPressed);
    connect(prozent_, &kelQLineEdit::returnPressed, this, &kelqOVKontenAufteilungForm::onReturnPressed);
    connect(prozent_, &kelQLineEdit::fieldFull, this, &kelqOVKontenAufteilungForm::onReturnPressed);
    // Cancelling leaves exec() with 0, the same result an unreadable cost-centre file gives.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &kelqOVKontenAufteilungForm::checkValues);

    // Centring uses the layout's size hint, because the dialog's own size is not settled yet at
    // this point.
    const QSize hint = box->sizeHint();
    move(main->centerPos(hint.width(), hint.height()));
    init();
    ok_ = true;
}

kelqOVKontenAufteilungForm::~kelqOVKontenAufteilungForm()
{
    // Taking the widgets apart moves the focus and the current row: the
    // signals that causes must not reach slots of a form that is going.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

void kelqOVKontenAufteilungForm::init()
{
    if (!QFileInfo::exists(QString::fromStdString(path_)))
        return;
    const ov_xml_key_firma *entry = main_->keyEntry();
    // With no key entry, or an entry without DATA_KEY, the read gets a null key.
    const char *key = entry && entry->DATA_KEY ? entry->DATA_KEY->c_str() : nullptr;
    std::unique_ptr<ov_xml_kostenstellen> list = ov_xml_kostenstellen_read(path_, key, kelqApp->errorStack());
    if (!list) {
        kelq_errPush("%s: ov_xml_kostenstellen_read() fails", KEL_LOC_FN("kelqOVKontenAufteilungForm::init"));
        kelq_failed(KEL_LOC_FN("kelqOVKontenAufteilungForm::init"));
        reject();
        return;
    }
    // Each entry is "number name", and a missing part becomes empty. For example, KST "100" with
    // DESC "Verwaltung" gives "100 Verwaltung".
    for (const auto &c : list->KOSTENSTELLE_LIST)
        kst_->addItem(QString::fromStdString(c->KST.value_or("") + " " + c->DESC.value_or("")));
    if (kst_->count() > 0)
        kst_->setCurrentIndex(0);
    kelq_size(kst_, 255, 25); // wide enough for the longest name now
    if (mode_ != 2)
        return;
    const QString current = owner_->currentKst();
    for (int i = 0; i < kst_->count(); ++i) {
        // Only the first three characters of an entry are compared with the owner's current
        // centre, so "100" selects "100 Verwaltung". If nothing matches, the first entry set above
        // stays current.
        if (kst_->itemText(i).left(3) == current) {
            kst_->setCurrentIndex(i);
            break;
        }
    }
    // The stored percent is copied only when it reads as a positive number; otherwise the field
    // stays empty.
    if (kelq_ovReadInt(owner_->currentProzent().toStdString()) > 0)
        prozent_->setText(owner_->currentProzent());
}

void kelqOVKontenAufteilungForm::checkValues()
{
    const int p = kelq_ovReadInt(prozent_->fieldVal().toStdString());
    // Values 0 and 101 are both refused with a message and the form stays open. A value such as 50
    // passes.
    if (p < 1 || p > 100) {
        kelq_validateErr(prozent_, "Bitte einen Wert von 1 bis 100 eingeben");
        return;
    }
    // Result 1 is what tells the owner to read the combo's text and the percent field.
    done(1);
}

void kelqOVKontenAufteilungForm::onReturnPressed()
{
    kelq_ovFocusNext(this, {kst_, prozent_, save_});
}
