// What a form field takes and how a typist finds it: a text typed past its
// length stays whole for its end to refuse, a full number moves on and the
// Return typed after it ends it there, the field moved into, opened on or
// returned to after a box has its text selected, a character a field drops
// is named beside it, and a paste it cannot take is refused in words.
#include "kelq_field_testutil.h"
#include "ui/kelq_kbd_navigate.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"

#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace kelq_test;

namespace {

// A form with a field of each kind a test asks for, one below the other,
// and a button at the foot.
struct WholeForm : Form {
    kelQLineEdit *add(int type, int maxLen, const char *name, const char *text = "")
    {
        auto *f = new kelQLineEdit(&dlg, name, type);
        f->setMaxLen(maxLen, false);
        f->setReturnSignal(true);
        f->setGeometry(20, 20 + 30 * int(fields.size()), 150, 20);
        f->setText(QString::fromUtf8(text));
        fields.push_back(f);
        return f;
    }
    QPushButton *addButton()
    {
        button = new QPushButton(QStringLiteral("Speichern"), &dlg);
        button->setGeometry(20, 250, 100, 25);
        return button;
    }
    // The walk of the forms: Return and a full field move to the next
    // field, the last one to the button.
    void walk()
    {
        for (size_t i = 0; i < fields.size(); ++i) {
            QWidget *next = i + 1 < fields.size() ? static_cast<QWidget *>(fields[i + 1]) : button;
            QObject::connect(fields[i], &kelQLineEdit::fieldFull, next, [next] { next->setFocus(); });
            QObject::connect(fields[i], &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
        }
    }
    QWidget *focus() const { return QApplication::focusWidget(); }
    std::vector<kelQLineEdit *> fields;
    QPushButton *button = nullptr;
};

void typeOn(const QString &text)
{
    for (QChar c : text)
        typeChar(QApplication::focusWidget(), QString(c));
}

void pressOn(Qt::Key k)
{
    QTest::keyClick(QApplication::focusWidget(), k);
}

// Seen: 143 characters typed into a text of at most 128 kept the first 128,
// cut inside a word, and the form stored them after the box said that the
// input was not taken; a text that moved on when full put its tail into the
// next field. A text typed on past its length stays whole in its field,
// however the field moves on: no box while it is typed, nothing in any other
// field; its Return and the form's OK refuse it with the sentence, and the
// form ends only once it is mended.
TEST(FieldWhole, ATextTypedPastItsLengthStaysWholeAndItsEndRefusesIt)
{
    struct Case {
        const char *what;
        int type;
        int maxLen;
        int word; // one word in groups of this many; -1: none
        const char *typed;
        const char *value; // the value it holds (a word without its blanks)
    } const cases[] = {
        {"a text whose walk goes on to a field", 4, 8, -1, "Nord Labor GmbH", "Nord Labor GmbH"},
        {"a text whose walk ends at the button", 4, 8, -1, "Nord Labor GmbH", "Nord Labor GmbH"},
        {"a text holding digits and a letter", 4, 5, -1, "1234 AB", "1234 AB"},
        {"a word printed in groups whose walk ends at the button", 4, 11, 4, "info@schmidt-kg.de",
         "info@schmidt-kg.de"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Messages msgs;
        WholeForm f;
        kelQLineEdit *field = f.add(c.type, c.maxLen, "feld");
        kelQLineEdit *next = std::string(c.what).find("button") == std::string::npos ? f.add(4, 30, "weiter") : nullptr;
        f.addButton();
        f.walk();
        if (c.word >= 0)
            field->setOneWord(c.word);
        QObject::connect(f.button, &QPushButton::clicked, &f.dlg, &QDialog::accept);
        f.show();
        field->setFocus();
        QSignalSpy full(field, &kelQLineEdit::fieldFull);
        typeOn(QString::fromUtf8(c.typed));
        EXPECT_EQ(field->fieldVal().toStdString(), c.value);
        EXPECT_EQ(f.focus(), field);
        // A word is full at its length (and given back, the walk ending at
        // the button); a text never is.
        EXPECT_EQ(full.size(), c.word >= 0 ? 1 : 0);
        if (next) {
            EXPECT_EQ(next->text(), "") << "the tail ran into the next field";
        }
        EXPECT_EQ(msgs.texts, std::vector<std::string>{}) << "a box while the text was typed";

        // Its end refuses it; the text stays whole and the focus in it.
        pressOn(Qt::Key_Return);
        EXPECT_EQ(f.focus(), field);
        EXPECT_EQ(field->fieldVal().toStdString(), c.value);
        ASSERT_EQ(msgs.texts.size(), 1u);
        EXPECT_EQ(msgs.texts[0].rfind("Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt höchstens " +
                                          std::to_string(c.maxLen) + " Zeichen auf",
                                      0),
                  0u)
            << msgs.texts[0];
        // OK, the focus somewhere else: refused on the field, the form open.
        if (next)
            next->setFocus();
        f.button->click();
        EXPECT_TRUE(f.dlg.isVisible()) << "the form ended with a value too long";
        EXPECT_EQ(msgs.texts.size(), 2u);
        EXPECT_EQ(f.focus(), field);

        // Mended, it passes.
        field->end(false);
        while (field->fieldVal().size() > c.maxLen)
            pressOn(Qt::Key_Backspace);
        f.button->click();
        EXPECT_FALSE(f.dlg.isVisible());
        EXPECT_EQ(msgs.texts.size(), 2u);
    }
}

// A value the program set longer than the field (stored by another
// program) is no value typed: the form takes it back as it was.
TEST(FieldWhole, AValueSetLongerThanTheFieldIsNotRefused)
{
    Messages msgs;
    WholeForm f;
    kelQLineEdit *field = f.add(4, 8, "feld", "Nord Labor GmbH");
    f.addButton();
    f.walk();
    QObject::connect(f.button, &QPushButton::clicked, &f.dlg, &QDialog::accept);
    f.show();
    field->setFocus();
    pressOn(Qt::Key_Return);
    f.button->click();
    EXPECT_FALSE(f.dlg.isVisible());
    EXPECT_TRUE(msgs.texts.empty());
}

// Seen: Firma NEU typed from paper with a Return after every field: the
// number, the postcode and the tax office moved on by themselves when full,
// so each Return after them skipped a field and 9 of 11 values landed in
// another field. A full number moves on (the forms' walk or auto-next); the
// Return typed into the field it moved to, before any key there, ends the
// full field and moves nothing; any other key first, and the Return after
// it moves on as ever.
TEST(FieldWhole, AFullNumberMovesOnAndTheReturnRightAfterEndsItThere)
{
    struct Case {
        const char *what;
        int type;
        const char *typed; // fills the first field
        bool autoNext;     // else the walk's receiver of fieldFull()
        std::vector<int> then;
        int focusAfter; // index of the field that has the focus then
        const char *second;
    } const cases[] = {
        {"a number, Return", 0, "123456", false, {Qt::Key_Return}, 1, "Zweigstelle"},
        {"a number by auto-next, Return", 0, "123456", true, {Qt::Key_Return}, 1, "Zweigstelle"},
        {"a postcode, Return", 4, "10115", false, {Qt::Key_Return}, 1, "Zweigstelle"},
        {"a number, Return, the value, Return", 0, "123456", false, {Qt::Key_Return, 'B', Qt::Key_Return}, 2, "B"},
        {"a number, a key, Return", 0, "123456", false, {'B', Qt::Key_Return}, 2, "B"},
        {"a number, two Returns", 0, "123456", false, {Qt::Key_Return, Qt::Key_Return}, 2, "Zweigstelle"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Messages msgs;
        WholeForm f;
        kelQLineEdit *first = f.add(c.type, int(std::strlen(c.typed)), "erstes");
        kelQLineEdit *second = f.add(4, 30, "zweites", "Zweigstelle");
        kelQLineEdit *third = f.add(4, 30, "drittes");
        f.addButton();
        if (c.autoNext) {
            first->setAutoNext(true);
            kelqKbdNavigateSeq *seq = f.dlg.newKbdNavigateSeq("felder");
            seq->add(first, 1);
            seq->add(second, 2);
            seq->add(third, 3);
            QObject::connect(second, &QLineEdit::returnPressed, third, [third] { third->setFocus(); });
        } else {
            f.walk();
        }
        f.show();
        first->setFocus();
        typeOn(QString::fromLatin1(c.typed));
        EXPECT_EQ(first->text(), QString::fromLatin1(c.typed));
        EXPECT_EQ(f.focus(), second) << "the full field moved on";
        for (int k : c.then) {
            if (k < 128)
                typeOn(QString(QChar(k)));
            else
                pressOn(Qt::Key(k));
        }
        EXPECT_EQ(f.focus(), f.fields[size_t(c.focusAfter)]);
        EXPECT_EQ(second->text(), QString::fromUtf8(c.second));
        EXPECT_EQ(third->text(), "");
        EXPECT_TRUE(msgs.texts.empty());
    }
}

// Seen: in the period form "Monat von" held "01" with the cursor at its end
// and "13" typed gave "zu lang"; the company form's second name line reached
// by Return took what was typed behind its text; in check mode the amount
// typed again after the mismatch box went behind the one typed wrong. A
// field the form opens on, moves into or gives the focus back to after a
// box has its text selected, so what is typed replaces it; a click puts the
// cursor where it is made, and a window activated again without a box
// leaves the text as it was.
TEST(FieldWhole, TheFieldMovedIntoOpenedOnOrReturnedToAfterABoxIsTypedOver)
{
    enum Way { Opened, ReturnWalk, FieldError, RealBox, Click, Reactivated };
    struct Case {
        const char *what;
        Way way;
        const char *typed;
        const char *then;
    } const cases[] = {
        {"the field the form opens on", Opened, "13", "13"},
        {"the field Return moves into", ReturnWalk, "Filiale", "Filiale"},
        {"the field a field error gives the focus back to", FieldError, "13", "13"},
        {"the field a box gives the focus back to", RealBox, "59500", "59500"},
        {"a click into the field", Click, "3", "013"},
        {"the window activated again", Reactivated, "3", "013"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WholeForm f;
        kelQLineEdit *before = f.add(4, 30, "davor", "Muster GmbH");
        kelQLineEdit *field = f.add(4, 30, "feld", "01");
        f.addButton();
        f.walk();
        if (c.way == Opened)
            field->setFocus();
        else
            before->setFocus();
        f.show();
        switch (c.way) {
        case Opened:
            break;
        case ReturnWalk:
            pressOn(Qt::Key_Return);
            break;
        case FieldError: {
            Messages msgs;
            kelq_validateErr(field, "%s", "Ungültiger Wert");
            break;
        }
        case RealBox: {
            field->setFocus();
            field->end(false);
            onNextModal([](QDialog &box) { clickButton(box, QStringLiteral("&Schließen")); });
            kelq_errorBox("%s", "Soll= 59500");
            QTest::qWait(50);
            break;
        }
        case Click:
            QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() - 4, field->height() / 2));
            field->end(false);
            break;
        case Reactivated: {
            field->setFocus();
            field->end(false);
            QWidget other;
            other.resize(100, 50);
            ASSERT_TRUE(showActive(other));
            other.hide();
            f.dlg.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f.dlg));
            break;
        }
        }
        ASSERT_EQ(f.focus(), field);
        typeOn(QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text().toStdString(), c.then);
    }
}

// A character a number field drops (a letter, a second comma) was dropped
// with a beep alone: typed from paper, the value stored was another one than
// the user read. It beeps and says so on a line of its own beside the field,
// without a box that would stop the typist; nothing moves.
TEST(FieldWhole, ACharacterANumberFieldDropsIsNamedBesideIt)
{
    struct Case {
        const char *what;
        int type;
        const char *valid; // character set, or none
        const char *typed;
        const char *value;
        const char *named; // the character the line names
    } const cases[] = {
        {"a letter in a number", 0, nullptr, "12a34", "1234", "„a“"},
        {"a comma in a number", 0, nullptr, "12,5", "125", "„,“"},
        {"a letter in a decimal", 2, nullptr, "19x5", "195", "„x“"},
        {"a second comma in a decimal", 2, nullptr, "1,5,0", "1.50", "„,“"},
        {"a letter in a tax number", 4, " 0123456789/", "15/1a23", "15/123", "„a“"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Messages msgs;
        WholeForm f;
        kelQLineEdit *field = f.add(c.type, 20, "feld");
        kelQLineEdit *below = f.add(4, 30, "darunter", "Hamburg");
        if (c.valid)
            field->setValidChars(c.valid);
        f.addButton();
        f.show();
        field->setFocus();
        const QRect belowAt = below->geometry(), buttonAt = f.button->geometry(), fieldAt = field->geometry();
        Beeps beeps;
        typeOn(QString::fromUtf8(c.typed));
        EXPECT_EQ(field->text().toStdString(), c.value);
        EXPECT_EQ(beeps.count(), 1);
        EXPECT_TRUE(msgs.texts.empty()) << "a box";
        const QLabel *line = nullptr;
        for (QLabel *l : f.dlg.findChildren<QLabel *>())
            if (l->isVisible() && l->text().contains(QString::fromUtf8(c.named)))
                line = l;
        ASSERT_NE(line, nullptr) << "no line names the character";
        EXPECT_TRUE(line->font().bold());
        EXPECT_EQ(f.focus(), field);
        EXPECT_EQ(below->geometry(), belowAt);
        EXPECT_EQ(f.button->geometry(), buttonAt);
        EXPECT_EQ(field->geometry(), fieldAt);
        const QRect lineAt(line->mapTo(&f.dlg, QPoint(0, 0)), line->size());
        EXPECT_FALSE(lineAt.intersects(below->geometry())) << "the line covers the next field";
        EXPECT_FALSE(lineAt.intersects(field->geometry())) << "the line covers its field";
        EXPECT_TRUE(f.dlg.rect().contains(lineAt)) << "the line stands outside the form";
    }
}

// Seen: 1.234,56 and 12 345,67 EUR pasted into an amount: the field stayed
// empty without a word, and the typist went on into the next field. Every
// paste a field cannot take is refused with a sentence that says what the
// field takes; the field keeps what it held.
TEST(FieldWhole, APasteTheFieldCannotTakeIsRefusedInWords)
{
    struct Case {
        const char *what;
        int type;
        const char *clip;
    } const cases[] = {
        {"an amount written with a group mark", 6, "1.234,56"},
        {"an amount with blanks and its currency", 6, "12 345,67 EUR"},
        {"letters into a number", 0, "12a"},
        {"a decimal", 2, "19,5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Messages msgs;
        WholeForm f;
        kelQLineEdit *field = f.add(c.type, 14, "feld");
        f.show();
        field->setFocus();
        setClipboard(QString::fromUtf8(c.clip));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text(), "");
        ASSERT_EQ(msgs.texts.size(), 1u) << "refused without a word";
        EXPECT_NE(msgs.texts[0].find("nicht übernommen"), std::string::npos) << msgs.texts[0];
        EXPECT_NE(msgs.texts[0].find(c.clip), std::string::npos) << "the sentence names what was pasted";
        EXPECT_EQ(f.focus(), field);
    }
}

} // namespace
