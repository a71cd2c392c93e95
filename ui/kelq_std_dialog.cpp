// Message box: fixed layout of icon, text, line and button.
// Formatting of the text happens in the entry points (kelq_msg.cpp).
#include "ui/kelq_std_dialog.h"

#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_frame.h"
#include "ui/kelq_icons.h"
#include "ui/kelq_label.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_text_browser.h"

Qt::WindowFlags kelq_messageDialogFlags()
{
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
           | Qt::WindowCloseButtonHint;
}

kelqStdDialog::kelqStdDialog(int type, const char *text)
    : kelQDialog(nullptr, nullptr, true, kelq_messageDialogFlags()), type_(type),
      text_(QString::fromUtf8(text ? text : ""))
{
    const char *suffix = type == 1 ? "Warnung" : type == 3 ? "Fehler" : "Info";
    const QPixmap &pixmap = type == 1 ? kelq_warnPixmap() : type == 3 ? kelq_errorPixmap() : kelq_infoPixmap();
    setCaptionFmt("%s - %s", kelqApp->programName(), suffix);

    auto *line = new kelQFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    kelq_place(line, 2, 175, 346, 4);

    close_ = new kelQPushButton("&Schließen", this);
    kelq_place(close_, 270, 190, 70, 30);
    close_->setDefault(true);
    close_->setAccelKey(Qt::Key_F12);
    close_->setAccelKey(Qt::Key_F4);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);

    browser_ = new kelQTextBrowser(this);
    kelq_place(browser_, 100, 10, 240, 150);
    if (!text_.isEmpty() && !text_.startsWith(u'<'))
        browser_->setHtml(QStringLiteral("<qt>") + text_ + QStringLiteral("</qt>"));
    else
        browser_->setText(text_);
    // The box grows to its text, up to about 20 lines; only a longer text
    // scrolls. The line and the button move down and right with it.
    const QSize need = kelq_fitTextViewNeed(browser_, kelq_fitX(this, 480), 20);
    kelq_fitGrowRight(browser_, need.width());
    kelq_fitGrowDown(browser_, need.height());

    icon_ = new kelQLabel(this);
    kelq_place(icon_, 10, 10, 80, 100);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setPixmap(pixmap);
    kelq_fitDialog(this, 350, 230);
    line->resize(width() - 2 * line->x(), line->height());
    close_->move(width() - close_->width() - kelq_fitX(this, 10), close_->y());
}
