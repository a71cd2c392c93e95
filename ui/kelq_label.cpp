// Label: constructors, formatted text, underlined letter without a buddy.
// Rich text is painted by the toolkit as usual.
#include "ui/kelq_label.h"

#include "base/kel_format.h"

#include <QPainter>
#include <QStyle>

#include <cstdarg>

kelQLabel::kelQLabel(QWidget *parent, const char *name) : QLabel(parent)
{
    // Without a name the object name is left unset.
    if (name)
        setObjectName(QString::fromUtf8(name));
}

kelQLabel::kelQLabel(QWidget *buddy, const char *text, QWidget *parent, const char *name)
    : kelQLabel(text, parent, name)
{
    setBuddy(buddy);
}

kelQLabel::kelQLabel(const char *text, QWidget *parent, const char *name) : kelQLabel(parent, name)
{
    setText(QString::fromUtf8(text ? text : ""));
}

void kelQLabel::setTextFmt(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = kel_vformat(fmt, ap);
    va_end(ap);
    setText(QString::fromStdString(text));
}

void kelQLabel::setMnemonicLook(bool on)
{
    mnemonicLook_ = on;
    update();
}

// Draws the text itself only when the look is on, no buddy is set and the text is not rich text.
void kelQLabel::paintEvent(QPaintEvent *e)
{
    // With a buddy the toolkit already underlines the letter, so its own painting is used.
    if (!mnemonicLook_ || buddy() || textFormat() == Qt::RichText) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    // The text goes into the contents rectangle shrunk by the margin on each side.
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Qt::TextShowMnemonic makes drawItemText hide the '&' and underline the letter after it.
    // visualAlignment mirrors left and right in a right-to-left layout.
    int align = QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextShowMnemonic;
    style()->drawItemText(&p, r, align, palette(), isEnabled(), text(), foregroundRole());
}
