// The evaluation run dialog.
#include "exchange/kelq_ov_run.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_form_rows.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_firma.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_text_edit.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <sys/stat.h>

namespace {

constexpr int kTestCompany = 299998;

bool dirOfExists(const QString &file)
{
    return QFileInfo(file).dir().exists();
}

// The designed size, grown to what the text needs at the font in use: the
// designed sizes were made for narrower fonts than the desktop's. Buttons
// grow by their text only, fields by their height only.
void fitText(QWidget *w)
{
    QSize need = w->sizeHint();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        need.setWidth(b->fontMetrics().horizontalAdvance(b->text()) + 12);
    else if (qobject_cast<QLineEdit *>(w))
        need.setWidth(0);
    w->setFixedSize(w->size().expandedTo(need));
}

QHBoxLayout *row(std::initializer_list<QWidget *> left, std::initializer_list<QWidget *> right)
{
    QHBoxLayout *r = kelq_ovRow(left, right);
    r->setSpacing(6);
    return r;
}

// A row of the form: the label, the field taking the row's width, and "..."
// or a gap as wide.
QHBoxLayout *fieldRow(QWidget *label, QWidget *field, QWidget *end)
{
    auto *r = new QHBoxLayout;
    r->setSpacing(6);
    r->addWidget(label);
    r->addWidget(field, 1);
    r->addWidget(end);
    return r;
}

// The width a line edit needs to show text whole: the text, the edit's
// margins and the style's frame (as the edit's own size hint counts them).
int widthToShow(const QLineEdit *e, const QString &text)
{
    const QFontMetrics fm = e->fontMetrics();
    const QMargins tm = e->textMargins();
    const QMargins cm = e->contentsMargins();
    const int margins = 2 * 2 + tm.left() + tm.right() + cm.left() + cm.right();
    const int frame = e->sizeHint().width() - (fm.horizontalAdvance(QLatin1Char('x')) * 17 + margins);
    return fm.horizontalAdvance(text) + margins + std::max(frame, 0) + 2;
}

} // namespace

QString kelq_ovRunFileName(const QString &datHome, int fkn, int jahr, int von, int bis)
{
    if (bis != 0)
        return datHome + u'/' + QString::fromLatin1(KEL_DD_MAIL) + QString::asprintf("/%06d_%04d_%02d-%02d.ov2", fkn, jahr, von, bis);
    return datHome + u'/' + QString::fromLatin1(KEL_DD_MAIL) + QString::asprintf("/%06d_%04d_%02d.ov2", fkn, jahr, von);
}

kelqOVRun::kelqOVRun(kelqOV *parent) : kelQDialog(parent, "kelqOVRun", true), ov_(parent)
{
    setCaptionFmt("%s%s%s", "k.e.l. Ovanta", " - ", "Auswertung erstellen");
    defaultFile_ = kelq_ovRunFileName(QString::fromUtf8(parent->datHome()), parent->fkn(), parent->zrJahr(),
                                      parent->zrVon(), parent->zrBis());
    const bool testCompany = parent->fkn() == kTestCompany;

    std::vector<kelQLabel *> gaps; // the empty labels that align the rows with "..."
    auto gap = [&] {
        gaps.push_back(kelq_ovFixedLabel("", this, 20, 20));
        return gaps.back();
    };
    std::vector<kelQLabel *> labels; // the labels of the field rows
    auto label = [&](const char *text) {
        labels.push_back(kelq_ovFixedLabel(text, this, 150, 20));
        return labels.back();
    };
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);

    kind_ = new kelQComboBox(false, this, "auswertungsart");
    kind_->setFixedSize(200, 25);
    kind_->setReturnSignal(true);
    kind_->insertItem(kelq_ovRunKinds[0], 0, 0);
    if (!testCompany)
        kind_->insertItem(kelq_ovRunKinds[1], 1, 1);
    box->addLayout(fieldRow(label("Auswertungsart:"), kind_, gap()));

    way_ = new kelQComboBox(false, this, "versandart");
    way_->setFixedSize(200, 25);
    way_->setReturnSignal(true);
    for (int i = 0; i < 3; ++i)
        way_->insertItem(kelq_ovRunWays[i], i, i);
    way_->setCurrentIndex(2);
    if (const ov_xml_config *c = parent->config(); c && c->TRANSART) {
        const int at = way_->findText(c->TRANSART->c_str());
        if (at >= 0)
            way_->setCurrentIndex(at);
    }
    box->addLayout(fieldRow(label("Versandart:"), way_, gap()));

    email_ = kelq_ovField(this, "email", KELQ_FT_TEXT, 128, 200, 20);
    if (const f_xml_firma *f = parent->firma(); f && f->ADR && f->ADR->EMAIL) {
        const std::string &mail = *f->ADR->EMAIL;
        if (!(testCompany && mail.find(kelq_ovOwnMailDomain) != std::string::npos))
            email_->setFieldVal(mail.c_str());
    }
    box->addLayout(fieldRow(label("E-Mail für Rücksendung:"), email_, gap()));

    file_ = kelq_ovField(this, "dateiname", KELQ_FT_TEXT, 128, 200, 20);
    file_->setEnabled(false);
    fileButton_ = kelq_ovFixedButton("...", this, 20, 20);
    fileButton_->setEnabled(false);
    box->addLayout(fieldRow(label("Dateiname:"), file_, fileButton_));

    box->addLayout(row({kelq_ovFixedLabel("Mitteilung an k.e.l.:", this, 150, 20)}, {}));
    message_ = new kelQTextEdit(this, "mitteilung");
    message_->setAcceptRichText(false);
    message_->setMinimumWidth(380);
    message_->setFixedHeight(100);
    box->addWidget(message_);

    cancel_ = kelq_ovButton("Abbrechen", this, "abbrechen");
    run_ = kelq_ovButton("Auswerten", this, "auswerten");
    kelq_ovAddFoot(this, box, {cancel_, run_});

    connect(kind_, &kelQComboBox::returnPressed, this, &kelqOVRun::onReturnPressed);
    connect(way_, &kelQComboBox::returnPressed, this, &kelqOVRun::onReturnPressed);
    connect(way_, qOverload<int>(&QComboBox::activated), this, &kelqOVRun::onVersArtChanged);
    connect(email_, &QLineEdit::returnPressed, this, &kelqOVRun::onReturnPressed);
    connect(email_, &kelQLineEdit::fieldFull, this, &kelqOVRun::onReturnPressed);
    connect(file_, &QLineEdit::returnPressed, this, &kelqOVRun::onReturnPressed);
    connect(file_, &kelQLineEdit::fieldFull, this, &kelqOVRun::onReturnPressed);
    connect(fileButton_, &QPushButton::clicked, this, &kelqOVRun::onFname);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(run_, &QPushButton::clicked, this, &kelqOVRun::runAccepted);

    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) ||
            qobject_cast<QLineEdit *>(w))
            fitText(w);
    // The fields of the rows keep one left edge and one width, the width of
    // the window: wide enough for the whole default file name, as far as
    // the screen has room (beyond that the name shows from its start), and
    // wider when the user widens the window.
    int labelWidth = 0;
    for (kelQLabel *l : labels)
        labelWidth = std::max(labelWidth, l->width());
    for (kelQLabel *l : labels)
        l->setFixedWidth(labelWidth);
    int fieldWidth = 0;
    for (QWidget *w : {static_cast<QWidget *>(kind_), static_cast<QWidget *>(way_), static_cast<QWidget *>(email_),
                       static_cast<QWidget *>(file_)})
        fieldWidth = std::max(fieldWidth, w->width());
    for (kelQLabel *gap : gaps)
        gap->setFixedWidth(fileButton_->width());
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int room = screen.width() * 9 / 10 - labelWidth - fileButton_->width() - 2 * 6 - 2 * 15;
    fieldWidth = std::max(fieldWidth, std::min(widthToShow(file_, defaultFile_), room));
    for (QWidget *w : {static_cast<QWidget *>(kind_), static_cast<QWidget *>(way_), static_cast<QWidget *>(email_),
                       static_cast<QWidget *>(file_)}) {
        w->setMinimumWidth(fieldWidth);
        w->setMaximumWidth(QWIDGETSIZE_MAX);
        w->setSizePolicy(QSizePolicy::Expanding, w->sizePolicy().verticalPolicy());
    }
    adjustSize();
    move(parent->centerPos(width(), height()));
    init();
    ok_ = true;
}

