// Shared building blocks of the settings, module and notes forms.
#include "app/kelq_ov_form_util.h"

#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_push_button.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHBoxLayout>

// Centres on the parent's geometry using integer halves. A parent at (100, 50) of 800 x 600 and a
// 300 x 200 widget give (100 + 400 - 150, 50 + 300 - 100) = (350, 250).
QPoint kelq_ovCentreOn(const QWidget *parent, int width, int height)
{
    if (!parent)
        return {0, 0};
    return {parent->x() + parent->width() / 2 - width / 2, parent->y() + parent->height() / 2 - height / 2};
}

kelQLabel *kelq_ovFixedLabel(const char *text, QWidget *parent, int width, int height)
{
    auto *l = new kelQLabel(text, parent);
    kelq_size(l, width, height);
    return l;
}

kelQPushButton *kelq_ovFixedButton(const char *text, QWidget *parent, int width, int height)
{
    auto *b = new kelQPushButton(text, parent);
    kelq_size(b, width, height);
    return b;
}

QFrame *kelq_ovSunkenLine(QWidget *parent)
{
    // The line is only created here; the caller adds it to a layout.
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

void kelq_ovAddButtonRow(QBoxLayout *box, std::initializer_list<QWidget *> buttons)
{
    auto *row = new QHBoxLayout;
    // The stretch comes first, so the widgets sit at the right end, in the order given.
    row->addStretch();
    for (QWidget *b : buttons)
        row->addWidget(b);
    box->addLayout(row);
}
