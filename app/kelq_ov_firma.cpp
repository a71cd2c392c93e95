// The company form: its rows, the locks of an edited company, the Return walk
// and the tax-office lookups. The checks of the OK button live in
// kelq_ov_firma_validate.cpp, the printed key sheet in kelq_ov_firma_print.cpp.
#include "app/kelq_ov_firma.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_famt.h"
#include "app/kelq_ov_form_rows.h"
#include "app/kelq_ov_zr_check.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "datafiles/ov_famt.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_keyring.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_icons.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_listview.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPixmap>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

// The FKN help button's picture: a question mark on a blue disc.
const char *const helpXpm[] = {
    "16 15 5 1",
    "  c None",
    ". c #1F3F9F",
    "+ c #4F7FDF",
    "@ c #FFFFFF",
    "# c #000000",
    "     ......     ",
    "   ..++++++..   ",
    "  .++++@@@+++.  ",
    " .++++@@++@@++. ",
    " .++++@@++@@++. ",
    ".++++++++@@+++.#",
    ".+++++++@@++++.#",
    ".++++++@@+++++.#",
    ".++++++@@+++++.#",
    " .+++++++++++.# ",
    " .++++++@@+++.# ",
    "  .+++++@@++.#  ",
    "   ..++++++..#  ",
    "     ......##   ",
    "       ####     ",
};

// The empty first entry comes before the chart names. fillFromRecord picks an entry by exact text
// through selectText, so a record whose KPLAN matches none of these leaves the box on the entry it
// already shows.
const char *const kplanEntries[] = {"", "Einzelfirmen", "Kapitalgesellschaften", "SKR03", "SKR04", "Eigenen"};
// There are twelve entries, one for each starting month. A record's GJ must equal one of these
// texts exactly, or the box keeps its current entry.
const char *const gjEntries[] = {"01-12", "02-01", "03-02", "04-03", "05-04", "06-05",
                                 "07-06", "08-07", "09-08", "10-09", "11-10", "12-11"};

// buildRows takes these in order, one for each row() call (gap() takes none), so this order must
// match the row order there: 17 texts for 17 rows. The single space labels the NAME2 row so that
// its field still lines up. labelWidth also measures every entry.
const char *const labelTexts[] = {"FKN:",          "Name:",          " ",
                                  "Strasse:",      "PLZ / Ort:",     "Telefon:",
                                  "Fax:",          "E-Mail:",        "Finanzamt Nr.:",
                                  "Finanzamt Name:", "Steuernummer:", "Kontenplan:",
                                  "Geschäftsjahr:", "Vorziffer Kundenkonten:", "Vorziffer Lieferantenkonten:",
                                  "Absetzbare Vorsteuer %:", "Schlüssel:"};

// An absent value becomes an empty string, so the callers below can pass any record field without
// first testing it.
std::string str(const kel_xml2_str &s)
{
    return s ? *s : std::string();
}

// The labels share one width: 160 designed pixels, or more where a text
// needs it, so that the fields still line up.
int labelWidth(const QWidget *form)
{
    // The result is the larger of the fitted design width and the widest text plus 8. For example,
    // if the fit gives 160 and "Vorziffer Lieferantenkonten:" measures 190, every label gets 198.
    const QFontMetrics fm(form->font());
    int w = kelq_fitX(form, 160);
    for (const char *t : labelTexts)
        w = std::max(w, fm.horizontalAdvance(QString::fromUtf8(t)) + 8);
    return w;
}

// A read-only selection box with the toolkit's own entries.
kelQComboBox *box(QWidget *form, const char *name, int minWidth, std::initializer_list<const char *> entries)
{
    auto *b = new kelQComboBox(false, form, name, true, false, 32);
    for (const char *e : entries)
        b->addItem(QString::fromUtf8(e));
    kelq_size(b, minWidth, 20);
    // This makes the box emit returnPressed, which buildRows connects to onReturnPressed so that
    // Return moves through the boxes as it does through the fields.
    b->setReturnSignal(true);
    return b;
}

