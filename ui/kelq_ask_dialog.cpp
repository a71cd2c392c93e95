// Question box: fixed layout, button keys and arrow navigation.
// The result mapping (0 to 13) belongs to kelq_askBox, not here.
#include "ui/kelq_ask_dialog.h"

#include "ui/kelq_accel.h"
#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_frame.h"
#include "ui/kelq_icons.h"
#include "ui/kelq_kbd_navigate.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_std_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>

#include <algorithm>
#include <set>

// Widgets are placed in fixed form coordinates, then the text height is fitted. The buttons are
// placed below wherever the line ends up, and the whole box is fitted last.
kelqAskDialog::kelqAskDialog(const char *b1, const char *b2, const char *b3, int defaultButton,
                             const char *text)
    : kelQDialog(nullptr, nullptr, true, kelq_messageDialogFlags()),
      text_(QString::fromUtf8(text ? text : "")), default_(defaultButton),
      seq_(std::make_unique<kelqKbdNavigateSeq>(nullptr))
{
    setCaptionFmt("%s - %s", kelqApp->programName(), "Frage");

    auto *line = new kelQFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    kelq_place(line, 2, 150, 396, 4);

    auto *icon = new kelQLabel(this);
    kelq_place(icon, 10, 10, 65, 130);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(kelq_questionPixmap());

    textLabel_ = new kelQLabel(this);
    kelq_place(textLabel_, 85, 10, 305, 130);
    textLabel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    textLabel_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    textLabel_->setWordWrap(true);
    textLabel_->setAutoFillBackground(true);
    QPalette white = textLabel_->palette();
    white.setColor(QPalette::Window, Qt::white);
    textLabel_->setPalette(white);
    textLabel_->setText(text_);
    // A longer question pushes the line and the buttons down, up to about
    // 20 lines of text.
    const int maxHeight = 20 * textLabel_->fontMetrics().lineSpacing() + 2 * textLabel_->frameWidth();
    // The height cap is the spacing of 20 lines plus both frame edges. Example: a spacing of 13
    // and a frame of 1 give 262.
    kelq_fitGrowDown(textLabel_, std::min(textLabel_->heightForWidth(textLabel_->width()), maxHeight));

    const std::array<QString, 3> texts = kelq_askButtonTexts(b1, b2, b3);
    const int xs[3] = {10, 140, 270};
    void (kelqAskDialog::*handlers[3])() = {&kelqAskDialog::pb1Clicked, &kelqAskDialog::pb2Clicked,
                                         &kelqAskDialog::pb3Clicked};
    for (int i = 0; i < 3; ++i) {
        const QString &t = texts[i];
        if (t.isNull())
            continue;
        const bool disabled = t.startsWith(u'@');
        auto *pb = new kelQPushButton(this);
        pb->setText(disabled ? t.mid(1) : t);
        buttons_[i] = pb;
        kelq_place(pb, xs[i], 160, 120, 30);
        // The y is recomputed from the line's bottom plus a gap, so the buttons follow the line
        // after the text growth.
        pb->move(pb->x(), line->geometry().bottom() + 1 + kelq_fitY(this, 6));
        pb->setEnabled(!disabled);
        pb->setAutoDefault(true);
        // Routes arrow keys pressed on a button into arrowKey before the button handles them.
        pb->installEventFilter(this);
        connect(pb, &QPushButton::clicked, this, handlers[i]);
        seq_->add(pb, i + 1);
        // A defaultButton outside 1–3, or naming a left-out button, focuses nothing.
        if (i + 1 == defaultButton)
            pb->setFocus();
    }
    kelq_fitDialog(this, 400, 200);
    // Stretches the line to the fitted width, keeping equal margins.
    line->resize(width() - 2 * line->x(), line->height());
    // reject() ends the box with 0.
    auto *f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(f12, &QShortcut::activated, this, &QDialog::reject);
}

// The first pass keeps each text's own '&' letter if no earlier button holds it. Otherwise it
// removes that '&' and marks the text. The second pass gives each marked text its first free ASCII
// letter or digit. Example: "&Ja", "&Jetzt" becomes "&Ja", "J&etzt".
std::array<QString, 3> kelq_askButtonTexts(const char *b1, const char *b2, const char *b3)
{
    std::array<QString, 3> out;
    std::array<bool, 3> needs{};
    const char *given[3] = {b1, b2, b3};
    std::set<int> taken;
    for (size_t i = 0; i < 3; ++i) {
        if (!given[i])
            continue;
        out[i] = QString::fromUtf8(given[i]);
        if (kelq_mnemonicChar(out[i]) == 0) {
            needs[i] = true;
            continue;
        }
        // A letter an earlier button has already is given up: Alt with it
        // would answer for the earlier one only.
        if (int key = kelq_accelKey(kelq_mnemonicChar(out[i])); key && taken.insert(key).second)
            continue;
        for (qsizetype at = 0; at + 1 < out[i].size(); ++at) {
            if (out[i][at] != u'&')
                continue;
            if (out[i][at + 1] == u'&') {
                ++at;
                continue;
            }
            out[i].remove(at, 1);
            break;
        }
        needs[i] = true;
    }
    for (size_t i = 0; i < 3; ++i) {
        if (!needs[i])
            continue;
        QString &t = out[i];
        // The leading '@' is skipped so the disabled marker never becomes the letter. A text with
        // no free character stays without '&'.
        for (qsizetype at = t.startsWith(u'@') ? 1 : 0; at < t.size(); ++at) {
            const char16_t c = t[at].unicode();
            const int key = c < 128 ? kelq_accelKey(c) : 0;
            if (key && taken.insert(key).second) {
                t.insert(at, u'&');
                break;
            }
        }
    }
    return out;
}

// The sequence goes before the buttons it refers to.
kelqAskDialog::~kelqAskDialog()
{
    seq_.reset();
}

// i counts from 1, matching the done() codes of the buttons.
kelQPushButton *kelqAskDialog::button(int i) const
{
    return i >= 1 && i <= 3 ? buttons_[i - 1] : nullptr;
}

void kelqAskDialog::pb1Clicked()
{
    done(KELQ_ASK_B1);
}

void kelqAskDialog::pb2Clicked()
{
    done(KELQ_ASK_B2);
}

void kelqAskDialog::pb3Clicked()
{
    done(KELQ_ASK_B3);
}

// Left and Right are consumed even when the sequence gives no target.
bool kelqAskDialog::arrowKey(QKeyEvent *e)
{
    if (e->key() != Qt::Key_Left && e->key() != Qt::Key_Right)
        return false;
    QWidget *focus = QApplication::focusWidget();
    QWidget *to = e->key() == Qt::Key_Left ? seq_->prev(focus) : seq_->next(focus);
    if (to)
        to->setFocus(Qt::TabFocusReason);
    return true;
}

// The buttons would move the focus along the Tab chain themselves; the box
// walks its own sequence instead.
bool kelqAskDialog::eventFilter(QObject *watched, QEvent *e)
{
    // Returning true keeps the button from handling the arrow itself.
    if (e->type() == QEvent::KeyPress && arrowKey(static_cast<QKeyEvent *>(e)))
        return true;
    return kelQDialog::eventFilter(watched, e);
}

// Covers arrow keys pressed while the box itself has the focus.
void kelqAskDialog::keyPressEvent(QKeyEvent *e)
{
    if (!arrowKey(e))
        kelQDialog::keyPressEvent(e);
}
