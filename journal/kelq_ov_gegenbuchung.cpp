// The counter-booking dialog: built, filled by the journal, run once and
// deleted. Fields keep the sizes of the form at 8 points and grow with
// their font, captions with them, so that no text is cut at larger sizes.
#include "journal/kelq_ov_gegenbuchung.h"

#include "app/kelq_ov.h"
#include "datafiles/ov_config.h"
#include "journal/kelq_ov_buchungen.h"
#include "journal/ov_journal_entry.h"
#include "journal/ov_journal_main_lookups.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_push_button.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The width a field needs to show the widest figure like mask whole, at
// least the form's width.
int fieldWidth(const QLineEdit *f, int designed, const char *mask)
{
    // The larger of the form's width and the width the field needs for the widest figures of mask.
    // For example, day_ is designed at 22; if two such digits need 26 pixels in the field's font,
    // the field gets 26.
    return std::max(designed, kelq_fitLineEditWidth(f, kelq_fitWidestFigures(f, mask)));
}

} // namespace

// The order matters. Fields are built and sized first, captions are then fitted over them, and the
// buttons and connections follow. The layout fixes the size before the dialog is centred, and ok_
// is set last, so isOk() is true only after all of this has run.
kelqOVGegenbuchung::kelqOVGegenbuchung(kelqOV *mainWindow, kelqOVBuchungen *journal)
    : kelQDialog(journal, "kelqOVGegenbuchung", true), main_(mainWindow),
      journal_(journal), lookups_(std::make_unique<ovJournalMainLookups>(mainWindow))
{
    setCaptionFmt("%s - %s", "Gegenbuchung", "k.e.l. Ovanta");
    // The KST field exists only when the configuration enables module 4 for this company.
    // Otherwise kst_ stays null, and every later use tests it.
    const bool mod4 = main_ && main_->config() && ov_config_modul_enabled(main_->config(), 4, main_->fkn());

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(12, 12, 12, 12);
    top->setSpacing(6);

    auto makeField = [this](const char *name, int type) {
        auto *f = new kelQOVLineEdit(this, name, type);
        f->setFrame(true);
        return f;
    };
    day_ = makeField("day", 4);
    month_ = makeField("month", 4);
    year_ = makeField("year", 4);
    konto_ = makeField("konto", 4);
    soll_ = makeField("soll", 4);
    haben_ = makeField("haben", 4);
    gkonto_ = makeField("gkonto", 4);
    // Return in U and KST moves on (onReturnPressed); without the signal
    // the key would stay in the field.
    u_ = makeField("u", 0);
    // U holds one character; with the return signal on, Return reaches onReturnPressed instead of
    // staying in the field.
    u_->setMaxLen(1, false);
    u_->setReturnSignal(true);
    if (mod4) {
        kst_ = makeField("kst", 0);
        kst_->setMaxLen(3, false);
        kst_->setReturnSignal(true);
    }
    beleg_ = makeField("beleg", 4);
    text_ = makeField("text", 4);
    // Every field but U and KST is read-only and can take no focus. The focus moves only among U,
    // KST and the two buttons.
    for (kelQOVLineEdit *f : {day_, month_, year_, konto_, soll_, haben_, gkonto_, beleg_, text_}) {
        f->setReadOnly(true);
        f->setFocusPolicy(Qt::NoFocus);
    }
    soll_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    haben_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Heights from the font where 20 pixels are too few; widths from the
    // widest text each field shows.
    const int h = std::max(20, kelq_fitNeed(u_).isValid() ? kelq_fitNeed(u_).height() : 20);
    // Each field's width as designed at 8 points, with the mask of the widest text it shows.
    struct Column {
        kelQOVLineEdit *field;
        int width;
        const char *mask;
    };
    const Column columns[] = {
        {day_, 22, "00"},          {month_, 22, "00"},           {year_, 34, "0000"},
        {konto_, 55, "000000000"}, {soll_, 70, "00000000000.00"}, {haben_, 70, "00000000000.00"},
        {gkonto_, 55, "000000000"}, {u_, 15, "0"},               {kst_, 30, "000"},
        {beleg_, 50, "0000000000"}, {text_, 300, ""},
    };
    // kst_ is null without module 4, and its row is skipped.
    for (const Column &c : columns)
        if (c.field)
            c.field->setFixedSize(fieldWidth(c.field, c.width, c.mask), h);

    // A caption is at least the given width and 16 pixels high, and grows when its font needs
    // more.
    auto caption = [this](const char *text, int width) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        const QSize need = kelq_fitNeed(l);
        l->setFixedSize(std::max(width, need.isValid() ? need.width() : width),
                        std::max(16, need.isValid() ? need.height() : 16));
        return l;
    };
    auto *captions = new QHBoxLayout;
    captions->setSpacing(0);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(0);
    // A caption and its fields take the wider of the two.
    auto pair = [&](QLabel *l, std::initializer_list<kelQOVLineEdit *> fs) {
        // The caption spans all of its fields; both rows have zero spacing, so summed widths line
        // up the columns.
        int w = 0;
        for (kelQOVLineEdit *f : fs)
            w += f->width();
        // Only the last field takes the surplus. For example, "Datum" against 22+22+34 = 78
        // changes nothing; a caption needing 90 widens year_ from 34 to 46.
        if (l->width() > w) {
            kelQOVLineEdit *last = *(fs.end() - 1);
            last->setFixedWidth(last->width() + l->width() - w);
            w = l->width();
        }
        l->setFixedWidth(w);
        captions->addWidget(l);
        for (kelQOVLineEdit *f : fs)
            fields->addWidget(f);
    };
    pair(caption("Datum", 78), {day_, month_, year_});
    pair(caption("Konto", konto_->width()), {konto_});
    pair(caption("Soll", soll_->width()), {soll_});
    pair(caption("Haben", haben_->width()), {haben_});
    pair(caption("GKonto", gkonto_->width()), {gkonto_});
    pair(caption("U", u_->width()), {u_});
    if (kst_) {
        kstCaption_ = caption("KST", kst_->width());
        pair(kstCaption_, {kst_});
    }
    pair(caption("Beleg", beleg_->width()), {beleg_});
    pair(caption("Text", text_->width()), {text_});
    // The stretches keep both rows left-aligned, so each caption stays above its fields.
    captions->addStretch(1);
    fields->addStretch(1);
    top->addLayout(captions);
    top->addLayout(fields);

    auto *line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    top->addWidget(line);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new kelQPushButton("Abbrechen", this, "cancel");
    save_ = new kelQPushButton("Speichern", this, "save");
    for (kelQPushButton *b : {cancel_, save_}) {
        const QSize need = kelq_fitNeed(b);
        b->setFixedSize(std::max(80, need.isValid() ? need.width() : 80),
                        std::max(25, need.isValid() ? need.height() : 25));
        buttons->addWidget(b);
    }
    top->addLayout(buttons);

    // One character in U (fieldFull) moves on just as Return does.
    connect(u_, &QLineEdit::returnPressed, this, &kelqOVGegenbuchung::onReturnPressed);
    connect(u_, &kelQLineEdit::fieldFull, this, &kelqOVGegenbuchung::onReturnPressed);
    if (kst_) {
        connect(kst_, &QLineEdit::returnPressed, this, &kelqOVGegenbuchung::onReturnPressed);
        connect(kst_, &kelQLineEdit::fieldFull, this, &kelqOVGegenbuchung::onReturnPressed);
    }
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // "Speichern" accepts only through checkValues; "Abbrechen" rejects directly.
    connect(save_, &QPushButton::clicked, this, &kelqOVGegenbuchung::checkValues);

    // The dialog takes its layout's size and cannot be resized. adjustSize applies that size
    // before it is centred.
    top->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (main_)
        move(main_->centerPos(top->sizeHint().width(), top->sizeHint().height()));
    init();
    ok_ = true;
}