// A small button of a designed size, larger where its text needs it.
kelQPushButton *smallButton(const char *text, QWidget *form, const char *name, int w, int h)
{
    auto *b = new kelQPushButton(text, form, name);
    kelq_size(b, w, h);
    return b;
}

// Selects the first entry with that text; none leaves the box as it is.
void selectText(kelQComboBox *b, const std::string &text)
{
    // findText gives -1 when no entry matches; the test keeps the current entry rather than
    // clearing the box.
    const int i = b->findText(text.c_str());
    if (i >= 0)
        b->setCurrentIndex(i);
}

// The office of that number; none without a list.
const ov_xml_finanzamt *findFa(const ov_xml_famt *famt, int nr)
{
    // famt_ stays null when init could not read the list, so every lookup then finds nothing and
    // the office name stays empty.
    return famt ? ov_xml_finanzamt_find(famt, nr) : nullptr;
}

} // namespace

void kelqOVFirma::FamtDeleter::operator()(ov_xml_famt *f) const
{
    // famt_ uses this deleter, so the list is freed through ov_xml_famt_free when the form is
    // destroyed or famt_ is reset.
    ov_xml_famt_free(f);
}

// Order matters here. The rows must exist before they are filled. fillFromRecord must run before
// init, because init looks up the office name from the number already in faNr_. init locks the
// fields last. ok_ is set only at the end, even when the office list failed to load.
kelqOVFirma::kelqOVFirma(kelqOV *main, int mode) : kelQDialog(main, "kelqOVFirma", true), ov_(main), mode_(mode)
{
    // The record is null for a new company; every later use of rec tests it first.
    const f_xml_firma *rec = mode_ == EditFirma ? main->firma() : nullptr;
    if (mode_ == NewFirma) {
        setCaptionFmt("%s - %s", "k.e.l. Ovanta", "Firma NEU");
    } else {
        const std::string name = rec && rec->ADR ? str(rec->ADR->NAME) : std::string();
        setCaptionFmt("%s - Firma %s / %s", "k.e.l. Ovanta", rec ? str(rec->FKN).c_str() : "", name.c_str());
    }

    buildRows();
    if (rec)
        fillFromRecord();

    if (mode_ == NewFirma && main->ewMode()) {
        // The number is padded to six digits, so 42 shows as "000042". It is read-only, and the
        // focus then starts at the name.
        fkn_->setFieldValFmt("%06d", main->ewFkn());
        fkn_->setReadOnly(true);
    }
    // The Info button starts enabled only when there is a number; onFaNrEntered switches it on and
    // off afterwards.
    faInfo_->setEnabled(!faNr_->fieldVal().isEmpty());

    // Prefix boxes: the record's value in edit mode (an unknown one leaves
    // "1"), else customers 4 and suppliers 6.
    auto preset = [&](kelQComboBox *b, const kel_xml2_str *value, const char *fallback) {
        // For a record value that is not in the box, findText gives -1, and std::max turns that
        // into index 0, which is "1". For example, a stored "0" shows as "1". With no record
        // value, the fallback text is selected instead.
        if (rec && value && *value) {
            b->setCurrentIndex(std::max(0, b->findText((*value)->c_str())));
            return;
        }
        selectText(b, fallback);
    };
    preset(vzKunde_, rec ? &rec->VZ_KUNDE : nullptr, "4");
    preset(vzLieferant_, rec ? &rec->VZ_LIEFERANT : nullptr, "6");

    if (mode_ == EditFirma) {
        const ov_xml_key_firma *entry = main->keyEntry();
        // A missing keyring entry leaves the key field empty instead of failing.
        key_->setText(entry ? QString::fromStdString(str(entry->DATA_KEY)) : QString());
    }
    print_->setVisible(mode_ == EditFirma);

    if (mode_ == EditFirma || main->ewMode())
        name_->setFocus();
    else
        fkn_->setFocus();

    // The size hint is taken only after buildRows, so the centring uses the finished layout.
    const QSize hint = layout()->sizeHint();
    move(main->centerPos(hint.width(), hint.height()));
    init();
    ok_ = true;
}

