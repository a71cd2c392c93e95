// The base dialog: navigation sequences and keys, Escape, closed(), and the
// exec wrapper's return to the window that was active before.
#include "base/kel_err.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_application.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_kbd_navigate.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_std_dialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A shown dialog with line edits made in order; widgets()[i] has order i+1.
struct NavForm {
    // The edits are children of the shown dialog, so the sequence's visibility checks treat them
    // as visible until one is hidden.
    explicit NavForm(int n)
    {
        for (int i = 0; i < n; ++i)
            fields.push_back(new QLineEdit(&dlg));
        dlg.show();
    }
    kelQDialog dlg;
    std::vector<QLineEdit *> fields;
};

TEST(KbdNavigateSeq, WalksForwardAndBackwardSkippingDisabledWidgets)
{
    NavForm f(3);
    kelqKbdNavigateSeq seq("felder");
    for (int i = 0; i < 3; ++i)
        seq.add(f.fields[i], i + 1);
    f.fields[1]->setEnabled(false);
    // next and prev wrap around and skip the disabled field.
    EXPECT_EQ(seq.next(f.fields[0]), f.fields[2]);
    EXPECT_EQ(seq.next(f.fields[2]), f.fields[0]);
    EXPECT_EQ(seq.prev(f.fields[0]), f.fields[2]);
    EXPECT_EQ(seq.prev(f.fields[2]), f.fields[0]);
    EXPECT_EQ(seq.first(), f.fields[0]);
    f.fields[0]->hide();
    // With fields[0] hidden and fields[1] disabled, only the start widget is left, and next
    // returns nullptr rather than the start.
    EXPECT_EQ(seq.next(f.fields[2]), nullptr);
    EXPECT_EQ(seq.first(), nullptr);
    QLineEdit outsider(&f.dlg);
    // A widget outside the sequence has no neighbour.
    EXPECT_EQ(seq.next(&outsider), nullptr);
    EXPECT_FALSE(seq.contains(&outsider));
}

TEST(KbdNavigateSeq, EqualOrderNumbersGoBeforeEarlierOnes)
{
    NavForm f(3);
    kelqKbdNavigateSeq seq(nullptr);
    seq.add(f.fields[0], 2);
    seq.add(f.fields[1], 1);
    seq.add(f.fields[2], 2);
    // An entry is inserted before existing entries of the same order: orders 2, 1, 2 added in that
    // order give fields 1, 2, 0.
    EXPECT_EQ(seq.widgets(), (std::vector<QWidget *>{f.fields[1], f.fields[2], f.fields[0]}));
    EXPECT_EQ(seq.find(f.fields[2])->order, 2);
    EXPECT_TRUE(seq.remove(f.fields[2]));
    // A second removal finds nothing and returns false.
    EXPECT_FALSE(seq.remove(f.fields[2]));
    EXPECT_EQ(seq.widgets(), (std::vector<QWidget *>{f.fields[1], f.fields[0]}));
}

TEST(KbdNavigateSeq, DestroyedWidgetsLeaveTheSequence)
{
    NavForm f(3);
    kelqKbdNavigateSeq seq("s");
    for (int i = 0; i < 3; ++i)
        seq.add(f.fields[i], i + 1);
    delete f.fields[2];
    EXPECT_EQ(seq.widgets(), (std::vector<QWidget *>{f.fields[0], f.fields[1]}));
    // prev from the first entry wraps to the last remaining one.
    EXPECT_EQ(seq.prev(f.fields[0]), f.fields[1]);
    delete f.fields[0];
    delete f.fields[1];
    EXPECT_TRUE(seq.widgets().empty());
    EXPECT_EQ(seq.first(), nullptr);

    // A sequence that goes first leaves its widgets alone.
    auto *early = new kelqKbdNavigateSeq("early");
    QLineEdit survivor(&f.dlg);
    early->add(&survivor, 1);
    delete early;
}