kelqOVGegenbuchung::~kelqOVGegenbuchung() = default;

void kelqOVGegenbuchung::init()
{
    // U is the first field that can be typed into.
    u_->setFocus();
}

void kelqOVGegenbuchung::showFixedKeys(const QString &u, const QString &kst)
{
    // Once set, checkValues skips the check and Return only moves to "Speichern".
    keysFixed_ = true;
    // kst_ may be null, and its pair is then skipped. Both fields lose their focus so that nothing
    // can be typed over.
    for (auto [f, text] : {std::pair{u_, u}, std::pair{kst_, kst}}) {
        if (!f)
            continue;
        f->setFieldVal(text.toUtf8().constData());
        f->setReadOnly(true);
        f->setFocusPolicy(Qt::NoFocus);
    }
    save_->setFocus();
}

void kelqOVGegenbuchung::checkValues()
{
    // Fixed keys are the stored ones, shown only: nothing of them is taken.
    if (!keysFixed_ && journal_) {
        // The journal's entry line checks U and KST; without a KST field an empty string stands
        // for it.
        const std::optional<ovJournalFault> fault =
            journal_->line().checkCounterKeys(u_->fieldVal(), kst_ ? kst_->fieldVal() : QString(), *lookups_);
        if (fault) {
            // The error goes to KST only when the fault names it and the field exists, otherwise
            // to U. The dialog stays open.
            kelq_validateErr(fault->field == OVJ_KST && kst_ ? kst_ : u_, "%s", fault->message.c_str());
            return;
        }
    }
    accept();
}

void kelqOVGegenbuchung::onReturnPressed()
{
    // With fixed keys there is nothing to type, so Return only reaches "Speichern".
    if (keysFixed_) {
        save_->setFocus();
        return;
    }
    // The dialog's focus child, also while another window is active.
    const QWidget *at = focusWidget();
    // A field moved into is typed over, as in the entry line.
    auto enter = [](kelQOVLineEdit *f) {
        f->setFocus();
        f->selectAll();
    };
    // Return moves U to KST, or straight to "Speichern" without KST, and KST to "Speichern". From
    // any other widget the focus goes back to U.
    if (at == u_) {
        if (kst_)
            enter(kst_);
        else
            save_->setFocus();
    } else if (kst_ && at == kst_) {
        save_->setFocus();
    } else {
        enter(u_);
    }
}
