// Text inputs other than the typed line edit hold only storable text on
// every way in: the multi-line field, the rich-text editor and an editable
// combo box. The filter itself is a table.
#include "kelq_field_testutil.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_storable_text.h"
#include "ui/kelq_text_edit.h"

#include <QAction>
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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        bool dropped = !c.dropped;
        EXPECT_EQ(kelq_storableText(QString::fromUtf8(c.in), &dropped), QString::fromUtf8(c.out));
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(kelq_isStorableText(QString::fromUtf8(c.in)), QString::fromUtf8(c.in) == QString::fromUtf8(c.out));
    }
}

// Every way text gets into an editor besides typing.
struct Path {
    const char *name;
    std::function<void(QWidget *, const QString &)> insert;
};

void clickPasteInMenu(QWidget *w, QMenu *menu)
{
    ASSERT_NE(menu, nullptr);
    QAction *paste = nullptr;
    for (QAction *a : menu->actions())
        if (a->objectName() == QStringLiteral("edit-paste"))
            paste = a;
    ASSERT_NE(paste, nullptr) << w->metaObject()->className();
    paste->trigger();
}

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
         std::unique_ptr<QMenu> menu;
         if (auto *p = qobject_cast<QPlainTextEdit *>(w))
             menu.reset(p->createStandardContextMenu());
         else if (auto *e = qobject_cast<QTextEdit *>(w))
             menu.reset(e->createStandardContextMenu());
         clickPasteInMenu(w, menu.get());
     }},
    {"drop",
     [](QWidget *w, const QString &t) {
         QMimeData data;
         data.setText(t);
         QWidget *target = w;
         if (auto *a = qobject_cast<QAbstractScrollArea *>(w))
             target = a->viewport();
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
         QApplication::sendEvent(w, &ev);
     }},
    {"typing",
     [](QWidget *w, const QString &t) { typeText(w, t); }},
};

QString textOf(QWidget *w)
{
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        return p->toPlainText();
    if (auto *e = qobject_cast<QTextEdit *>(w))
        return e->toPlainText();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    return {};
}

TEST(StorableEditors, EveryPathTakesOnlyStorableText)
{
    const QString text = QString::fromUtf8("Kosten \u2013 50 \u20ac \u201enetto\u201c");
    const std::function<QWidget *(QWidget *)> editors[] = {
        [](QWidget *p) -> QWidget * { return new kelQMultiLineEdit(p, "multi"); },
        [](QWidget *p) -> QWidget * { return new kelQTextEdit(p, "rich"); },
    };
    for (const auto &make : editors) {
        for (const Path &path : paths) {
            Form f;
            QWidget *w = make(&f.dlg);
            w->setGeometry(10, 10, 300, 100);
            f.show();
            w->setFocus();
            SCOPED_TRACE(std::string(w->metaObject()->className()) + ", " + path.name);
            Beeps beeps;
            path.insert(w, text);
            EXPECT_EQ(textOf(w), QString::fromUtf8("Kosten  50 EUR netto"));
            // Typed: one beep for each refused key (dash and two quotes);
            // pasted: one for the text.
            EXPECT_EQ(beeps.count(), std::string(path.name) == "typing" ? 3 : 1);
        }
    }
}

TEST(StorableEditors, AnEditableComboBoxKeepsItsTextStorable)
{
    Form f;
    auto *box = new kelQComboBox(true, &f.dlg, "box");
    box->setGeometry(10, 10, 300, 22);
    f.show();
    box->setFocus();
    ASSERT_NE(box->lineEdit(), nullptr);
    Beeps beeps;
    setClipboard(QString::fromUtf8("Kosten \u2013 50 \u20ac"));
    QTest::keyClick(box->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->currentText(), QString::fromUtf8("Kosten  50 EUR"));
    EXPECT_EQ(beeps.count(), 1);
}

} // namespace
