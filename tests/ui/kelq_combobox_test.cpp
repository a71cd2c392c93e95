// The selection box and its record list: numbering and refusal of clashing
// texts, the fixed capacity, positions that follow removals, the records
// reported when the user chooses an entry, keys, label and accelerator.
#include "kelq_form_testutil.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kelq_test::ErrorReports;
using kelq_test::Form;

// Item texts in row order, so a whole list compares with one expected vector.
std::vector<std::string> entries(const QComboBox &box)
{
    std::vector<std::string> out;
    for (int i = 0; i < box.count(); ++i)
        out.push_back(box.itemText(i).toStdString());
    return out;
}

// Opens the list by the accelerator instead of showing a popup.
class CountingBox : public kelQComboBox {
public:
    using kelQComboBox::kelQComboBox;
    // Counts calls in place of opening the list, so a test can see whether the accelerator reached
    // it without a popup window.
    void showPopup() override { ++popups; }
    int popups = 0;
};

TEST(ItemList, ClashingTextsAreNumberedOrRefused)
{
    ErrorReports reports;
    // By default a clashing text gets the suffix " (n)" counting from 2, while each record keeps
    // its own key: the third insert, with key 102, becomes "Kasse (3)".
    kelQComboBox numbered(false, nullptr);
    for (int i = 0; i < 3; ++i)
        numbered.insertItem("Kasse", i, 100 + i);
    EXPECT_EQ(entries(numbered), (std::vector<std::string>{"Kasse", "Kasse (2)", "Kasse (3)"}));
    ASSERT_NE(numbered.itemList()->find("Kasse (3)"), nullptr);
    EXPECT_EQ(numbered.itemList()->find("Kasse (3)")->key, 102);
    EXPECT_TRUE(reports.shown.empty());

    // With the fourth argument false, the second "Kasse" is refused and one report is shown; rfind
    // at position 0 checks that the report starts with the heading.
    kelQComboBox strict(false, nullptr, nullptr, false);
    strict.insertItem("Kasse", 1, 1);
    strict.insertItem("Kasse", 2, 2);
    EXPECT_EQ(entries(strict), std::vector<std::string>{"Kasse"});
    EXPECT_EQ(strict.itemList()->count(), 1);
    ASSERT_EQ(reports.shown.size(), 1u);
    const std::string &r = reports.shown[0];
    EXPECT_EQ(r.rfind("Ooops! Interner Fehler bei:\n", 0), 0u) << r;
    EXPECT_NE(r.find(": kelQItemList::add() fails"), std::string::npos) << r;
    EXPECT_NE(r.find(": 'Kasse' not unique in item-list"), std::string::npos) << r;
}

TEST(ItemList, CapacityNeverGrows)
{
    ErrorReports reports;
    kelQComboBox box(false, nullptr);
    // The 33rd insert, "Konto 32", is refused: box and list keep 32 entries, and one overflow
    // report names the maximum.
    for (int i = 0; i < 33; ++i)
        box.insertItem(("Konto " + std::to_string(i)).c_str(), i, i);
    EXPECT_EQ(box.count(), 32);
    EXPECT_EQ(box.itemList()->count(), 32);
    ASSERT_EQ(reports.shown.size(), 1u);
    EXPECT_NE(reports.shown[0].find(": item overflow in kelQItemList (max: 32)"), std::string::npos)
        << reports.shown[0];
}

TEST(ItemList, PositionsFollowRemovalsButNotChangedRecords)
{
    kelQComboBox box(false, nullptr);
    box.insertItem("Bank", 1, 10);
    box.insertItem("Kasse", 2, 20);
    box.insertItem("Post", 3, 30);
    kelQItemList *list = box.itemList();
    // Removing row 1 drops "Kasse" from box and list; "Post" moves from index 2 to 1 while "Bank"
    // keeps 0.
    box.removeItem(1);
    EXPECT_EQ(entries(box), (std::vector<std::string>{"Bank", "Post"}));
    EXPECT_EQ(list->find("Kasse"), nullptr);
    EXPECT_EQ(list->find("Post")->index, 1);
    EXPECT_EQ(list->find("Bank")->index, 0);

    // A changed record gets index -1 and is found by its new key 40, no longer by 30; a later
    // removal of row 0 leaves it at -1.
    kelQItem *changed = list->changeItem(list->find("Post"), "Postbank", 4, 40);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->index, -1);
    EXPECT_EQ(list->findByKey(40), changed);
    EXPECT_EQ(list->findByKey(30), nullptr);
    box.removeItem(0);
    EXPECT_EQ(changed->index, -1) << "a changed record is never renumbered";

    // Rows 5 and -1 do not exist, so neither removal changes the count of 1.
    box.removeItem(5);
    box.removeItem(-1);
    EXPECT_EQ(box.count(), 1);
}

