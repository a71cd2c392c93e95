// The about box: heading with maker and offices, the information table, and
// "Schließen". Texts of the user and of the system are escaped before they
// go into rich text.
#include "app/kelq_ov_info.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_deploy.h"
#include "base/kel_system.h"
#include "datafiles/ov_user.h"
#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_text_browser.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtGlobal>

namespace {

QString esc(const char *text)
{
    // A null text becomes empty. The escaping keeps markup characters in product, maker and office
    // texts from being read as rich text.
    return QString::fromUtf8(text ? text : "").toHtmlEscaped();
}

QString office(const kelqOVOffice &o)
{
    // Each office gets two top-aligned cells: name, street and town on the left; web, phone, fax
    // and mail on the right, each escaped.
    return QStringLiteral("<td valign=\"top\">%1<br>%2<br>%3</td><td valign=\"top\">%4<br>%5<br>%6<br>%7</td>")
        .arg(esc(o.name), esc(o.street), esc(o.town), esc(o.web), esc(o.phone), esc(o.fax), esc(o.mail));
}

} // namespace

kelqOVInfo::kelqOVInfo(kelqOV *ov) : kelQDialog(ov, "kelqOVInfo", true)
{
    setCaptionFmt("%s - %s", kelqApp ? kelqApp->programName() : "k.e.l. Ovanta", "Info");

    // Each arg() call fills the lowest remaining markers. The two strings take %1 and %2, the
    // first year takes %3, the current year padded to four digits takes %4, and the first two
    // offices take %5 and %6.
    heading_ = QStringLiteral("<h3>%1<br>&copy; %2 %3-%4</h3>"
                              "<table width=\"100%\" border=\"0\"><tr>%5</tr><tr>%6</tr></table>")
                   .arg(esc(kelq_ovAboutProduct), esc(kelq_ovAboutMaker))
                   .arg(kelq_ovAboutFirstYear)
                   .arg(QDate::currentDate().year(), 4, 10, QLatin1Char('0'))
                   .arg(office(kelq_ovAboutOffices[0]), office(kelq_ovAboutOffices[1]));

    // A missing user or user name leaves the Benutzer value empty.
    const ov_xml_user *user = ov->user();
    rows_ = {
        {QStringLiteral("Version:"), QString::fromUtf8(kelq_ovVersion)},
        {QStringLiteral("Benutzer:"), user && user->NAME ? QString::fromStdString(*user->NAME) : QString()},
        {QStringLiteral("Programmstand:"), QStringLiteral("%1/Qt-%2").arg(QString::fromUtf8(kel_buildId()),
                                                                         QString::fromUtf8(qVersion()))},
        {QStringLiteral("Betriebssystem:"), QString::fromStdString(kel_os_name())},
        {QStringLiteral("Programmverzeichnis:"), QString::fromUtf8(ov->ovHome())},
        {QStringLiteral("Datenverzeichnis:"), QString::fromUtf8(ov->datHome())},
    };
    // Values are kept plain in rows_ and escaped only here, so rows() gives the texts as read.
    QString table = QStringLiteral("<table width=\"100%\" border=\"0\">");
    for (const auto &[label, value] : rows_)
        table += QStringLiteral("<tr><td width=\"35%\">%1</td><td width=\"65%\">%2</td></tr>")
                     .arg(label.toHtmlEscaped(), value.toHtmlEscaped());
    table += QStringLiteral("</table>");

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 15);
    box->setSpacing(5);

    headingLabel_ = new kelQLabel(this, "heading");
    headingLabel_->setTextFormat(Qt::RichText);
    headingLabel_->setText(heading_);
    headingLabel_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    headingLabel_->setWordWrap(true);
    kelq_size(headingLabel_, 460, 180);
    auto *row = new QHBoxLayout;
    row->addWidget(headingLabel_);
    row->addStretch();
    box->addLayout(row);

    table_ = new kelQTextBrowser(this, "info");
    table_->setHtml(table);
    kelq_size(table_, 460, 150);
    table_->setMinimumSize(kelq_fitTextViewNeed(table_, table_->width(), 20));
    row = new QHBoxLayout;
    row->addWidget(table_);
    row->addStretch();
    box->addLayout(row);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    box->addWidget(line);

    close_ = new kelQPushButton("Schließen", this, "close");
    kelq_size(close_, 80, 25);
    // Closing accepts the dialog; it has no other result.
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close_);
    box->addLayout(row);

    // The size is settled before the move because the centring uses the dialog's final width and
    // height.
    adjustSize();
    move(ov->centerPos(width(), height()));
    init();
    // ok_ becomes true only after layout, placement and init(), so isOk() reports a fully built
    // box.
    ok_ = true;
}

void kelqOVInfo::init() {}
