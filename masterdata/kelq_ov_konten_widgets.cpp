// Least sizes of the master-data forms' widgets.
#include "masterdata/kelq_ov_konten_widgets.h"

#include "app/kelq_ov_form_rows.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_push_button.h"

#include <QFontMetrics>
#include <QSizePolicy>
#include <QString>

#include <algorithm>

void kelq_ovAtLeast(QWidget *w, int width, int height)
{
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->setMinimumSize(width, height);
    w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

kelQLabel *kelq_ovLabelAtLeast(const char *text, QWidget *parent, int width, int height)
{
    auto *l = new kelQLabel(text, parent);
    kelq_ovAtLeast(l, width, height);
    return l;
}

kelQPushButton *kelq_ovButtonAtLeast(const char *text, QWidget *parent, int width, int height)
{
    auto *b = new kelQPushButton(text, parent);
    kelq_ovAtLeast(b, width, height);
    return b;
}

kelQLineEdit *kelq_ovFieldAtLeast(QWidget *parent, const char *name, int fieldType, int maxLen, int width, int height)
{
    kelQLineEdit *f = kelq_ovField(parent, name, fieldType, maxLen, width, height);
    // The field's digits in its font, plus room for frame and margins.
    const int digits = f->fontMetrics().horizontalAdvance(QString(std::min(maxLen, 12), QLatin1Char('9'))) + 12;
    // A line edit's own size hint is far wider than a short field: only the
    // height follows it.
    f->setFixedSize(std::max(width, digits), std::max(height, f->sizeHint().height()));
    return f;
}
