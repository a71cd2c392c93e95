// Building blocks of the main window's small forms.
#include "app/kelq_ov_form_rows.h"

#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_push_button.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>

#include <vector>

// The size is set last through kelq_size, after the length limit and the Return signal, so the
// returned field is ready to place in a row.
kelQLineEdit *kelq_ovField(QWidget *parent, const char *name, int fieldType, int maxLen, int w, int h)
{
    auto *f = new kelQLineEdit(parent, name, fieldType);
    f->setMaxLen(maxLen, false);
    f->setReturnSignal(true);
    kelq_size(f, w, h);
    return f;
}

kelQPushButton *kelq_ovButton(const char *text, QWidget *parent, const char *name)
{
    auto *b = new kelQPushButton(text, parent, name);
    kelq_size(b, 80, 25);
    return b;
}

QHBoxLayout *kelq_ovRow(std::initializer_list<QWidget *> left, std::initializer_list<QWidget *> right)
{
    auto *r = new QHBoxLayout;
    for (QWidget *w : left)
        r->addWidget(w);
    // The stretch takes all spare width, so the left widgets hug the left edge and the right ones
    // the right edge. With an empty left list, as the foot uses, the row is right-aligned.
    r->addStretch();
    for (QWidget *w : right)
        r->addWidget(w);
    return r;
}

void kelq_ovAddFoot(QWidget *form, QBoxLayout *box, std::initializer_list<QWidget *> buttons)
{
    // The line is a child of form, so it is destroyed with the form even though only the layout
    // places it.
    auto *line = new QFrame(form);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    box->addWidget(line);
    box->addLayout(kelq_ovRow({}, buttons));
}

kelQPushButton *kelq_ovAddCancelOk(QDialog *form, QBoxLayout *box)
{
    auto *cancel = kelq_ovButton("Abbrechen", form, "cancel");
    auto *ok = kelq_ovButton("OK", form, "ok");
    kelq_ovAddFoot(form, box, {cancel, ok});
    // Only Abbrechen is wired here. OK is returned unconnected, so the caller decides when the
    // form is accepted, and until then OK does nothing.
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
    return ok;
}

void kelq_ovFocusNext(QWidget *form, std::initializer_list<QWidget *> order)
{
    // The list is copied into a vector for indexed access. An empty order skips the loop, so the
    // modulo below never divides by zero.
    const std::vector<QWidget *> seq(order);
    QWidget *focus = form->focusWidget();
    for (size_t i = 0; i < seq.size(); ++i) {
        if (seq[i] == focus) {
            // The modulo wraps from the last widget to the first. For example, with three widgets
            // and focus on the third, (2 + 1) % 3 = 0 moves it to the first. A focus widget that
            // is not in order, or no focus at all, leaves the focus unchanged.
            seq[(i + 1) % seq.size()]->setFocus();
            return;
        }
    }
}