kelqOVFirma::~kelqOVFirma() = default;

void kelqOVFirma::buildRows()
{
    auto *vbox = new QVBoxLayout(this);
    vbox->setContentsMargins(15, 15, 15, 15);
    vbox->setSpacing(5);
    const int lw = labelWidth(this);
    // Each row() call advances this index into labelTexts. Inserting a row without a matching text
    // shifts every later label by one.
    int nextLabel = 0;
    auto row = [&](std::initializer_list<QWidget *> widgets) {
        auto *r = new QHBoxLayout;
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(6);
        auto *label = kelq_ovFixedLabel(labelTexts[nextLabel++], this, 160, 20);
        // The fixed width overrides the 160 passed above, so all labels share labelWidth's result.
        label->setFixedWidth(lw);
        r->addWidget(label);
        for (QWidget *w : widgets)
            r->addWidget(w);
        r->addStretch();
        vbox->addLayout(r);
    };
    // This adds an empty row whose margins add vertical space between blocks; it takes no label.
    auto gap = [&] {
        auto *r = new QHBoxLayout;
        r->setContentsMargins(5, 5, 5, 5);
        vbox->addLayout(r);
    };
    // Shown, never typed: no length limit.
    auto readOnlyField = [&](const char *name, int w) {
        auto *f = new kelQLineEdit(this, name, KELQ_FT_TEXT);
        kelq_size(f, w, 20);
        f->setReadOnly(true);
        return f;
    };
    auto field = [&](const char *name, int type, int len, int w) {
        kelQLineEdit *f = kelq_ovField(this, name, type, len, w);
        f->setAutoNext(true);
        return f;
    };

    fkn_ = field("FKN", KELQ_FT_UINT, 6, 60);
    // The help button exists only for a new company, so helpButton() returns null in edit mode.
    if (mode_ == NewFirma) {
        help_ = new kelQPushButton(this, "fkn_info");
        help_->setIcon(kelq_iconPixmap(helpXpm, nullptr));
        help_->setIconSize(QSize(16, 15));
        kelq_size(help_, 20, 20);
        row({fkn_, help_});
        connect(help_, &QPushButton::clicked, this, &kelqOVFirma::info);
    } else {
        // An existing company's number cannot be changed here.
        fkn_->setReadOnly(true);
        row({fkn_});
    }
    // A row of one text field of the address block.
    auto textRow = [&](const char *name, int len) {
        kelQLineEdit *f = field(name, KELQ_FT_TEXT, len, 255);
        row({f});
        return f;
    };
    name_ = textRow("NAME", 30);
    name2_ = textRow("NAME2", 30);
    str_ = textRow("STR", 30);
    plz_ = field("PLZ", KELQ_FT_TEXT, 5, 50);
    ort_ = field("ORT", KELQ_FT_TEXT, 30, 200);
    // PLZ and Ort share one row and so one label.
    row({plz_, ort_});
    tel_ = textRow("TEL", 30);
    fax_ = textRow("FAX", 30);
    email_ = textRow("EMAIL", 40);
    gap();

    faNr_ = field("FA_NR", KELQ_FT_UINT, 4, 50);
    selectFa_ = smallButton("...", this, "famt_select", 20, 20);
    row({faNr_, selectFa_});
    connect(selectFa_, &QPushButton::clicked, this, &kelqOVFirma::onSelectFa);
    faName_ = readOnlyField("FA_NAME", 212);
    faInfo_ = smallButton("Info", this, "famt_info", 35, 20);
    row({faName_, faInfo_});
    connect(faInfo_, &QPushButton::clicked, this, &kelqOVFirma::onFaInfo);
    stnr_ = field("FA_STNR", KELQ_FT_TEXT, 20, 150);
    // The tax number accepts only digits, spaces and slashes.
    stnr_->setValidChars(" 0123456789/");
    row({stnr_});
    gap();

    kplan_ = box(this, "KPLAN", 150,
                 {kplanEntries[0], kplanEntries[1], kplanEntries[2], kplanEntries[3], kplanEntries[4], kplanEntries[5]});
    row({kplan_});
    gj_ = box(this, "GJ", 60, {});
    for (const char *e : gjEntries)
        gj_->addItem(QString::fromUtf8(e));
    row({gj_});
    vzKunde_ = box(this, "VZ_KUNDE", 60, {"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    row({vzKunde_});
    vzLieferant_ = box(this, "VZ_LIEFERANT", 60, {"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    row({vzLieferant_});
    vst_ = field("KEL_VST", KELQ_FT_UDEC, 5, 60);
    row({vst_});
    // The key is wider than 255 pixels in most fonts; room to read it whole.
    key_ = readOnlyField("DATA_KEY", 255);
    // The key field keeps 255 pixels unless 34 zeros plus both frames plus 8 need more. With a
    // 9-pixel zero and a 2-pixel frame, that is 306 + 4 + 8 = 318.
    key_->setFixedWidth(std::max(key_->width(), key_->fontMetrics().horizontalAdvance(QString(34, QLatin1Char('0')))
                                                    + 2 * key_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8));
    row({key_});

    print_ = kelq_ovButton("Drucken", this, "drucken");
    cancel_ = kelq_ovButton("Abbrechen", this, "abbrechen");
    okButton_ = kelq_ovButton("OK", this, "ok");
    vbox->addWidget(kelq_ovSunkenLine(this));
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    buttons->addWidget(print_);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(okButton_);
    vbox->addLayout(buttons);
    connect(print_, &QPushButton::clicked, this, &kelqOVFirma::print);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(okButton_, &QPushButton::clicked, this, &kelqOVFirma::checkValues);
    // checkValues may set a new company's period in the main window. Any rejection, whether from
    // Abbrechen or closing the form, brings back the numbers that were current before.
    connect(this, &QDialog::rejected, this, &kelqOVFirma::restorePreviousZR);

    // fieldFull moves on as Return does, so a field filled to its length advances by itself. faNr_
    // is left out because it has its own handler that looks up the office; the read-only fields
    // are left out too.
    for (kelQLineEdit *f : {fkn_, name_, name2_, str_, plz_, ort_, tel_, fax_, email_, stnr_, vst_}) {
        connect(f, &QLineEdit::returnPressed, this, &kelqOVFirma::onReturnPressed);
        connect(f, &kelQLineEdit::fieldFull, this, &kelqOVFirma::onReturnPressed);
    }
    connect(faNr_, &QLineEdit::returnPressed, this, &kelqOVFirma::onFaNrEntered);
    connect(faNr_, &kelQLineEdit::fieldFull, this, &kelqOVFirma::onFaNrEntered);
    for (kelQComboBox *b : {kplan_, gj_, vzKunde_, vzLieferant_})
        connect(b, &kelQComboBox::returnPressed, this, &kelqOVFirma::onReturnPressed);
    // Only the chart box moves on when an entry is chosen: that choice is the
    // one the user must be warned about.
    connect(kplan_, qOverload<int>(&QComboBox::activated), this, &kelqOVFirma::onReturnPressed);
}

// This runs only when there is a record. A record without ADR leaves the eight address fields
// empty.
void kelqOVFirma::fillFromRecord()
{
    const f_xml_firma *rec = ov_->firma();
    const kel_xml2_cel_adr *adr = rec->ADR.get();
    auto fill = [](kelQLineEdit *f, const kel_xml2_str &v) { f->setFieldVal(str(v).c_str()); };
    fill(fkn_, rec->FKN);
    if (adr) {
        fill(name_, adr->NAME);
        fill(name2_, adr->NAME2);
        fill(str_, adr->STR);
        fill(plz_, adr->PLZ);
        fill(ort_, adr->ORT);
        fill(tel_, adr->TEL);
        fill(fax_, adr->FAX);
        fill(email_, adr->EMAIL);
    }
    fill(faNr_, rec->FA_NR);
    fill(stnr_, rec->FA_STNR);
    fill(vst_, rec->KEL_VST);
    selectText(kplan_, str(rec->KPLAN));
    selectText(gj_, str(rec->GJ));
}

void kelqOVFirma::init()
{
    if (mode_ == EditFirma) {
        const ov_xml_info *inf = ov_->info();
        // The company counts as locked when IS_FINAL is "1" or OV_IMPORT is present. In that case
        // typing and OK are blocked, while Abbrechen and Drucken stay usable.
        const bool locked = inf && ((inf->IS_FINAL && *inf->IS_FINAL == "1") || inf->OV_IMPORT);
        if (locked) {
            for (kelQLineEdit *f : {fkn_, name_, name2_, str_, plz_, ort_, tel_, fax_, email_, faNr_, stnr_, vst_})
                f->setReadOnly(true);
            selectFa_->setEnabled(false);
            okButton_->setEnabled(false);
        }
        // The chart stays open to change while the company holds nothing
        // that was booked against it.
        const ov_xml_key_firma *entry = ov_->keyEntry();
        const bool keyed = entry && entry->DATA_KEY && !entry->DATA_KEY->empty();
        // The four boxes close only when the company is locked or has a non-empty key, and is also
        // not unused. For example, a keyed company that isOk unused keeps them open.
        if ((locked || keyed) && !ov_->isFirmaUnused()) {
            for (kelQComboBox *b : {kplan_, gj_, vzKunde_, vzLieferant_})
                b->setEnabled(false);
        }
    }

    // The error stack is used only when an application object exists; otherwise the read gets
    // null.
    kel_el_estack *st = kelqApp ? kelqApp->errorStack() : nullptr;
    std::unique_ptr<ov_xml_famt> famt = ov_xml_famt_read(kel_dd_path(ov_->datHome(), KEL_DD_ETC, OV_FAMT_FILE), st);
    // When the list cannot be read, the failure is pushed and told once, and famt_ stays null. The
    // form still opens, and no office can then be found.
    if (!famt) {
        kelq_errPush("%s: ov_xml_famt_read() fails", KEL_LOC_FN("kelqOVFirma::init"));
        if (kelqApp)
            kelq_tellFailed(KEL_LOC_FN("kelqOVFirma::init"),
                            {"Die Liste der Finanzämter wurde nicht gelesen", "das Formular öffnet sich ohne sie"});
        return;
    }
    // Ownership moves into famt_, so the list is freed through FamtDeleter.
    famt_.reset(famt.release());
    if (!faNr_->fieldVal().isEmpty()) {
        if (const ov_xml_finanzamt *fa = findFa(famt_.get(), kelq_ovReadInt(faNr_->fieldVal().toStdString())))
            faName_->setText(fa->ADR ? QString::fromStdString(str(fa->ADR->NAME)) : QString());
    }
}

void kelqOVFirma::onReturnPressed()
{
    // This is the Return order. A focused widget that is not in this list makes the handler do
    // nothing.
    QWidget *const nav[] = {fkn_, name_,  name2_, str_, plz_,    ort_,         tel_, fax_,      email_,
                            faNr_, stnr_, kplan_, gj_,  vzKunde_, vzLieferant_, vst_, okButton_};
    constexpr int n = sizeof nav / sizeof nav[0];
    QWidget *focus = focusWidget();
    int i = 0;
    while (i < n && nav[i] != focus)
        ++i;
    if (i == n)
        return;
    // The warning appears when the user leaves the chart box of a new company, whether by Return
    // or by choosing an entry.
    if (nav[i] == kplan_ && mode_ == NewFirma)
        kelq_infoBox("Achtung! Wählen Sie hier bitte unbedingt den für Sie gültigen Kontenrahmen korrekt aus. Eine "
                     "nachträgliche Änderung ist nicht mehr möglich.");
    // The modulo wraps from OK back to FKN.
    QWidget *next = nav[(i + 1) % n];
    next->setFocus();
    // This check runs only for a new company. After the message, next takes the focus again, so
    // the focus ends there whatever the message did to it.
    if (nav[i] == fkn_ && mode_ == NewFirma && ov_->firmaExists(kelq_ovReadInt(fkn_->fieldVal().toStdString()))) {
        const std::string text = fkn_->fieldVal().toStdString();
        kelq_validateErr(fkn_,
                         "FKN %s ist bereits vorhanden. Wenn Sie mit OK fortsetzen, können Sie die existierende Firma "
                         "löschen. Danach werden Sie nochmals gefragt.",
                         text.c_str());
        next->setFocus();
    }
    if (nav[i] == stnr_ && !kplan_->isEnabled())
        vst_->setFocus();
}

void kelqOVFirma::info()
{
    kelq_infoBox("Wenn Sie noch keine Kundennummer (Firmenkennnummer/FKN) von k.e.l. bekommen haben, tragen Sie "
                 "bitte hier vorerst eine '1' ein.");
}

void kelqOVFirma::onFaNrEntered()
{
    // An empty number clears the office name, turns Info off and moves on to the tax number.
    if (faNr_->fieldVal().isEmpty()) {
        faName_->clear();
        stnr_->setFocus();
        faInfo_->setEnabled(false);
        return;
    }
    const int nr = kelq_ovReadInt(faNr_->fieldVal().toStdString());
    if (const ov_xml_finanzamt *fa = findFa(famt_.get(), nr)) {
        faName_->setText(fa->ADR ? QString::fromStdString(str(fa->ADR->NAME)) : QString());
        faInfo_->setEnabled(true);
        stnr_->setFocus();
        return;
    }
    // For an unknown number, for example 9999, the name is cleared, Info is turned off and
    // "Finanzamt Nr. 9999 existiert nicht" is reported. The focus is not moved on.
    faName_->clear();
    faInfo_->setEnabled(false);
    kelq_validateErr(faNr_, "Finanzamt Nr. %d existiert nicht", nr);
}

void kelqOVFirma::onSelectFa()
{
    // The chooser is handed the list, which may be null when it could not be read.
    auto *chooser = new kelqOVFamt(this, famt_.get());
    if (!chooser->isOk()) {
        delete chooser;
        kelq_errPush("%s: new kelqOVFamt() fails", KEL_LOC_FN("kelqOVFirma::onSelectFa"));
        if (kelqApp)
            kelq_failed(KEL_LOC_FN("kelqOVFirma::onSelectFa"));
        return;
    }
    // An exec() result of 1 means the chooser was accepted. Column 1 of the chosen row holds the
    // office number, which then goes through the same lookup as a typed number.
    if (chooser->exec() == 1) {
        if (QTreeWidgetItem *row = chooser->list()->currentItem()) {
            faNr_->setFieldVal(row->text(1).toUtf8().constData());
            onFaNrEntered();
        }
    }
    chooser->close();
    delete chooser;
}

void kelqOVFirma::onFaInfo()
{
    // Nothing happens unless there is both a number and a looked-up name, and the office is still
    // in the list.
    if (faNr_->fieldVal().isEmpty() || faName_->fieldVal().isEmpty())
        return;
    const ov_xml_finanzamt *fa = findFa(famt_.get(), kelq_ovReadInt(faNr_->fieldVal().toStdString()));
    if (!fa)
        return;
    auto *details = new kelqOVFamtInfo(this, *fa);
    if (!details->isOk()) {
        delete details;
        kelq_errPush("%s: new kelqOVFamtInfo() fails", KEL_LOC_FN("kelqOVFirma::onFaInfo"));
        if (kelqApp)
            kelq_failed(KEL_LOC_FN("kelqOVFirma::onFaInfo"));
        return;
    }
    details->exec();
    details->close();
    delete details;
}