TEST(Dialog, AtMostFiveSequencesFoundByName)
{
    kelQDialog dlg;
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(dlg.newKbdNavigateSeq(i == 2 ? "zwei" : nullptr), nullptr);
    EXPECT_EQ(dlg.findKbdNavigateSeq("zwei")->name(), "zwei");
    // A null name does not match the nameless sequences.
    EXPECT_EQ(dlg.findKbdNavigateSeq(nullptr), nullptr);
    EXPECT_EQ(dlg.newKbdNavigateSeq("sechs"), nullptr);
    std::string top;
    kel_err_pop(kelqApp->errorStack(), &top, nullptr);
    EXPECT_NE(top.find(": cannot add 'sechs'; too many KbdNavigateSeq (max: 5)"), std::string::npos) << top;
    // Popping the one entry leaves nothing pending, so the refusal pushed a single error.
    EXPECT_EQ(kelq_errPending(), 0);

    kelqKbdNavigateSeq foreign("x");
    // Deleting a sequence the dialog does not hold frees no slot; deleting one of its own does.
    dlg.deleteKbdNavigateSeq(&foreign);
    EXPECT_EQ(dlg.newKbdNavigateSeq("sechs"), nullptr);
    kel_err_clear(kelqApp->errorStack());
    dlg.deleteKbdNavigateSeq(dlg.findKbdNavigateSeq("zwei"));
    EXPECT_NE(dlg.newKbdNavigateSeq("neu"), nullptr);
}

TEST(Dialog, WithoutSequencesNoKeyNavigates)
{
    NavForm f(2);
    QSignalSpy prev(&f.dlg, &kelQDialog::kbdNavPrevBlock);
    QSignalSpy next(&f.dlg, &kelQDialog::kbdNavNextBlock);
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_PageUp, Qt::Key_PageDown}) {
        SCOPED_TRACE(key);
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        // Without any sequence, none of these keys count as navigation and focusNext fails, and
        // neither block signal is emitted.
        EXPECT_FALSE(f.dlg.isKbdNavigateKey(key));
        EXPECT_FALSE(f.dlg.kbdNavigate(&e, f.fields[0]));
    }
    EXPECT_EQ(prev.count() + next.count(), 0);
    EXPECT_FALSE(f.dlg.focusNext(f.fields[0]));
}

TEST(Dialog, ReturnMovesAlongTheSequenceAndPagesOnlySignal)
{
    NavForm f(3);
    ASSERT_TRUE(kelq_test::showActive(f.dlg));
    kelqKbdNavigateSeq *seq = f.dlg.newKbdNavigateSeq("felder");
    for (int i = 0; i < 3; ++i)
        seq->add(f.fields[i], i + 1);
    QSignalSpy prev(&f.dlg, &kelQDialog::kbdNavPrevBlock);
    QSignalSpy next(&f.dlg, &kelQDialog::kbdNavNextBlock);

    QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    // PageUp and PageDown only emit the block signals and return false, leaving the key
    // unconsumed.
    EXPECT_FALSE(f.dlg.kbdNavigate(&pageUp, f.fields[0]));
    EXPECT_FALSE(f.dlg.kbdNavigate(&pageDown, f.fields[0]));
    EXPECT_EQ(prev.count(), 1);
    EXPECT_EQ(next.count(), 1);

    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Enter, Qt::ShiftModifier);
    // Return moves forward, Shift+Enter moves back, and focusSeq records the sequence used.
    EXPECT_TRUE(f.dlg.kbdNavigate(&ret, f.fields[0]));
    EXPECT_EQ(QApplication::focusWidget(), f.fields[1]);
    EXPECT_EQ(f.dlg.focusSeq(), seq);
    EXPECT_TRUE(f.dlg.kbdNavigate(&back, f.fields[1]));
    EXPECT_EQ(QApplication::focusWidget(), f.fields[0]);
    // focusNext from the last field wraps to the first.
    EXPECT_TRUE(f.dlg.focusNext(f.fields[2]));
    EXPECT_EQ(QApplication::focusWidget(), f.fields[0]);
    f.fields[0]->setEnabled(false);
    // focusFirst skips the disabled first field.
    EXPECT_TRUE(f.dlg.focusFirst(seq));
    EXPECT_EQ(QApplication::focusWidget(), f.fields[1]);
}