void kelqOVRun::init()
{
    onVersArtChanged(way_->currentIndex());
    file_->setFieldVal(defaultFile_.toUtf8().constData());
    // A name wider than the field shows its start, where it says which
    // directory it goes to; the end is cut.
    file_->setCursorPosition(0);
}

void kelqOVRun::onReturnPressed()
{
    QWidget *focus = focusWidget();
    if (focus == kind_)
        way_->setFocus();
    else if (focus == way_)
        email_->setFocus();
    else if (focus == email_)
        (file_->isEnabled() ? static_cast<QWidget *>(file_) : run_)->setFocus();
}

void kelqOVRun::onVersArtChanged(int index)
{
    file_->setEnabled(index == 0);
    fileButton_->setEnabled(index == 0);
}

void kelqOVRun::onFname()
{
    const QString tmp = QString::fromStdString(kel_dd_path(ov_->datHome(), KEL_DD_TMP));
    if (!QFileInfo(tmp).isDir() && ::mkdir(tmp.toUtf8().constData(), 0700) != 0) {
        kelq_errPush("%s: %s; %s", KEL_LOC_FN("kelqOVRun::onFname"), tmp.toUtf8().constData(),
                     kel_errno_text("mkdir()").c_str());
        kelq_failed(KEL_LOC_FN("kelqOVRun::onFname"));
        return;
    }
    const QString name =
        kelq_getSaveFileName(this, defaultFile_, QStringLiteral("*.ov2"), QStringLiteral("Sichern unter..."));
    if (name.isEmpty())
        return;
    file_->setFieldVal(name.toUtf8().constData());
    file_->setCursorPosition(0);
    if (!dirOfExists(name)) {
        kelq_errPush("%s: Ungültiger Dateiname (%s)", KEL_LOC_FN("kelqOVRun::onFname"), name.toUtf8().constData());
        kelq_failed(KEL_LOC_FN("kelqOVRun::onFname"));
        file_->setFieldVal("");
    }
}

void kelqOVRun::runAccepted()
{
    if (way_->currentIndex() == 0 && file_->fieldVal().isEmpty()) {
        kelq_validateErr(file_, "Das Feld darf nicht leer sein");
        return;
    }
    if (email_->fieldVal().isEmpty()) {
        kelq_validateErr(email_, "Das Feld darf nicht leer sein");
        return;
    }
    const QString name = file_->fieldVal();
    if (!dirOfExists(name)) {
        // The box shows rich text: a line feed would run the name on after
        // the colon, and a name's '<' or '&' would be read as markup.
        kelq_errorBox("Ungültiger Dateiname:<br>%s", name.toHtmlEscaped().toUtf8().constData());
        return;
    }
    accept();
}
