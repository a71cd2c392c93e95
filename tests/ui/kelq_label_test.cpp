// Labels and the widgets that carry one: buddy letters, frame titles, group
// box labels, labels that mirror their widget, the text browser's links and
// the multi-line field's lines.
#include "support/kelq_gui_harness.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_application.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_frame.h"
#include "ui/kelq_group_box.h"
#include "ui/kelq_label.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_text_browser.h"
#include "ui/kelq_text_edit.h"
#include "ui/kelq_widget_util.h"

#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <string>

namespace {

// The dialog owns every widget the tests create with it as parent and deletes them when the form
// goes.
struct LabelForm {
    LabelForm() { dlg.resize(500, 400); }
    // A failing ASSERT here only returns from this helper, so the test goes on after it.
    void show() { ASSERT_TRUE(kelq_test::showActive(dlg)); }
    kelQDialog dlg;
};

TEST(Label, LetterFocusesTheBuddy)
{
    LabelForm f;
    auto *field = new QLineEdit(&f.dlg);
    field->move(100, 100);
    auto *other = new QLineEdit(&f.dlg);
    new kelQLabel(field, "&Konto", &f.dlg);
    f.show();
    // Focus is put on another field first, so a focus change caused by Alt+K can be seen.
    other->setFocus();
    QTest::keyClick(&f.dlg, Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(Label, FormattedTextHasNoLimit)
{
    kelQLabel l("x", nullptr);
    // A 5000-character argument shows that the formatted text is not cut to a fixed buffer.
    const std::string path(5000, 'p');
    l.setTextFmt("Datei %s fehlt (%d)", path.c_str(), 2);
    EXPECT_EQ(l.text().toStdString(), "Datei " + path + " fehlt (2)");
}

TEST(Label, MnemonicLookUnderlinesInsteadOfShowingTheAmpersand)
{
    kelQLabel plain("&Titel", nullptr), look("&Titel", nullptr), bare("Titel", nullptr);
    look.setMnemonicLook(true);
    for (kelQLabel *l : {&plain, &look, &bare})
        l->setGeometry(0, 0, 80, 15);
    // The label is drawn three ways: with the ampersand shown, in the mnemonic look, and with no
    // ampersand at all. The mnemonic look must differ from both.
    const QImage withAmp = plain.grab().toImage();
    const QImage underlined = look.grab().toImage();
    const QImage none = bare.grab().toImage();
    EXPECT_NE(underlined, withAmp);
    EXPECT_NE(underlined, none) << "the letter is underlined";
}

TEST(Frame, TitleStraddlesTheTopBorderAndMovesOnce)
{
    LabelForm f;
    auto *frame = new kelQFrame(&f.dlg);
    frame->setGeometry(20, 50, 200, 100);
    frame->setTitle("Titel");
    kelQLabel *t = frame->titleLabel();
    ASSERT_NE(t, nullptr);
    // The title text gets one leading blank.
    EXPECT_EQ(t->text(), " Titel");
    // Designed 3 right of the frame's corner, across the top border.
    const QPoint off = t->pos() - frame->pos();
    EXPECT_EQ(off.x(), kelq_fitX(t, 3));
    EXPECT_LT(t->y(), frame->y());
    EXPECT_GT(t->geometry().bottom(), frame->y());
    // The label is its hinted width plus 5 designed pixels, scaled by the font.
    EXPECT_EQ(t->width(), t->sizeHint().width() + kelq_fitX(t, 5));
    EXPECT_GE(t->height(), 15);
    f.show();
    EXPECT_TRUE(t->isVisible());

    frame->move(30, 70);
    EXPECT_EQ(t->pos(), QPoint(30, 70) + off);
    frame->setTitle("Neu");
    EXPECT_EQ(frame->titleLabel(), t);
    EXPECT_EQ(t->pos(), QPoint(30, 70) + off);
    // The qualified call skips any move of kelQFrame's own, and the title is still expected to
    // follow.
    frame->QWidget::move(40, 80);
    EXPECT_EQ(t->pos(), QPoint(40, 80) + off) << "after setTitle the title follows moves again";

    frame->hide();
    EXPECT_FALSE(t->isVisible());
    // An empty title removes the title label.
    frame->setTitle(QString());
    EXPECT_EQ(frame->titleLabel(), nullptr);
}

TEST(GroupBox, LabelWithoutBuddySitsOnTheBorderCentredAndUnderlined)
{
    LabelForm f;
    auto *box = new kelQGroupBox(&f.dlg);
    box->setGeometry(30, 60, 200, 100);
    box->setLabel("&Zahlung");
    kelQLabel *l = box->label();
    ASSERT_NE(l, nullptr);
    // Designed 10 right of the box's corner, across the top border.
    const QPoint off = l->pos() - box->pos();
    EXPECT_EQ(off.x(), kelq_fitX(l, 10));
    EXPECT_LT(l->y(), box->y());
    EXPECT_GT(l->geometry().bottom(), box->y());
    // The label is its hinted width plus 8 designed pixels, scaled by the font.
    EXPECT_EQ(l->width(), l->sizeHint().width() + kelq_fitX(l, 8));
    EXPECT_GE(l->height(), 15);
    EXPECT_EQ(l->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_TRUE(l->mnemonicLook());
    EXPECT_EQ(l->buddy(), nullptr);

    auto *field = new QLineEdit(&f.dlg);
    // A second setLabel with a widget gives the new label that widget as its buddy.
    box->setLabel("&Konto", field);
    EXPECT_EQ(box->label()->buddy(), field);
    f.show();
    box->move(50, 60);
    // The expected y is the label's own y, so only the horizontal offset is checked after the
    // move.
    EXPECT_EQ(box->label()->pos(), QPoint(50, 60) + QPoint(off.x(), box->label()->y() - 60));
    box->setLabel(nullptr);
    EXPECT_EQ(box->label(), nullptr);
}

TEST(CompanionLabel, SetBeforeShowAppearsAndMirrorsItsWidget)
{
    LabelForm f;
    auto *edit = new kelQMultiLineEdit(&f.dlg);
    edit->setGeometry(10, 40, 200, 80);
    edit->setLabel("&Notiz");
    kelQLabel *l = edit->label();
    ASSERT_NE(l, nullptr);
    // The label sits 15 above the editor (40 − 15 = 25). It is as wide as the text measured with
    // its ampersand.
    EXPECT_EQ(l->geometry(), QRect(10, 25, kelq_textWidth(l, "&Notiz"), 15));
    EXPECT_EQ(l->buddy(), edit);
    f.show();
    EXPECT_TRUE(l->isVisible());

    edit->hide();
    EXPECT_FALSE(l->isVisible());
    edit->show();
    EXPECT_TRUE(l->isVisible());
    edit->setEnabled(false);
    EXPECT_FALSE(l->isEnabled());
    edit->setEnabled(true);
    EXPECT_TRUE(l->isEnabled());
    // Disabling and then re-enabling the whole dialog must leave the label enabled again.
    f.dlg.setEnabled(false);
    f.dlg.setEnabled(true);
    EXPECT_TRUE(l->isEnabled());
    // The label keeps its place 15 above the editor: y 60 gives 45.
    edit->move(20, 60);
    EXPECT_EQ(l->pos(), QPoint(20, 45));

    auto *text = new kelQTextEdit(&f.dlg);
    text->setGeometry(250, 40, 200, 80);
    text->setLabel("Ohne Buchstaben");
    EXPECT_EQ(text->label()->buddy(), nullptr);
    EXPECT_FALSE(text->label()->isVisible()) << "made after the form was shown, like its editor";
    text->show();
    EXPECT_TRUE(text->label()->isVisible());
    text->move(250, 200);
    // Unlike the multi-line field's label, this one does not follow its editor's moves.
    EXPECT_EQ(text->label()->pos(), QPoint(250, 25)) << "the rich-text editor's label stays";
    // Deleting the label by hand must leave label() returning null rather than a dangling pointer.
    delete text->label();
    EXPECT_EQ(text->label(), nullptr);
    text->hide();
}

TEST(TextBrowser, LinkIsReportedAndNothingIsLoaded)
{
    LabelForm f;
    auto *b = new kelQTextBrowser(&f.dlg);
    b->setGeometry(10, 10, 300, 100);
    b->setHtml("<qt>Siehe <a href=\"x\">Hilfe</a> hier</qt>");
    f.show();
    const QString before = b->toHtml();
    QSignalSpy activated(b, &kelQTextBrowser::activated);
    QTextCursor c(b->document());
    // In "Siehe Hilfe hier", position 8 falls inside "Hilfe" (H is 6), so the click lands on the
    // link.
    c.setPosition(8);
    const QPoint at = b->cursorRect(c).center();
    QTest::mouseClick(b->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), "x");
    // An unchanged document and an empty source show that the click loaded nothing.
    EXPECT_EQ(b->toHtml(), before);
    EXPECT_TRUE(b->source().isEmpty());
}

TEST(MultiLineEdit, LinesFromATextAndBack)
{
    kelQMultiLineEdit e;
    struct Case {
        const char *text;
        int lines;
        const char *joined;
    } cases[] = {
        {"a\n\nb", 3, "a\n\nb"}, {"a\n", 1, "a"}, {"a\n\n", 2, "a\n"}, {"", 0, ""}, {nullptr, 0, ""},
        {"a\nb", 2, "a\nb"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "NULL");
        e.setTextLines(c.text);
        EXPECT_EQ(e.lineCount(), c.lines);
        EXPECT_EQ(e.joinedText(), c.joined);
    }
    // A 600-character line comes back whole, so line length has no limit.
    const std::string longLine(600, 'l');
    e.setTextLines((longLine + "\nkurz").c_str());
    EXPECT_EQ(e.lineCount(), 2);
    EXPECT_EQ(e.joinedText(), longLine + "\nkurz");
    e.setLines({"eins", "", "drei"});
    EXPECT_EQ(e.joinedText(), "eins\n\ndrei");
    EXPECT_EQ(e.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(e.font(), kelqApp->normalFont());
}

TEST(MultiLineEdit, WrappedTextBreaksAtBlanksWithinTheWidth)
{
    kelQMultiLineEdit e;
    e.resize(400, 100);
    // perLine counts how many 'X' advances fit in the viewport, and line lengths are checked
    // against that count in characters.
    const int perLine = e.viewport()->width() / e.fontMetrics().horizontalAdvance(u'X');
    ASSERT_GT(perLine, 10);
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "Wort" + std::to_string(i) + " ";
    e.setTextWrapped(words.c_str());
    ASSERT_GT(e.lineCount(), 1);
    const QStringList lines = QString::fromStdString(e.joinedText()).split(u'\n');
    for (const QString &l : lines) {
        EXPECT_LE(l.size(), perLine);
        EXPECT_FALSE(l.startsWith(u' ') || l.endsWith(u' '));
    }
    // Joining the lines with single blanks restores the input exactly, so wrapping neither drops
    // nor splits a word.
    EXPECT_EQ(lines.join(u' ').toStdString() + " ", words);
    e.setTextWrapped("");
    EXPECT_EQ(e.lineCount(), 0);
}

TEST(MultiLineEdit, SendKeyReachesTheField)
{
    kelQMultiLineEdit e;
    e.setTextLines("ab\ncd");
    e.moveCursor(QTextCursor::Start);
    // From the start of "ab", Down moves to block 1. Delete then removes the 'c' there, which
    // shows the keys reach the editing field.
    e.sendKey(Qt::Key_Down);
    EXPECT_EQ(e.textCursor().blockNumber(), 1);
    e.sendKey(Qt::Key_Delete);
    EXPECT_EQ(e.joinedText(), "ab\nd");
}

} // namespace
