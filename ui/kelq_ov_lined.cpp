// Journal entry field: flags, context menu, paste and keys.
#include "ui/kelq_ov_lined.h"

#include "ui/kelq_msg.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

// An empty clipboard is never offered. A number field is offered only a value that reads as
// non-zero, so a clipboard reading as 0 gives no paste entry.
bool kelq_ovPasteOffered(int fieldType, const QString &clip)
{
    if (clip.isEmpty())
        return false;
    const std::string text = clip.toStdString();
    switch (fieldType) {
    case KELQ_FT_UINT:
    case KELQ_FT_INT:
        return kelq_atol(text) != 0;
    case KELQ_FT_UDEC:
    case KELQ_FT_DEC:
    case KELQ_FT_UAMOUNT:
    case KELQ_FT_AMOUNT:
        return kelq_atof(text) != 0.0;
    default:
        return true;
    }
}

kelQOVLineEdit::kelQOVLineEdit(QWidget *parent, const char *name, int fieldType)
    : kelQLineEdit(parent, name, fieldType)
{
    setEntryLineWay(true);
}

QMenu *kelQOVLineEdit::createPopupMenu()
{
    // The caller gets no menu at all for a read-only or disabled field.
    if (isReadOnly() || !isEnabled())
        return nullptr;
    QMenu *menu = newMenu(this);
    // This check only decides whether the entry is shown; onPaste reads the clipboard again when
    // the entry is chosen.
    if (kelq_ovPasteOffered(fieldType(), QGuiApplication::clipboard()->text())) {
        QAction *paste = kelq_addMenuAction(menu, QStringLiteral("&Einfügen"), QKeySequence(Qt::CTRL | Qt::Key_V));
        connect(paste, &QAction::triggered, this, &kelQOVLineEdit::onPaste);
    }
    // The extra entries look at the field's current value, not at the clipboard.
    appendEntries(menu, fieldVal().isEmpty());
    return menu;
}

void kelQOVLineEdit::contextMenuEvent(QContextMenuEvent *e)
{
    // The event is accepted even when no menu is built, so it does not travel on to the parent
    // widget.
    e->accept();
    QMenu *menu = createPopupMenu();
    if (!menu)
        return;
    // popup does not block, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void kelQOVLineEdit::onPaste()
{
    QString clip = QGuiApplication::clipboard()->text();
    if (clip.isEmpty())
        return;
    const int type = fieldType();
    const bool decimal = type == KELQ_FT_UDEC || type == KELQ_FT_DEC || type == KELQ_FT_UAMOUNT
                         || type == KELQ_FT_AMOUNT;
    // The characters typing would have given, or none: a comma where it
    // becomes a point, the euro sign as "EUR" where it can be typed.
    if (decimal || type == KELQ_FT_DATE || type == KELQ_FT_DATENUM)
        clip.replace(QLatin1Char(','), QLatin1Char('.'));
    // The euro sign becomes "EUR" only where the field would accept the euro sign as a typed
    // character.
    if (typedCharAllowed(0x20AC))
        clip.replace(QChar(0x20AC), QStringLiteral("EUR"));
    // The pasted text is appended after the existing value; the cursor position is not used.
    const QString result = fieldVal() + clip;
    bool ok = true;
    // A single character above 0xFF, or one the field would refuse when typed, refuses the whole
    // paste.
    for (char32_t c : clip.toUcs4())
        ok = ok && c <= 0xFF && typedCharAllowed(c);
    // The point count covers the joined result: a value "1.5" plus a pasted "2.3" gives "1.52.3"
    // with two points, which is refused.
    if (decimal && result.count(QLatin1Char('.')) > 1)
        ok = false;
    if (!ok) {
        // The refusal is given the clipboard text as it was, before the comma and euro
        // replacements.
        refusePasted(QGuiApplication::clipboard()->text());
        return;
    }
    // Too long, it is refused with the sentence, or taken whole where the
    // field's check refuses it: never cut.
    if (result.size() > maxLength() && !staysWhenFull()) {
        kelq_validateErr(this, "%s", tooLongMessage().c_str());
        return;
    }
    setFieldVal(result.toUtf8().constData());
}

bool kelQOVLineEdit::event(QEvent *e)
{
    // Accepting the ShortcutOverride delivers plain Escape to the field as a key press, so the
    // window's Escape shortcut does not run.
    if (e->type() == QEvent::ShortcutOverride && escSignal()) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier) {
            e->accept();
            return true;
        }
    }
    return kelQLineEdit::event(e);
}

void kelQOVLineEdit::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Left:
        // The base moves the cursor first; jumpLeft fires when the cursor ends at 0. Left never
        // reaches the shared base call at the end of the switch.
        kelQLineEdit::keyPressEvent(e);
        if (cursorPosition() == 0)
            emit jumpLeft();
        return;
    case Qt::Key_Space:
        // The Space is accepted and not passed on, so it is not typed into the empty field.
        if (stdTextOnSpace() && fieldVal().isEmpty()) {
            e->accept();
            emit openStdText();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (escSignal())
            emit keyEscPressed();
        break;
    case Qt::Key_F7:
        // F7 is always reported, and the base handler still gets the key after the signal.
        emit keyF7Pressed();
        break;
    default:
        break;
    }
    kelQLineEdit::keyPressEvent(e);
}
