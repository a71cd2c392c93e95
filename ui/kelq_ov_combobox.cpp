// Journal text box: its editor, flags, context menu, keys and flat look.
#include "ui/kelq_ov_combobox.h"

#include "ui/kelq_ov_lined.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

// A box that is not editable keeps editor_ NULL, and editorText and paintEvent check for that.
kelQOVComboBox::kelQOVComboBox(bool editable, QWidget *parent, const char *name, bool numberDuplicates,
                               bool keepSorted, int capacity)
    : kelQComboBox(editable, parent, name, numberDuplicates, keepSorted, capacity)
{
    if (editable) {
        editor_ = new kelQOVLineEdit(this, nullptr, KELQ_FT_TEXT);
        // The box takes ownership of the editor, so it is never deleted here.
        setLineEdit(editor_);
        // The toolkit switches the editor's menu off; the journal's menu is
        // the editor's own.
        editor_->setContextMenuPolicy(Qt::DefaultContextMenu);
        editor_->setFocusPolicy(Qt::StrongFocus);
    }
    setFocusPolicy(Qt::StrongFocus);
}

QString kelQOVComboBox::editorText() const
{
    // Without an editor, the box's current text stands in for the editor's value.
    return editor_ ? editor_->fieldVal() : currentText();
}

QMenu *kelQOVComboBox::createPopupMenu()
{
    // Any one of the three conditions means no menu at all, not a menu with disabled entries.
    if (!enabledLook() || (editor_ && editor_->isReadOnly()) || !isEnabled())
        return nullptr;
    QMenu *menu = newMenu(this);
    // An empty text disables the extra entries that are not marked always enabled.
    appendEntries(menu, editorText().isEmpty());
    return menu;
}

void kelQOVComboBox::keyPressEvent(QKeyEvent *e)
{
    // The key is recorded before any other handling, so a Space that opens the standard texts is
    // recorded too.
    lastKey_ = e->key();
    // The key is accepted and not passed to the base, so the Space is never typed.
    if (e->key() == Qt::Key_Space && stdTextOnSpace() && editorText().isEmpty()) {
        e->accept();
        emit openStdText();
        return;
    }
    // The signal only adds to Escape; the base still handles the key.
    if (e->key() == Qt::Key_Escape && escSignal())
        emit keyEscPressed();
    kelQComboBox::keyPressEvent(e);
    // The check runs after the base has moved the cursor, so Left fires jumpLeft when the cursor
    // ends at 0, including when it was already there.
    if (e->key() == Qt::Key_Left && editor_ && editor_->cursorPosition() == 0)
        emit jumpLeft();
}

void kelQOVComboBox::paintEvent(QPaintEvent *)
{
    // Flat: the editor fills the inside, no drop-down arrow.
    QPainter p(this);
    p.fillRect(rect(), palette().brush(QPalette::Base));
    // The rectangle is one pixel smaller than the widget so that drawRect's outline lies inside
    // it.
    const QRect inner(0, 0, width() - 1, height() - 1);
    const QColor editorBack =
        editor_ ? editor_->palette().color(editor_->backgroundRole()) : palette().color(QPalette::Base);
    p.fillRect(inner, editorBack);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(inner);
}
