// The journal's entry widgets: skip and duplicate flags, their context menu
// with paste and extra entries, the checked paste and the key signals.
#include "kelq_field_testutil.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_ov_combobox.h"
#include "ui/kelq_ov_lined.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kelq_test;

namespace {

// The journal's receiver of an extra menu entry.
class StdTextOwner : public QObject {
    Q_OBJECT
public:
    // Counts the calls of the slot below. The class has Q_OBJECT so the SLOT() string can reach
    // it, which is why the moc output is included at the end of the file.
    int inserted = 0;
public slots:
    void onInsertStandardText() { ++inserted; }
};

// Returns the first action whose text matches exactly, mnemonic '&' included, or null if none
// does.
QAction *actionByText(QMenu &menu, const QString &text)
{
    for (QAction *a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Setting duplicate also sets skip, and skip cannot be turned off while duplicate is set. An
// onJump under duplicate reports setDup(true) rather than setJump, and clearing duplicate clears
// both flags. setDup is sent three times here and setJump not at all.
TEST(OVLineEditFlags, DuplicateDragsSkipAlong)
{
    kelQOVLineEdit f(nullptr, nullptr, 4);
    QSignalSpy jump(&f, &kelQOVLineEdit::setJump);
    QSignalSpy dup(&f, &kelQOVLineEdit::setDup);

    f.onDup();
    EXPECT_TRUE(f.dupState());
    EXPECT_TRUE(f.jumpState());
    f.onJump();
    EXPECT_TRUE(f.jumpState()) << "skip stays while duplicate is set";
    f.onDup();
    EXPECT_FALSE(f.dupState());
    EXPECT_FALSE(f.jumpState());
    ASSERT_EQ(dup.size(), 3);
    EXPECT_EQ(dup[0][0].toBool(), true);
    EXPECT_EQ(dup[1][0].toBool(), true) << "skip under duplicate reports the duplicate";
    EXPECT_EQ(dup[2][0].toBool(), false);
    EXPECT_TRUE(jump.isEmpty());

    // Without duplicate, onJump toggles skip and reports each state through setJump.
    f.onJump();
    f.onJump();
    ASSERT_EQ(jump.size(), 2);
    EXPECT_EQ(jump[0][0].toBool(), true);
    EXPECT_EQ(jump[1][0].toBool(), false);

    // Clearing duplicate also clears a skip that was set before duplicate.
    f.setJumpState(true);
    f.onDup();
    EXPECT_TRUE(f.jumpState() && f.dupState());
    f.onDup();
    EXPECT_FALSE(f.jumpState() || f.dupState());
    f.setDupState(true);
    // The setState calls send no signal, so the count of five is the earlier three plus the two
    // onDup calls after setJumpState.
    EXPECT_EQ(dup.size(), 5) << "restoring a flag says nothing";
}

TEST(OVLineEditMenu, FlagEntriesFollowTheFlags)
{
    kelQOVLineEdit f(nullptr, nullptr, 4);
    f.setDupState(true);
    f.setJumpState(true);
    // The test takes the menu it gets and deletes it through unique_ptr.
    std::unique_ptr<QMenu> menu(f.createPopupMenu());
    ASSERT_TRUE(menu);
    QAction *skip = actionByText(*menu, "Über&springen");
    QAction *dup = actionByText(*menu, "&Duplizieren");
    ASSERT_TRUE(skip && dup);
    EXPECT_TRUE(skip->isChecked());
    // While duplicate is set, the skip entry shows as checked and cannot be chosen.
    EXPECT_FALSE(skip->isEnabled());
    EXPECT_TRUE(dup->isChecked());
    EXPECT_EQ(skip->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(dup->shortcut(), QKeySequence("Ctrl+D"));
    EXPECT_TRUE(skip->isShortcutVisibleInContextMenu());

    // The menu's actions follow the flags live: once duplicate is cleared through the menu, skip
    // shows unchecked and can be chosen again.
    dup->trigger();
    EXPECT_FALSE(f.dupState());
    EXPECT_FALSE(skip->isChecked());
    EXPECT_TRUE(skip->isEnabled());

    f.setReadOnly(true);
    // A read-only or disabled field offers no menu at all.
    EXPECT_EQ(f.createPopupMenu(), nullptr);
    f.setReadOnly(false);
    f.setEnabled(false);
    EXPECT_EQ(f.createPopupMenu(), nullptr);
}

// Paste is offered only when the clipboard holds something the field's type would take. "0" is
// refused by type 0 but offered by types 4 and 8, "0.00" is refused by type 5, and an empty
// clipboard is never offered.
TEST(OVLineEditMenu, PasteOfferedByClipboardAndFieldType)
{
    struct {
        int type;
        const char *clip;
        bool offered;
    } const cases[] = {
        {0, "0", false},    {0, "abc", false}, {0, "5", true},     {1, "-3", true},  {4, "abc", true},
        {4, "0", true},     {5, "0.00", false}, {5, "1.5", true},  {6, "x", false},  {7, "x", true},
        {8, "0", true},     {4, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " '" + c.clip + "'");
        kelQOVLineEdit f(nullptr, nullptr, c.type);
        setClipboard(QString::fromUtf8(c.clip));
        std::unique_ptr<QMenu> menu(f.createPopupMenu());
        QAction *paste = actionByText(*menu, "&Einfügen");
        EXPECT_EQ(paste != nullptr, c.offered);
        if (paste) {
            EXPECT_EQ(paste->shortcut(), QKeySequence("Ctrl+V"));
        }
    }
}

// An entry added with false is enabled only while the field has text, while one added with true is
// always enabled. The extra entries follow the two flag entries; paste is absent because the
// clipboard is empty.
TEST(OVLineEditMenu, ExtraEntriesCallTheirSlotWhenEnabled)
{
    kelQOVLineEdit f(nullptr, nullptr, 4);
    StdTextOwner owner;
    f.addPopupEntry("Zu Standardtexten hinzufügen", &owner, SLOT(onInsertStandardText()), QKeySequence(), false);
    f.addPopupEntry("Immer", &owner, SLOT(onInsertStandardText()), QKeySequence("Ctrl+T"), true);
    setClipboard("");

    std::unique_ptr<QMenu> menu(f.createPopupMenu());
    QAction *add = actionByText(*menu, "Zu Standardtexten hinzufügen");
    QAction *always = actionByText(*menu, "Immer");
    ASSERT_TRUE(add && always);
    EXPECT_EQ(menu->actions().indexOf(add), 2) << "after the two flag entries";
    EXPECT_FALSE(add->isEnabled()) << "the field is empty";
    EXPECT_TRUE(always->isEnabled());
    EXPECT_EQ(always->shortcut(), QKeySequence("Ctrl+T"));

    f.setText("Miete");
    menu.reset(f.createPopupMenu());
    add = actionByText(*menu, "Zu Standardtexten hinzufügen");
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isEnabled());
    add->trigger();
    EXPECT_EQ(owner.inserted, 1);

    // Adds 99 more entries, E2 to E100, so 101 are registered; the menu keeps the first 100 of
    // them, and E100 is the one dropped.
    for (int i = 2; i < 101; ++i)
        f.addPopupEntry(("E" + std::to_string(i)).c_str(), &owner, SLOT(onInsertStandardText()), QKeySequence(),
                        true);
    menu.reset(f.createPopupMenu());
    EXPECT_EQ(menu->actions().size(), 2 + 100) << "the 101st entry is dropped";
    EXPECT_EQ(actionByText(*menu, "E100"), nullptr);
    EXPECT_NE(actionByText(*menu, "E99"), nullptr);
}

TEST(OVLineEditMenu, ShortcutsWorkWhileTheMenuIsOpen)
{
    Form form;
    auto *f = new kelQOVLineEdit(&form.dlg, nullptr, 0);
    f->setGeometry(10, 40, 100, 20);
    // The form is shown and the field focused, so a real context-menu event opens a popup that the
    // keys can reach.
    form.show();
    f->setFocus();
    QSignalSpy dup(f, &kelQOVLineEdit::setDup);
    setClipboard("12");

    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), f->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(f, &ev);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parentWidget(), f);
    // Ctrl+D sent to the open menu runs the duplicate entry and closes the menu.
    QTest::keyClick(menu, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(dup.size(), 1);
    EXPECT_FALSE(menu->isVisible());

    QApplication::sendEvent(f, &ev);
    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // "12" is a value a type-0 field accepts, so the menu's Ctrl+V pastes it in full.
    QTest::keyClick(menu, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f->text(), "12") << "the menu's paste";
}

// Each case sets a 6-character limit, shows a text with the cursor at 0 and pastes. The pasted
// text is always appended at the end, and a decimal field formats the result, so "34" and "1,5"
// give "341.50". "5 " plus "EUR" fits in 6 characters. "abcd" plus "EUR" or "efg" needs 7, which
// is refused with the length sentence and no beep. Contents the type cannot take beep and get a
// "Die Einfügung…" message.
TEST(OVLineEditPaste, AppendsWhatTypingCouldHaveGiven)
{
    struct {
        const char *what;
        int type;
        const char *shown;
        const char *clip;
        const char *result;
        bool beep;
    } const cases[] = {
        {"appended whatever the cursor", 4, "34", "12", "3412", false},
        {"then formatted", 5, "34", "1.5", "341.50", false},
        {"a comma as typing turns it", 5, "34", "1,5", "341.50", false},
        {"a letter in an integer", 0, "34", "1a", "34", true},
        {"a second separator", 5, "3.4", "1.5", "3.4", true},
        {"beyond Latin-1", 4, "ab", "\u0151", "ab", true},
        {"an en dash", 4, "ab", "\u2013", "ab", true},
        {"an emoji", 4, "ab", "\U0001F600", "ab", true},
        {"the euro sign as typing takes it", 4, "5 ", "\u20ac", "5 EUR", false},
        {"the euro sign longer than the room as EUR", 4, "abcd", "\u20ac", "abcd", false},
        {"the euro sign in an amount", 5, "34", "\u20ac", "34", true},
        // Too long: refused with the sentence (below), never cut.
        {"too long", 4, "abcd", "efg", "abcd", false},
        {"empty clipboard", 4, "ab", "", "ab", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kelQOVLineEdit f(nullptr, nullptr, c.type);
        f.setMaxLen(6, false);
        f.setText(QString::fromUtf8(c.shown));
        f.setCursorPosition(0);
        setClipboard(QString::fromUtf8(c.clip));
        Beeps beeps;
        Messages msgs;
        f.onPaste();
        EXPECT_EQ(f.text(), QString::fromUtf8(c.result));
        EXPECT_EQ(beeps.count(), c.beep ? 1 : 0);
        if (std::string(c.what) == "too long" || std::string(c.what) == "the euro sign longer than the room as EUR")
            EXPECT_EQ(msgs.texts, std::vector<std::string>{"Die Eingabe ist zu lang und wurde nicht übernommen: das Feld "
                                                           "nimmt höchstens 6 Zeichen auf."});
        else if (c.beep && !QString::fromUtf8(c.clip).isEmpty())
            // Refused for what it holds: in words as well as by the beep.
            EXPECT_TRUE(msgs.texts.size() == 1 && msgs.texts[0].rfind("Die Einfügung", 0) == 0);
        else
            EXPECT_TRUE(msgs.texts.empty());
    }
}

TEST(OVLineEditKeys, LeftSpaceEscapeAndF7)
{
    kelQOVLineEdit f(nullptr, nullptr, 4);
    QSignalSpy left(&f, &kelQOVLineEdit::jumpLeft);
    QSignalSpy std(&f, &kelQOVLineEdit::openStdText);
    QSignalSpy esc(&f, &kelQOVLineEdit::keyEscPressed);
    QSignalSpy f7(&f, &kelQOVLineEdit::keyF7Pressed);

    // Left at position 1 moves to 0 and emits jumpLeft, and Left at 0 emits it again. Left from
    // position 2 only moves the cursor to 1, so the count stays at 2.
    f.setText("ab");
    f.setCursorPosition(1);
    QTest::keyClick(&f, Qt::Key_Left);
    EXPECT_EQ(f.cursorPosition(), 0);
    EXPECT_EQ(left.size(), 1);
    QTest::keyClick(&f, Qt::Key_Left);
    EXPECT_EQ(left.size(), 2);
    f.setCursorPosition(2);
    QTest::keyClick(&f, Qt::Key_Left);
    EXPECT_EQ(left.size(), 2);

    f.clear();
    QTest::keyClick(&f, Qt::Key_Space);
    EXPECT_EQ(f.text(), " ") << "without the flag Space types";
    f.clear();
    // With the flag on, Space in an empty field opens the standard texts and types nothing; in a
    // field with text it types a space.
    f.setStdTextOnSpace(true);
    QTest::keyClick(&f, Qt::Key_Space);
    EXPECT_EQ(std.size(), 1);
    EXPECT_EQ(f.text(), "");
    f.setText("a");
    f.end(false);
    QTest::keyClick(&f, Qt::Key_Space);
    EXPECT_EQ(std.size(), 1);
    EXPECT_EQ(f.text(), "a ");

    // Escape is reported only after setEscSignal(true), while F7 is reported without any flag.
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_EQ(esc.size(), 0);
    f.setEscSignal(true);
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_EQ(esc.size(), 1);
    QTest::keyClick(&f, Qt::Key_F7);
    EXPECT_EQ(f7.size(), 1);
}

TEST(OVLineEdit, EmitReturnPressedForTheOwner)
{
    kelQOVLineEdit f(nullptr, nullptr, 4);
    QSignalSpy pressed(&f, &QLineEdit::returnPressed);
    f.emitReturnPressed();
    EXPECT_EQ(pressed.size(), 1);
}


// ---- The text box

struct BoxForm : Form {
    BoxForm() : box(new kelQOVComboBox(true, &dlg, "text", true, true, 1000))
    {
        box->setGeometry(20, 40, 200, 22);
    }
    kelQOVComboBox *box;
};

// The box's editor is its line edit, and keys sent to the box go on to the editor. lastKey keeps
// the last key until clearLastKey resets it to 0. Left moves the editor's cursor, and both the box
// and the editor report the jump. Space opens the standard texts only once the text is empty.
TEST(OVComboBox, EditorIsAnEntryFieldAndKeysReachTheBoxFirst)
{
    BoxForm f;
    kelQOVLineEdit *ed = f.box->editor();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(f.box->lineEdit(), ed);
    EXPECT_EQ(f.box->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(ed->focusPolicy(), Qt::StrongFocus);
    f.show();
    f.box->setFocus();

    QTest::keyClick(f.box, Qt::Key_A);
    EXPECT_EQ(f.box->lastKey(), Qt::Key_A);
    EXPECT_EQ(ed->text(), "a") << "the box hands typed keys on to its editor";
    f.box->clearLastKey();
    EXPECT_EQ(f.box->lastKey(), 0);

    QSignalSpy boxLeft(f.box, &kelQOVComboBox::jumpLeft);
    QSignalSpy edLeft(ed, &kelQOVLineEdit::jumpLeft);
    QTest::keyClick(f.box, Qt::Key_Left);
    EXPECT_EQ(ed->cursorPosition(), 0);
    EXPECT_EQ(boxLeft.size(), 1);
    EXPECT_EQ(edLeft.size(), 1) << "both may report it; the journal connects one";

    QSignalSpy std(f.box, &kelQOVComboBox::openStdText);
    QSignalSpy esc(f.box, &kelQOVComboBox::keyEscPressed);
    f.box->setStdTextOnSpace(true);
    QTest::keyClick(f.box, Qt::Key_Space);
    EXPECT_EQ(std.size(), 0) << "the text is not empty";
    ed->clear();
    QTest::keyClick(f.box, Qt::Key_Space);
    EXPECT_EQ(std.size(), 1);
    EXPECT_EQ(ed->text(), "");
    EXPECT_EQ(f.box->lastKey(), Qt::Key_Space);
    f.box->setEscSignal(true);
    QTest::keyClick(f.box, Qt::Key_Escape);
    EXPECT_EQ(esc.size(), 1);

    // The event goes to the editor itself, and the menu it opens carries the journal's duplicate
    // entry.
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), ed->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(ed, &ev);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "the editor shows the journal's menu";
    EXPECT_NE(actionByText(*menu, "&Duplizieren"), nullptr);
    menu->close();
}

// The box's own menu holds just skip, duplicate and the extra entry, with no paste. Under
// duplicate, skip is disabled and onJump reports setDup(true). The extra entry needs text, and a
// disabled look or a read-only editor gives no menu.
TEST(OVComboBox, OwnMenuFollowsFlagsLookAndEditor)
{
    BoxForm f;
    StdTextOwner owner;
    f.box->addPopupEntry("Zu Standardtexten hinzufügen", &owner, SLOT(onInsertStandardText()), QKeySequence(),
                         false);
    QSignalSpy dup(f.box, &kelQOVComboBox::setDup);
    f.box->setDupState(true);
    std::unique_ptr<QMenu> menu(f.box->createPopupMenu());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 3) << "no paste entry in the box's menu";
    EXPECT_FALSE(actionByText(*menu, "Über&springen")->isEnabled());
    EXPECT_FALSE(actionByText(*menu, "Zu Standardtexten hinzufügen")->isEnabled());
    f.box->onJump();
    ASSERT_EQ(dup.size(), 1);
    EXPECT_TRUE(dup[0][0].toBool());

    f.box->setEditText("Miete");
    menu.reset(f.box->createPopupMenu());
    QAction *add = actionByText(*menu, "Zu Standardtexten hinzufügen");
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isEnabled());
    add->trigger();
    EXPECT_EQ(owner.inserted, 1);

    f.box->setEnabledLook(false);
    EXPECT_EQ(f.box->createPopupMenu(), nullptr);
    f.box->setEnabledLook(true);
    f.box->editor()->setReadOnly(true);
    EXPECT_EQ(f.box->createPopupMenu(), nullptr);
}

TEST(OVComboBox, ArrowAreaShowsTheEditorBackground)
{
    BoxForm f;
    kelQOVLineEdit *ed = f.box->editor();
    const QColor back(10, 120, 30);
    ASSERT_NE(f.box->palette().color(QPalette::Base), back);
    // Giving both focus colours the test colour means any pixel that differs inside the arrow area
    // shows that something is drawn there.
    ed->setFocusColors(back, back);
    f.box->insertItem("Miete", 1, 1);
    f.show();
    f.box->setFocus();
    const QImage img = f.box->grab().toImage();
    const int right = ed->geometry().right();
    ASSERT_LT(right, f.box->width() - 3) << "the editor leaves room for the arrow";
    // The columns right of the editor, inside the one-pixel border, must all be the editor colour.
    // ASSERT stops at the first wrong pixel instead of reporting each one.
    for (int x = right + 1; x < f.box->width() - 1; ++x)
        for (int y = 1; y < f.box->height() - 1; ++y)
            ASSERT_EQ(img.pixel(x, y), back.rgb()) << "no arrow at " << x << "," << y;
    // The rightmost column at mid height is the outline drawn in the palette's Dark colour.
    EXPECT_EQ(img.pixel(f.box->width() - 1, f.box->height() / 2), f.box->palette().color(QPalette::Dark).rgb())
        << "the outline";
}

// An Escape shortcut on the window checks who gets the key. The field armed with setEscSignal
// takes Escape itself and the shortcut stays silent. The unarmed field lets it reach the window,
// whose shortcut fires once.
TEST(OVLineEditKeys, AnArmedEscapeIsTheFieldsNotTheWindows)
{
    QWidget window;
    auto *f = new kelQOVLineEdit(&window, nullptr, 4);
    auto *other = new kelQOVLineEdit(&window, nullptr, 4);
    other->move(0, 40);
    auto *key = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    key->setContext(Qt::WindowShortcut);
    // The spy is named window_ so it does not clash with the window widget.
    QSignalSpy window_(key, &QShortcut::activated);
    QSignalSpy esc(f, &kelQOVLineEdit::keyEscPressed);
    f->setEscSignal(true);
    ASSERT_TRUE(kelq_test::showActive(window));

    f->setFocus();
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_EQ(esc.size(), 1);
    EXPECT_EQ(window_.size(), 0);
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_EQ(window_.size(), 1) << "an unarmed field leaves Escape to the window";
}

} // namespace

#include "kelq_ov_entry_test.moc"