TEST(ItemList, SortedListsFindByTextAndReportUnknownItems)
{
    // In this sorted list the second "Bank" becomes "Bank (2)" and sorts right after "Bank"; find
    // returns each text, and nullptr for unknown or null text.
    kelQItemList list(8, true, true);
    for (const char *t : {"Zins", "Bank", "Miete", "Bank"})
        ASSERT_NE(list.add(t, 0, 0, -1), nullptr);
    EXPECT_TRUE(list.sorted());
    std::vector<std::string> order;
    for (int i = 0; i < list.count(); ++i)
        order.push_back(list.at(i)->text);
    EXPECT_EQ(order, (std::vector<std::string>{"Bank", "Bank (2)", "Miete", "Zins"}));
    for (const std::string &t : order)
        EXPECT_EQ(list.find(t.c_str())->text, t);
    EXPECT_EQ(list.find("Kasse"), nullptr);
    EXPECT_EQ(list.find(nullptr), nullptr);

    // Renaming to its own text keeps it; to another's text numbers it.
    kelQItem *miete = list.find("Miete");
    EXPECT_EQ(list.changeItem(miete, "Miete", 1, 1)->text, "Miete");
    // "Bank" and "Bank (2)" are taken, so the renamed record becomes "Bank (3)".
    EXPECT_EQ(list.changeItem(list.find("Zins"), "Bank", 2, 2)->text, "Bank (3)");

    ErrorReports reports;
    // A record not in the list is neither changed nor removed, nor is a null record removed; the
    // errorDialog call then yields a single report, which holds the failed change's text.
    kelQItem stranger{"Fremd", 0, 0, -1};
    EXPECT_EQ(list.changeItem(&stranger, "x", 0, 0), nullptr);
    EXPECT_FALSE(list.remove(&stranger));
    EXPECT_FALSE(list.remove(nullptr));
    kelqApp->errorDialog("%s", "shown");
    ASSERT_EQ(reports.shown.size(), 1u);
    EXPECT_NE(reports.shown[0].find("'Fremd' not in items"), std::string::npos) << reports.shown[0];
}

TEST(ComboBox, ChoosingAnEntryReportsItsRecord)
{
    Form f;
    auto *box = new kelQComboBox(false, &f.dlg);
    box->setGeometry(20, 40, 150, 22);
    // "Ohne" is added without a record, "Kasse" with value 7 and key 1000.
    box->addItem("Ohne");
    box->insertItem("Kasse", 7, 1000);
    // qOverload picks the activated signal that carries the record.
    QSignalSpy chosen(box, qOverload<const kelQItem &>(&kelQComboBox::activated));
    f.show();

    for (int row : {0, 1}) {
        box->showPopup();
        QAbstractItemView *view = box->view();
        // The popup must be exposed before a row is set and Return is sent to its view;
        // QTRY_VERIFY then waits for it to close.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        view->setCurrentIndex(view->model()->index(row, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
        EXPECT_EQ(box->currentIndex(), row);
    }
    ASSERT_EQ(chosen.size(), 1) << "the entry without a record reports nothing";
    const auto item = chosen[0][0].value<kelQItem>();
    EXPECT_EQ(item.text, "Kasse");
    EXPECT_EQ(item.value, 7);
    EXPECT_EQ(item.key, 1000);
}

TEST(ComboBox, ReadOnlyBoxIgnoresArrowsAndReturnGoesOn)
{
    Form f;
    auto *box = new kelQComboBox(false, &f.dlg);
    box->setGeometry(20, 40, 150, 22);
    for (const char *t : {"a", "b", "c"})
        box->insertItem(t, 0, 0);
    box->setCurrentIndex(1);
    box->setReturnSignal(true);
    QSignalSpy ret(box, &kelQComboBox::returnPressed);
    f.show();
    box->setFocus();
    // Down, Up and Alt+Down neither move from row 1 nor open the list, and Down does not reach the
    // dialog.
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_FALSE(box->view()->isVisible());

    // Shift+Return emits no returnPressed but plain Return does; the dialog's key record shows
    // that both Returns were passed on to it.
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(ret.size(), 0);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(ret.size(), 1);
    EXPECT_EQ(std::count(f.dlg.keys.begin(), f.dlg.keys.end(), int(Qt::Key_Return)), 2)
        << "Return goes on to the dialog";
    EXPECT_EQ(std::count(f.dlg.keys.begin(), f.dlg.keys.end(), int(Qt::Key_Down)), 0);

    // With arrows on, Down moves from row 1 to 2.
    box->setArrowsOff(false);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->currentIndex(), 2);
}

