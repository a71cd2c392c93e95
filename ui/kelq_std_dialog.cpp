// Message box: fixed layout of icon, text, line and button.
// Formatting of the text happens in the entry points (kelq_msg.cpp).
#include "ui/kelq_std_dialog.h"

#include "ui/kelq_application.h"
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
    setFixedSize(350, 230);

    auto *line = new kelQFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(2, 175, 346, 4);

    close_ = new kelQPushButton("&Schließen", this);
    close_->setGeometry(270, 190, 70, 30);
    close_->setDefault(true);
    close_->setAccelKey(Qt::Key_F12);
    close_->setAccelKey(Qt::Key_F4);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);

    browser_ = new kelQTextBrowser(this);
    browser_->setGeometry(100, 10, 240, 150);
    if (!text_.isEmpty() && !text_.startsWith(u'<'))
        browser_->setHtml(QStringLiteral("<qt>") + text_ + QStringLiteral("</qt>"));
    else
        browser_->setText(text_);

    icon_ = new kelQLabel(this);
    icon_->setGeometry(10, 10, 80, 100);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setPixmap(pixmap);
}