TEST(Dialog, EscapeKeepsItOpenAndOnlyCloseEmitsClosed)
{
    kelQDialog dlg;
    QSignalSpy closed(&dlg, &kelQDialog::closed);
    QSignalSpy finished(&dlg, &QDialog::finished);
    ASSERT_TRUE(kelq_test::showActive(dlg));
    // Escape neither hides nor finishes the dialog.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(finished.count(), 0);

    // done() does not emit closed. close() emits it once and leaves result 0, even after done(1).
    dlg.done(1);
    EXPECT_EQ(closed.count(), 0);
    dlg.show();
    EXPECT_TRUE(dlg.close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(dlg.result(), 0);
}

TEST(Dialog, DeleteOnCloseDeletesAfterAClose)
{
    QPointer<kelQDialog> dlg = new kelQDialog;
    dlg->setDeleteOnClose(true);
    dlg->show();
    dlg->close();
    // Deletion is deferred, so the posted delete is delivered before checking the pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.isNull());
}

TEST(Dialog, ExecWrapperReactivatesThePreviousWindow)
{
    QWidget main;
    main.setObjectName("main");
    ASSERT_TRUE(kelq_test::showActive(main));

    // Through the hook: another window takes over while the "dialog" runs.
    QWidget other;
    kelQDialog dlg;
    {
        // exec returns the hook's value. Even though another window became active meanwhile, the
        // window active before exec is made active again.
        kelq_test::ModalHook hook([&](kelQDialog &) -> std::optional<int> {
            EXPECT_TRUE(kelq_test::showActive(other));
            return 5;
        });
        EXPECT_EQ(dlg.exec(), 5);
    }
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_EQ(QApplication::activeWindow(), &main);

    // Through a real modal loop.
    kelq_test::onNextModal([](QDialog &d) {
        EXPECT_EQ(QApplication::activeWindow(), &d);
        d.done(7);
    });
    EXPECT_EQ(dlg.exec(), 7);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_EQ(QApplication::activeWindow(), &main);
}

TEST(Dialog, ARejectionBeforeShowingEndsTheNextExecAtOnce)
{
    kelQDialog dlg;
    int asked = 0;
    kelq_test::ModalHook hook([&](kelQDialog &) -> std::optional<int> {
        ++asked;
        return 4;
    });
    dlg.reject(); // as a form's init() does when its file cannot be read
    // A reject before showing makes the next exec return 0 at once, without showing the dialog or
    // calling the hook.
    EXPECT_EQ(dlg.exec(), 0);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(asked, 0);
    // Only that one exec: the next runs as usual.
    EXPECT_EQ(dlg.exec(), 4);
    EXPECT_EQ(asked, 1);
}

TEST(Dialog, CaptionsAreFormattedWithoutLimit)
{
    kelQDialog dlg;
    // A 3000-character argument is kept whole in the title.
    const std::string name(3000, 'n');
    dlg.setCaptionFmt("%s - %s", "k.e.l. Ovanta", name.c_str());
    EXPECT_EQ(dlg.windowTitle().toStdString(), "k.e.l. Ovanta - " + name);
}

TEST(Dialog, OpenChangesAreReportedBeforeClosing)
{
    kelQDialog dlg;
    QString text;
    kelq_test::ModalHook hook([&](kelQDialog &d) -> std::optional<int> {
        text = d.windowTitle() + " | " + qobject_cast<kelqStdDialog *>(&d)->text();
        return 0;
    });
    // Without open changes, closeChangesOk returns true and shows no box. With them, it shows an
    // error box naming the changes and returns false.
    EXPECT_TRUE(dlg.closeChangesOk(false, "der Buchung "));
    EXPECT_FALSE(dlg.closeChangesOk(true, "der Buchung "));
    EXPECT_EQ(text, "k.e.l. Ovanta - Fehler | Bitte schließen Sie erst die Änderungen der Buchung ab!");
}

} // namespace