TEST(ComboBox, TypedKeysFollowFilterAndMaximumLength)
{
    Form f;
    auto *box = new kelQComboBox(true, &f.dlg);
    box->setGeometry(20, 40, 150, 22);
    auto *next = new QLineEdit(&f.dlg);
    next->setGeometry(20, 80, 150, 22);
    QSignalSpy full(box, &kelQComboBox::fieldFull);
    f.show();
    box->setFocus();

    // Filter 2 drops the digits of "a1b2", leaving "ab"; with filter 3 and the valid characters
    // "abc123", "x" is refused and "3" is kept.
    box->setKeyFilter(2);
    QTest::keyClicks(box, "a1b2");
    EXPECT_EQ(box->currentText(), "ab");
    box->setKeyFilter(3);
    box->setValidChars("abc123");
    QTest::keyClicks(box, "x3");
    EXPECT_EQ(box->currentText(), "ab3");
    // With the valid characters cleared and "3" refused, only "z" gets through, filling the four
    // places.
    box->setValidChars(nullptr);
    box->setInvalidChars("3");
    box->setMaxLen(4);
    QTest::keyClicks(box, "3z");
    EXPECT_EQ(box->currentText(), "ab3z");
    // Reaching the maximum length emits nothing; only the refused fifth key emits fieldFull, and
    // Backspace still works on a full field.
    EXPECT_EQ(full.size(), 0);
    QTest::keyClick(box, Qt::Key_Q);
    EXPECT_EQ(box->currentText(), "ab3z");
    EXPECT_EQ(full.size(), 1);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->currentText(), "ab3");
}

TEST(ComboBox, LabelLetterOpensTheListOnlyWhenUsable)
{
    Form f;
    auto *box = new CountingBox(false, &f.dlg);
    box->setGeometry(20, 60, 150, 22);
    box->setLabel("&Konten");
    kelQLabel *l = box->label();
    ASSERT_NE(l, nullptr);
    // Right above the box, as high as its text needs (at least 15).
    EXPECT_EQ(l->x(), 20);
    EXPECT_EQ(l->geometry().bottom(), box->y() - 1);
    EXPECT_GE(l->height(), 15);
    EXPECT_GE(l->width(), kelq_textWidth(l, "&Konten"));
    // The label has no buddy, and its letter K becomes the box's accelerator key.
    EXPECT_EQ(l->buddy(), nullptr);
    EXPECT_TRUE(l->mnemonicLook());
    EXPECT_EQ(box->accelKey(), int(Qt::Key_K));
    f.show();
    EXPECT_TRUE(l->isVisible());

    // Alt+K opens the list once; while the box is disabled its label is disabled too, and neither
    // Alt+K nor activateAccel opens the list.
    QTest::keyClick(&f.dlg, Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(box->popups, 1);
    box->setEnabled(false);
    EXPECT_FALSE(l->isEnabled());
    QTest::keyClick(&f.dlg, Qt::Key_K, Qt::AltModifier);
    box->activateAccel();
    EXPECT_EQ(box->popups, 1);
    box->setEnabled(true);
    // Hiding the box hides the label, and activateAccel then does nothing either.
    box->hide();
    EXPECT_FALSE(l->isVisible());
    box->activateAccel();
    EXPECT_EQ(box->popups, 1);
    box->show();

    // The label follows a moved box: with the box at y 100, the label's bottom is at 99 and its
    // top at 85, a height of 15.
    box->move(40, 100);
    EXPECT_EQ(l->pos(), QPoint(40, 85));
    // A label text without '&' gives no accelerator key.
    box->setLabel("Konten");
    EXPECT_EQ(box->accelKey(), 0);
    // After the label is deleted, setLabel(nullptr) leaves the box without one.
    delete box->label();
    box->setLabel(nullptr);
    EXPECT_EQ(box->label(), nullptr);
}

TEST(ComboBox, EnabledLookOffKeepsActiveColours)
{
    Form f;
    auto *box = new kelQComboBox(false, &f.dlg);
    box->setLabel("&Art");
    const QPalette before = box->palette();
    // The box and its label are really disabled, yet for the four roles their Disabled colours
    // equal the Active colours taken before.
    box->setEnabledLook(false);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->enabledLook());
    for (QWidget *w : {static_cast<QWidget *>(box), static_cast<QWidget *>(box->label())})
        for (auto role : {QPalette::Text, QPalette::Base, QPalette::ButtonText, QPalette::WindowText}) {
            SCOPED_TRACE(w->metaObject()->className());
            EXPECT_EQ(w->palette().color(QPalette::Disabled, role), before.color(QPalette::Active, role));
        }
    // Turning the look back on enables the box and restores its former disabled text colour.
    box->setEnabledLook(true);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->palette().color(QPalette::Disabled, QPalette::Text),
              before.color(QPalette::Disabled, QPalette::Text));
}

} // namespace
