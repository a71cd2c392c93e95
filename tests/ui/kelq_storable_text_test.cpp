// Every text input holds only storable text on every way in (keys, each
// paste, the selection, drops, input methods), and beeps for what it
// leaves out: the typed and the journal's fields, the editable and the
// journal's text boxes, the multi-line field and the rich-text editor. The
// filter itself is a table.
#include "kelq_field_testutil.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_ov_combobox.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_storable_text.h"
#include "ui/kelq_text_edit.h"

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace kelq_test;

namespace {

TEST(StorableText, EuroBecomesEURAndOtherCharactersBeyondLatin1GoOut)
{
    const struct {
        const char *in;
        const char *out;
        bool dropped;
    } cases[] = {
        {"", "", false},
        {"Grüße, 5 µm ÿ", "Grüße, 5 µm ÿ", false},
        {"50 \u20ac", "50 EUR", false},
        {"Kosten \u2013 50 \u20ac \u201enetto\u201c", "Kosten  50 EUR netto", true},
        {"\U0001F600a", "a", true},
        {"\u0151\u2014", "", true},
        // Control characters that no file keeps: DEL and the C1 ones.
        {"a\x7F" "b\u0080c\u009Fd", "abcd", true},
        {"Tab\tstays", "Tab\tstays", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        bool dropped = !c.dropped;
        EXPECT_EQ(kelq_storableText(QString::fromUtf8(c.in), &dropped), QString::fromUtf8(c.out));
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(kelq_isStorableText(QString::fromUtf8(c.in)), QString::fromUtf8(c.in) == QString::fromUtf8(c.out));
    }
}

// The widget that takes the input: a combo box's editor, a scroll area's
// viewport for mouse and drop events, else the widget itself.
QWidget *inputOf(QWidget *w, bool mouse)
{
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->lineEdit();
    if (auto *a = qobject_cast<QAbstractScrollArea *>(w); a && mouse)
        return a->viewport();
    return w;
}

// The paste entry of the widget's own context menu, triggered: the
// toolkit's "Paste", or the journal entry's "&Einfügen".
void pasteFromContextMenu(QWidget *w)
{
    QWidget *input = inputOf(w, true);
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), input->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(input, &ev);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << w->metaObject()->className();
    QAction *paste = nullptr;
    for (QAction *a : menu->actions())
        if (a->objectName() == QStringLiteral("edit-paste") || a->text() == QStringLiteral("&Einfügen") ||
            a->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr("&Paste"))
            paste = a;
    ASSERT_NE(paste, nullptr) << w->metaObject()->className();
    paste->trigger();
    menu->close();
}

// Every way text gets into an editor.
struct Path {
    const char *name;
    std::function<void(QWidget *, const QString &)> insert;
};

const Path paths[] = {
    {"Ctrl+V",
     [](QWidget *w, const QString &t) {
         setClipboard(t);
         QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
     }},
    {"Shift+Insert",
     [](QWidget *w, const QString &t) {
         setClipboard(t);
         QTest::keyClick(w, Qt::Key_Insert, Qt::ShiftModifier);
     }},
    {"menu paste",
     [](QWidget *w, const QString &t) {
         setClipboard(t);
         pasteFromContextMenu(w);
     }},
    {"middle click",
     [](QWidget *w, const QString &t) {
         QGuiApplication::clipboard()->setText(t, QClipboard::Selection);
         QTest::mouseClick(inputOf(w, true), Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
     }},
    {"drop",
     [](QWidget *w, const QString &t) {
         QMimeData data;
         data.setText(t);
         QWidget *target = inputOf(w, true);
         QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(target, &enter);
         QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(target, &move);
         QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(target, &drop);
     }},
    {"input method",
     [](QWidget *w, const QString &t) {
         QInputMethodEvent ev;
         ev.setCommitString(t);
         QApplication::sendEvent(inputOf(w, false), &ev);
     }},
    {"typing", // one key per character, as a keyboard sends them
     [](QWidget *w, const QString &t) {
         for (char32_t c : t.toUcs4())
             typeChar(w, QString::fromUcs4(&c, 1));
     }},
};

QString textOf(QWidget *w)
{
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        return p->toPlainText();
    if (auto *e = qobject_cast<QTextEdit *>(w))
        return e->toPlainText();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *l = qobject_cast<QLineEdit *>(w))
        return l->text();
    return {};
}

// Every kind of text input.
struct Editor {
    const char *name;
    std::function<QWidget *(QWidget *)> make;
    bool wholeOrNothingMenu; // the journal's "&Einfügen" refuses a text it cannot take whole
};

const Editor editors[] = {
    {"text field", [](QWidget *p) -> QWidget * { return new kelQLineEdit(p, "field", KELQ_FT_TEXT); }, false},
    {"journal field", [](QWidget *p) -> QWidget * { return new kelQOVLineEdit(p, "entry", KELQ_FT_TEXT); },
     true},
    {"editable box", [](QWidget *p) -> QWidget * { return new kelQComboBox(true, p, "box"); }, false},
    {"journal text box", [](QWidget *p) -> QWidget * { return new kelQOVComboBox(true, p, "text"); }, true},
    {"multi-line field", [](QWidget *p) -> QWidget * { return new kelQMultiLineEdit(p, "multi"); }, false},
    {"rich-text editor", [](QWidget *p) -> QWidget * { return new kelQTextEdit(p, "rich"); }, false},
};

TEST(StorableEditors, EveryPathOfEveryTextInputTakesOnlyStorableTextAndBeepsForTheRest)
{
    // An en dash, an emoji, DEL and a C1 control cannot be stored; the euro
    // sign becomes EUR.
    const QString text = QString::fromUtf8("Kosten \u2013 50 \u20ac \U0001F600 netto \x7F" "1\u0085");
    const QString storable = QString::fromUtf8("Kosten  50 EUR  netto 1");
    for (const Editor &editor : editors) {
        for (const Path &path : paths) {
            const std::string name = path.name;
            // Only a platform with a selection pastes it by the middle button.
            if (name == "middle click" && !QGuiApplication::clipboard()->supportsSelection())
                continue;
            SCOPED_TRACE(std::string(editor.name) + ", " + path.name);
            Form f;
            QWidget *w = editor.make(&f.dlg);
            w->setGeometry(10, 10, 300, 100);
            f.show();
            w->setFocus();
            Messages msgs;
            Beeps beeps;
            path.insert(w, text);
            const bool whole = editor.wholeOrNothingMenu && name == "menu paste";
            EXPECT_EQ(textOf(w), whole ? QString() : storable);
            // Refused whole, it is refused in words as well.
            EXPECT_EQ(msgs.texts.size(), whole ? 1u : 0u);
            // Typed: one beep for each refused key (dash and emoji; a
            // control character is a key the toolkit inserts nothing for);
            // pasted: one for the text.
            EXPECT_EQ(beeps.count(), name == "typing" ? 2 : 1);
        }
    }
}

// Put the text into the editor with the cursor in front of it.
void setTextAtStart(QWidget *w, const QString &text)
{
    if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
        p->setPlainText(text);
        p->moveCursor(QTextCursor::Start);
    } else if (auto *e = qobject_cast<QTextEdit *>(w)) {
        e->setPlainText(text);
        e->moveCursor(QTextCursor::Start);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        c->setEditText(text);
        c->lineEdit()->setCursorPosition(0);
    } else if (auto *l = qobject_cast<QLineEdit *>(w)) {
        l->setText(text);
        l->setCursorPosition(0);
    }
}

TEST(StorableEditors, TheDeleteKeyStillDeletes)
{
    // The Delete key carries DEL as its text: a key, not a character to
    // refuse.
    for (const Editor &editor : editors) {
        SCOPED_TRACE(editor.name);
        Form f;
        QWidget *w = editor.make(&f.dlg);
        w->setGeometry(10, 10, 300, 100);
        f.show();
        w->setFocus();
        setTextAtStart(w, QStringLiteral("ab"));
        Beeps beeps;
        QTest::sendKeyEvent(QTest::Click, inputOf(w, false), Qt::Key_Delete, QString(QChar(0x7F)), Qt::NoModifier);
        EXPECT_EQ(textOf(w), QStringLiteral("b"));
        EXPECT_EQ(beeps.count(), 0);
    }
}

} // namespace
