// The typed line edit on a shown form: values, validation messages, keys,
// every other way text gets in, focus handling and the buddy label.
#include "kelq_field_testutil.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_kbd_navigate.h"
#include "ui/kelq_label.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_widget_util.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

using namespace kelq_test;

namespace {

// A form with one typed field (and a second one to move the focus to).
struct FieldForm : Form {
    // Both fields are children of the form's dialog, which owns and deletes them. The second field
    // is of type 4, the text type, and is the place the focus moves to. The field sits at y 40,
    // which leaves room above it for a label 15 high.
    explicit FieldForm(int type) : field(new kelQLineEdit(&dlg, "feld", type)), other(new kelQLineEdit(&dlg, "x", 4))
    {
        field->setGeometry(20, 40, 150, 20);
        other->setGeometry(20, 100, 150, 20);
    }
    // Focus is set with a reason the line edit handles like any other focus change, so focus-in
    // code runs as it would on a real form.
    void focusField()
    {
        field->setFocus(Qt::OtherFocusReason);
        // An ASSERT in a void helper ends only the helper, not the calling test, so callers go on
        // even when the focus was not taken.
        ASSERT_TRUE(field->hasFocus());
    }
    kelQLineEdit *field;
    kelQLineEdit *other;
};

// ---- Validation

struct ValidationCase {
    const char *what;
    int type;
    // Runs on the fresh field before its text is set, to give it limits, decimal places or date
    // formats.
    std::function<void(kelQLineEdit &)> setup;
    const char *input;
    const char *message; // nullptr: passes
};

// Each row builds a dialog with one field; doValidate returns true when a field vetoed, and
// exactly one message must be shown. "-5" in an unsigned integer field with a minimum of 0 reports
// the range, not the sign, so the range check runs first; "12.345" in an amount passes because it
// is rounded to "12.35" before the decimals are checked.
TEST(LineEditValidation, FanOutReportsTheFirstFailingCheck)
{
    // For rows whose field needs no setup.
    const auto none = [](kelQLineEdit &) {};
    const ValidationCase cases[] = {
        {"integer below minimum: range before sign", 0, [](kelQLineEdit &f) { f.setMinLong(0); }, "-5",
         "Feldwert darf nicht kleiner als 0 sein!"},
        {"integer above maximum", 0, [](kelQLineEdit &f) { f.setMaxLong(99); }, "150",
         "Feldwert darf nicht größer als 99 sein!"},
        {"amount above maximum", 5, [](kelQLineEdit &f) { f.setMaxDouble(999.99); }, "1000",
         "Feldwert darf nicht größer als 999.99 sein!"},
        {"second point", 2, none, "1.2.3", "Kommafehler!"},
        {"sign behind digits", 1, none, "5-", "Vorzeichenfehler!"},
        {"decimals in an integer", 0, none, "1.5", "Feld erlaubt keine Dezimalstellen!"},
        {"bare trailing point", 0, none, "12.", nullptr},
        {"too many decimals", 2, [](kelQLineEdit &f) { f.setDecimalPlaces(2); }, "1.234",
         "Feld erlaubt maximal 2 Dezimalstellen!"},
        {"amounts are rounded before the check", 5, none, "12.345", nullptr},
        {"letter in a number", 0, none, "1a", "Numerisches Feld enthält ungültiges Zeichen 'a'"},
        {"two points in a date", 7, [](kelQLineEdit &f) { f.setDateFormats("%d.%m.%Y"); }, "1..2015",
         "Falsches Datumsformat. Bitte geben Sie das Datum im Format <i>Tag.Monat.Jahr (tt.mm.jjjj)</i> "
         "an.<br><br>(Fehler: Unzulässige Zeichenkette \"..\")"},
        {"characters after the year", 7, [](kelQLineEdit &f) { f.setDateFormats("%d.%m.%Y"); }, "15.03.2015x",
         "Falsches Datumsformat. Bitte geben Sie das Datum im Format <i>Tag.Monat.Jahr (tt.mm.jjjj)</i> "
         "an.<br><br>(Fehler: Zeichen nach dem Ende 'x' nicht erlaubt)"},
        {"a fifth digit of the year", 7, [](kelQLineEdit &f) { f.setDateFormats("%d.%m.%Y"); }, "1.2.20155",
         "Falsches Datumsformat."},
        {"type 8 date with a tail", 8, [](kelQLineEdit &f) { f.setDateFormats("%d.%m.%Y"); }, "1.2.2015a",
         "Falsches Datumsformat."},
        {"type 8 number", 8, none, "12.5", nullptr},
        {"type 8 date", 8, [](kelQLineEdit &f) { f.setDateFormats("%d.%m.%Y"); }, "1.2.2015", nullptr},
        {"type 8 neither", 8, [](kelQLineEdit &f) { f.setDateFormats("%d.%m.%Y"); }, "1x", "Falsches Datumsformat."},
    };
    for (const ValidationCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the dialog, so the message catcher is still in place while the dialog
        // and its field are destroyed.
        Messages msgs;
        kelQDialog dlg;
        // A null name; the dialog owns the field.
        auto *f = new kelQLineEdit(&dlg, nullptr, c.type);
        c.setup(*f);
        f->setText(QString::fromUtf8(c.input));
        const bool vetoed = dlg.doValidate();
        EXPECT_EQ(vetoed, c.message != nullptr);
        if (c.message) {
            ASSERT_EQ(msgs.texts.size(), 1u);
            // Compared as a prefix, since date messages go on with details that some rows do not
            // fix.
            EXPECT_EQ(msgs.texts[0].rfind(c.message, 0), 0u) << msgs.texts[0];
        } else {
            // The text after << is evaluated only if the expectation fails, and then texts holds
            // at least one element, so indexing it is fine.
            EXPECT_TRUE(msgs.texts.empty()) << msgs.texts[0];
        }
    }
}

// doValidate shows each field's canonical text before it checks it: the type-8 date "1.2.15"
// becomes "01.02.2015" and the amount "12.345" becomes "12.35", and neither vetoes.
TEST(LineEditValidation, CanonicalTextIsShownBeforeChecking)
{
    Messages msgs;
    kelQDialog dlg;
    auto *date = new kelQLineEdit(&dlg, nullptr, 8);
    date->setDateFormats("%d.%m.%Y");
    date->setText("1.2.15");
    auto *amount = new kelQLineEdit(&dlg, nullptr, 5);
    amount->setText("12.345");
    EXPECT_FALSE(dlg.doValidate());
    EXPECT_EQ(date->text(), "01.02.2015");
    EXPECT_EQ(amount->text(), "12.35");
}

// An inactive field and a hidden, disabled field are skipped even though their text is invalid.
// The first active field vetoes with the letter 'a', and the second, just as invalid, is never
// checked, so there is exactly one message.
TEST(LineEditValidation, FirstVetoEndsTheFanOutAndInactiveFieldsAreSkipped)
{
    Messages msgs;
    kelQDialog dlg;
    auto *inactive = new kelQLineEdit(&dlg, nullptr, 0);
    inactive->setText("x");
    inactive->setActive(false);
    auto *hidden = new kelQLineEdit(&dlg, nullptr, 0);
    hidden->setText("y");
    hidden->hide();
    hidden->setEnabled(false);
    auto *first = new kelQLineEdit(&dlg, nullptr, 0);
    first->setText("a");
    auto *second = new kelQLineEdit(&dlg, nullptr, 0);
    second->setText("b");
    EXPECT_TRUE(dlg.doValidate());
    ASSERT_EQ(msgs.texts.size(), 1u);
    EXPECT_EQ(msgs.texts[0], "Numerisches Feld enthält ungültiges Zeichen 'a'");
}

// A field that may not be empty gets its last value back when it is found empty, shows the message
// and takes back the focus.
TEST(LineEditValidation, EmptyMandatoryFieldGetsItsLastValueBack)
{
    Messages msgs;
    FieldForm f(0);
    f.field->setMayBeEmpty(false);
    f.field->setFieldVal("7");
    f.show();
    f.focusField();
    // The focus is moved away first, so that the field taking it back can be seen.
    f.other->setFocus();
    f.field->clear();
    bool veto = false;
    f.field->validateValue(&veto);
    EXPECT_TRUE(veto);
    ASSERT_EQ(msgs.texts.size(), 1u);
    EXPECT_EQ(msgs.texts[0], "Feld darf nicht leer sein!");
    EXPECT_EQ(f.field->text(), "7");
    EXPECT_TRUE(f.field->hasFocus()) << "the field error returns the focus";

    // A veto already set makes validateValue return at once, without a second message.
    veto = true;
    f.field->clear();
    f.field->validateValue(&veto);
    EXPECT_EQ(msgs.texts.size(), 1u) << "an earlier veto ends the check";
}

// On a text field, the range and number checks are internal errors: each returns false, so neither
// vetoes, and each makes one report that starts with the internal-error heading and names the
// method. The user sees no message.
TEST(LineEditValidation, RangeCheckOnTextIsAnInternalErrorThatPasses)
{
    Messages msgs;
    kelQDialog dlg;
    auto *f = new kelQLineEdit(&dlg, nullptr, 4);
    f->setMaxLong(3);
    EXPECT_FALSE(f->validateValRange("abc"));
    EXPECT_FALSE(f->validateNumType("abc"));
    ASSERT_EQ(msgs.reports.size(), 2u);
    EXPECT_EQ(msgs.reports[0].rfind("Ooops! Interner Fehler bei:\nkelQLineEdit::validateValRange()[", 0), 0u);
    EXPECT_NE(msgs.reports[0].find("\nkelQLineEdit::validateValRange()["), std::string::npos);
    EXPECT_NE(msgs.reports[0].find("]: not implemented for this type"), std::string::npos) << msgs.reports[0];
    EXPECT_NE(msgs.reports[1].find("kelQLineEdit::validateNumType()["), std::string::npos);
    EXPECT_TRUE(msgs.texts.empty());
}

// ---- Values

TEST(LineEditValue, SetFieldValShowsCanonicalOrEmptyText)
{
    // setFieldVal formats as typing would: "12.5" becomes "12.50"; setFieldValFmt formats
    // printf-style first, so "%d.%d" with 3 and 4 gives "3.4" and then "3.40". With zero
    // suppression a zero value shows as empty text.
    kelQLineEdit amount(nullptr, nullptr, 5);
    amount.setFieldVal("12.5");
    EXPECT_EQ(amount.text(), "12.50");
    amount.setFieldValFmt("%d.%d", 3, 4);
    EXPECT_EQ(amount.text(), "3.40");
    amount.setZeroSuppress(true);
    amount.setFieldVal("0");
    EXPECT_EQ(amount.text(), "");

    kelQLineEdit text(nullptr, nullptr, 4);
    const std::string big(2000, 'z');
    // The maximum of 3000 lies above the 2001 characters set below, so only a fixed limit inside
    // the formatting could cut them.
    text.setMaxLen(3000, false);
    text.setFieldValFmt("%s!", big.c_str());
    EXPECT_EQ(text.text().size(), 2001) << "no 511-character limit";
    // fieldVal leaves out carriage returns and line feeds, so "a\r\nb" gives "ab".
    text.setText("a\r\nb");
    EXPECT_EQ(text.fieldVal(), "ab");
}

TEST(LineEditValue, AValueLongerThanTheMaximumLengthShowsWhole)
{
    // The maximum length limits what is typed; a value the program shows
    // (a stored figure, a typed amount with its decimals) is never cut.
    struct Case {
        // viaSetText picks setText over setFieldVal, to show that both keep the whole value.
        const char *what;
        int type, maxLen;
        const char *value, *shown;
        bool viaSetText; // else setFieldVal
    } const cases[] = {
        {"stored amount of 13 digits", 5, 12, "12345678901.23", "12345678901.23", false},
        {"13 integer digits get their decimals", 5, 12, "1234567890123", "1234567890123.00", false},
        {"set as text", 5, 12, "12345678901.23", "12345678901.23", true},
        {"text", 4, 5, "Musterstadt", "Musterstadt", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FieldForm f(c.type);
        f.show();
        f.field->setMaxLen(c.maxLen, false);
        if (c.viaSetText)
            f.field->setText(QString::fromUtf8(c.value));
        else
            f.field->setFieldVal(c.value);
        EXPECT_EQ(f.field->text().toStdString(), c.shown);
        // Leaving the field formats it again: still whole.
        f.focusField();
        f.other->setFocus(Qt::OtherFocusReason);
        // After the field is entered and left, its value is still the whole text.
        EXPECT_EQ(f.field->fieldVal().toStdString(), c.shown);
    }
}

// An amount keeps the focus when full: a digit typed past its maximum
// length is taken, never dropped, and the value is refused whole by the
// form's check until it is mended; left, it stays as typed, since its
// canonical text would be another value.
TEST(LineEditValue, TypingPastTheMaximumLengthIsKeptAndRefusedWhole)
{
    // The sentence for an amount with a maximum length of 14: eleven digits, the point and two
    // decimals.
    const std::string tooLong14 = "Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt höchstens 14 "
                                  "Zeichen auf, davon höchstens 2 nach dem Komma.";
    FieldForm f(5);
    f.show();
    f.field->setMaxLen(14, false);
    f.focusField();
    // Eleven digits before the point, two after it.
    QTest::keyClicks(f.field, "12345678901");
    EXPECT_TRUE(f.field->holdsWhole());
    QTest::keyClicks(f.field, "234");
    EXPECT_EQ(f.field->text(), "12345678901234");
    EXPECT_FALSE(f.field->holdsWhole());
    f.other->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(f.field->text(), "12345678901234");
    {
        Messages msgs;
        // The form's check vetoes and shows exactly the too-long sentence, once.
        EXPECT_TRUE(f.dlg.doValidate());
        EXPECT_EQ(msgs.texts, std::vector<std::string>{tooLong14});
    }

    // A third decimal is as much too long.
    f.field->setFieldVal("12345678901.23");
    EXPECT_TRUE(f.field->holdsWhole());
    f.focusField();
    // end(false) puts the cursor at the end without selecting, so the digit is added as a third
    // decimal.
    f.field->end(false);
    QTest::keyClicks(f.field, "4");
    EXPECT_EQ(f.field->text(), "12345678901.234");
    EXPECT_FALSE(f.field->holdsWhole());
    // Mended, it passes and is formatted as before.
    QTest::keyClick(f.field, Qt::Key_Backspace);
    EXPECT_TRUE(f.field->holdsWhole());
    Messages msgs;
    EXPECT_FALSE(f.dlg.doValidate());
    EXPECT_TRUE(msgs.texts.empty());
}

// Each call returns its own optional string, so formatting b leaves a's result alone; both calls
// share the empty flag, which neither result needs.
TEST(LineEditValue, EveryFormattingHasItsOwnText)
{
    kelQLineEdit a(nullptr, nullptr, 5), b(nullptr, nullptr, 5);
    bool empty = false;
    const std::optional<std::string> first = a.fmtFieldVal("1.5", &empty);
    const std::optional<std::string> second = b.fmtFieldVal("2", &empty);
    EXPECT_EQ(first, "1.50");
    EXPECT_EQ(second, "2.00");
}

// A fitted text is cut to the longest part that, with "...", fits the field's width less two
// blanks' width; a text that fits is shown as it is.
TEST(LineEditValue, FitTextEndsInDotsAndFitsTheWidth)
{
    kelQLineEdit f(nullptr, nullptr, 4);
    f.resize(120, 20);
    f.setFieldValFmtFit("%s", std::string(300, 'W').c_str());
    const QString shown = f.text();
    ASSERT_TRUE(shown.endsWith("...")) << shown.toStdString();
    const QFontMetrics fm = f.fontMetrics();
    // The room is measured as the test expects it: the widget's width less two blanks' advance.
    const int room = f.width() - 2 * fm.horizontalAdvance(' ');
    EXPECT_LE(fm.horizontalAdvance(shown), room);
    // One more W before the shown text must overflow, which proves no longer cut would have
    // fitted.
    EXPECT_GT(fm.horizontalAdvance("W" + shown), room) << "one more character would not fit";

    f.setFieldValFmtFit("%s", "kurz");
    EXPECT_EQ(f.text(), "kurz");
}

// ---- Keys

TEST(LineEditKeys, AmountTakesOneSeparatorAndDigits)
{
    // An amount takes a typed comma as its point. A second separator, comma or point, is refused
    // with a beep, and so is a letter, so the beep count grows from 0 to 2 and then to 3.
    FieldForm f(5);
    Beeps beeps;
    QTest::keyClicks(f.field, "1,5");
    EXPECT_EQ(f.field->text(), "1.5");
    EXPECT_EQ(beeps.count(), 0);
    QTest::keyClicks(f.field, ",");
    QTest::keyClicks(f.field, ".");
    EXPECT_EQ(f.field->text(), "1.5");
    EXPECT_EQ(beeps.count(), 2);
    f.field->clear();
    QTest::keyClicks(f.field, "a");
    EXPECT_EQ(f.field->text(), "");
    EXPECT_EQ(beeps.count(), 3);
}

// Typed keys by field type: 0 takes digits only; 1 also a minus, but no point; 2 digits and one
// point, a comma becoming the point; 3 the same with a minus; 4 anything; 6 a signed amount; 7 and
// 8 turn a comma into a point, and 7 keeps letters.
TEST(LineEditKeys, CharactersByFieldType)
{
    struct {
        int type;
        const char *typed;
        const char *shown;
    } const cases[] = {
        {0, "1-2.3a", "123"}, {1, "-1.2", "-12"},   {2, "1,2-x", "1.2"},   {3, "-1,2", "-1.2"},
        {4, "a,b-1", "a,b-1"}, {6, "-3,5", "-3.5"}, {7, "1,2,x", "1.2.x"}, {8, "1,2", "1.2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        kelQLineEdit f(nullptr, nullptr, c.type);
        QTest::keyClicks(&f, c.typed);
        EXPECT_EQ(f.text(), c.shown);
    }
}

// In an unsigned integer field plus and minus only beep. With the switch on, each one emits
// dizoSHSwitch with its character, in the order typed, still beeps and leaves the text empty.
TEST(LineEditKeys, PlusMinusSwitchSignalsAndBeeps)
{
    FieldForm f(0);
    QSignalSpy sw(f.field, &kelQLineEdit::dizoSHSwitch);
    Beeps beeps;
    QTest::keyClicks(f.field, "+");
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_TRUE(sw.isEmpty()) << "without the switch only the beep";
    f.field->setShSwitch(true);
    QTest::keyClicks(f.field, "+-");
    ASSERT_EQ(sw.size(), 2);
    EXPECT_EQ(sw[0][0].toInt(), 43);
    EXPECT_EQ(sw[1][0].toInt(), 45);
    EXPECT_EQ(beeps.count(), 3);
    EXPECT_EQ(f.field->text(), "");
    // A sign the valid characters refuse ends the key with the beep alone.
    f.field->setValidChars("0123456789");
    QTest::keyClicks(f.field, "+");
    EXPECT_EQ(sw.size(), 2);
    EXPECT_EQ(beeps.count(), 4);
}

// Valid characters limit only what is typed: the program's "A-1" keeps its letter and its minus,
// '2' and '/' are taken, and 'x' is refused with one beep. A null list lifts the limit, after
// which only the invalid '#' is refused.
TEST(LineEditKeys, ValidAndInvalidCharacterSets)
{
    kelQLineEdit f(nullptr, nullptr, 4);
    f.setValidChars(" 0123456789/");
    f.setFieldVal("A-1");
    Beeps beeps;
    QTest::keyClicks(&f, "2x/");
    EXPECT_EQ(f.text(), "A-12/") << "typed digits still go into a value the keys could not type";
    EXPECT_EQ(beeps.count(), 1);
    f.setValidChars(nullptr);
    f.setInvalidChars("#");
    QTest::keyClicks(&f, "#y");
    EXPECT_EQ(f.text(), "A-12/y");
}

// F5 empties the field.
TEST(LineEditKeys, F5Clears)
{
    kelQLineEdit f(nullptr, nullptr, 4);
    f.setText("abc");
    QTest::keyClick(&f, Qt::Key_F5);
    EXPECT_EQ(f.text(), "");
}

// Return always reaches the dialog, which the form records in dlg.keys. The return signals are off
// by default; once they are on, a plain Return emits returnPressed and returnPressedValidate,
// while Shift+Return emits neither but still reaches the dialog.
TEST(LineEditKeys, ReturnSignalsThenReachesTheDialog)
{
    FieldForm f(4);
    const auto returns = [&f] { return std::count(f.dlg.keys.begin(), f.dlg.keys.end(), Qt::Key_Return); };
    QSignalSpy pressed(f.field, &QLineEdit::returnPressed);
    QSignalSpy validated(f.field, &kelQLineEdit::returnPressedValidate);

    QTest::keyClick(f.field, Qt::Key_Return);
    EXPECT_EQ(pressed.size(), 0) << "the return signal is off by default";
    EXPECT_EQ(returns(), 1);

    f.field->setReturnSignal(true);
    QTest::keyClick(f.field, Qt::Key_Return);
    EXPECT_EQ(pressed.size(), 1);
    EXPECT_EQ(validated.size(), 1);
    EXPECT_EQ(returns(), 2);

    QTest::keyClick(f.field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(pressed.size(), 1);
    EXPECT_EQ(validated.size(), 1);
    EXPECT_EQ(returns(), 3);
}

// Outside a kelQDialog, turning the return signal on gives the toolkit's returnPressed alone and
// never returnPressedValidate.
TEST(LineEditKeys, ReturnOutsideADialogIsTheToolkitsOwn)
{
    QWidget plain;
    auto *f = new kelQLineEdit(&plain, nullptr, 4);
    QSignalSpy pressed(f, &QLineEdit::returnPressed);
    QSignalSpy validated(f, &kelQLineEdit::returnPressedValidate);
    QTest::keyClick(f, Qt::Key_Return);
    EXPECT_EQ(pressed.size(), 0);
    f->setReturnSignal(true);
    QTest::keyClick(f, Qt::Key_Return);
    EXPECT_EQ(pressed.size(), 1);
    EXPECT_EQ(validated.size(), 0);
}

// With auto-next on, the sixth character emits fieldFull once and moves the focus to the next
// field of the navigation sequence, which lists the two fields in order 1 and 2.
TEST(LineEditKeys, LastCharacterSignalsFullAndMovesOn)
{
    FieldForm f(4);
    f.field->setMaxLen(6, true);
    // The sequence gives auto-next the place to move to; without it there would be no next field.
    kelqKbdNavigateSeq *seq = f.dlg.newKbdNavigateSeq("felder");
    seq->add(f.field, 1);
    seq->add(f.other, 2);
    f.show();
    f.focusField();
    QSignalSpy full(f.field, &kelQLineEdit::fieldFull);
    QTest::keyClicks(f.field, "12345");
    EXPECT_EQ(full.size(), 0);
    QTest::keyClicks(f.field, "6");
    EXPECT_EQ(full.size(), 1);
    EXPECT_EQ(f.field->text(), "123456");
    EXPECT_TRUE(f.other->hasFocus()) << "auto-next";

    // A text that fills the field stays: its tail would run into the next.
    f.focusField();
    f.field->clear();
    QTest::keyClicks(f.field, "abcdef");
    EXPECT_EQ(full.size(), 1);
    EXPECT_TRUE(f.field->hasFocus());

    // In a plain widget, outside a dialog, a field filled by typing never emits fieldFull.
    QWidget plain;
    auto *loose = new kelQLineEdit(&plain, nullptr, 4);
    loose->setMaxLen(6, true);
    QSignalSpy never(loose, &kelQLineEdit::fieldFull);
    QTest::keyClicks(loose, "abcdef");
    EXPECT_EQ(never.size(), 0);
}

// An amount's digits typed on never run into the next field: the field
// keeps the focus when full and refuses with a beep what it cannot hold,
// so that what it shows is what was typed, or all of it that it took.
TEST(LineEditKeys, AmountFieldKeepsTheFocusAndRefusesWhatItCannotHold)
{
    struct Case {
        const char *what;
        int type;
        int maxLen;
        // beeps is the expected number of beeps for the whole row.
        bool stay; // set by the form (the amount types stay by themselves)
        const char *keys;
        const char *shown;
        int beeps;
    };
    // Every row keeps what was typed whole, never beeps, keeps the focus and never emits
    // fieldFull, even where the text is longer than the maximum length.
    const Case cases[] = {
        // What does not fit is kept for the check to refuse whole.
        {"the largest amount", 5, 14, false, "99999999999,99", "99999999999.99", 0},
        {"a twelfth digit before the point", 5, 14, false, "1234567890123", "1234567890123", 0},
        {"a third decimal", 5, 14, false, "1,234", "1.234", 0},
        {"past the maximum length", 5, 14, false, "99999999999.999", "99999999999.999", 0},
        {"a signed amount", 6, 14, false, "-1234567890,123", "-1234567890.123", 0},
        {"cents in a digit field", 0, 13, true, "12345678901234", "12345678901234", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FieldForm f(c.type);
        f.field->setMaxLen(c.maxLen, true);
        if (c.stay)
            f.field->setStayWhenFull(true);
        kelqKbdNavigateSeq *seq = f.dlg.newKbdNavigateSeq("felder");
        seq->add(f.field, 1);
        seq->add(f.other, 2);
        f.show();
        f.focusField();
        QSignalSpy full(f.field, &kelQLineEdit::fieldFull);
        Beeps beeps;
        QTest::keyClicks(f.field, c.keys);
        EXPECT_EQ(f.field->text().toStdString(), c.shown);
        EXPECT_EQ(beeps.count(), c.beeps);
        EXPECT_TRUE(f.field->hasFocus());
        EXPECT_EQ(full.size(), 0);
        EXPECT_EQ(f.other->text(), "") << "nothing ran into the next field";
    }

    // A value the program set with a longer part keeps it; only that part
    // cannot grow.
    FieldForm f(5);
    f.field->setMaxLen(14, false);
    f.show();
    f.field->setText("1234567890123.56");
    f.focusField();
    // The cursor goes to the end so that Backspace removes the last decimal.
    f.field->end(false);
    Beeps beeps;
    QTest::keyClick(f.field, Qt::Key_Backspace);
    QTest::keyClicks(f.field, "7");
    EXPECT_EQ(f.field->text(), "1234567890123.57");
    f.field->home(false);
    QTest::keyClicks(f.field, "8");
    EXPECT_EQ(f.field->text().size(), 17) << "kept, for the check to refuse: " << f.field->text().toStdString();
    EXPECT_FALSE(f.field->holdsWhole());
    EXPECT_EQ(beeps.count(), 0);
}

// A typed euro sign becomes the three letters "EUR". With "abcd" in a field of six it is still
// taken whole, seven characters in all, and typedTooLong reports that.
TEST(LineEditKeys, EuroSignAndUmlautsInTheRoomLeft)
{
    kelQLineEdit f(nullptr, nullptr, 4);
    f.setMaxLen(6, false);
    Beeps beeps;
    typeChar(&f, "\u20ac");
    EXPECT_EQ(f.text(), "EUR");
    f.setText("abcd");
    typeChar(&f, "\u20ac");
    EXPECT_EQ(f.text(), "abcdEUR") << "two places left: taken whole, for the check to refuse";
    EXPECT_TRUE(f.typedTooLong());
    EXPECT_EQ(beeps.count(), 0);

    // With umlaut expansion, ä becomes "AE" and ß "SS"; Ü with one place left still adds both
    // letters.
    f.setUmlautExpand(true);
    f.clear();
    typeChar(&f, "ä");
    typeChar(&f, "ß");
    EXPECT_EQ(f.text(), "AESS");
    f.setText("abcde");
    typeChar(&f, "Ü");
    EXPECT_EQ(f.text(), "abcdeUE") << "one place left: both letters, for the check to refuse";
    EXPECT_TRUE(f.typedTooLong());

    f.clear();
    f.setUpperCase(true);
    // Upper case is applied before expansion is looked at, and only inside Latin-1: ä and é gain
    // their capitals, while ß, ÿ and µ stay.
    for (const char *c : {"ä", "ß", "ÿ", "µ", "é", "x"})
        typeChar(&f, QString::fromUtf8(c));
    EXPECT_EQ(f.text(), "ÄßÿµÉX") << "upper case comes first and stays inside Latin-1";
    f.clear();
    f.setUpperCase(false);
    f.setUmlautExpand(false);
    // Lower case turns typed capitals to small letters; none of these keys beeps.
    f.setLowerCase(true);
    QTest::keyClicks(&f, "AbC");
    EXPECT_EQ(f.text(), "abc");
    EXPECT_EQ(beeps.count(), 0);
}

// A character beyond Latin-1 is refused when typed, with a beep.
TEST(LineEditKeys, CharactersBeyondLatin1AreRefusedWhenTyped)
{
    kelQLineEdit f(nullptr, nullptr, 4);
    Beeps beeps;
    typeChar(&f, "\u0151");
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(beeps.count(), 1);
}

// ---- Other ways in

// Every way text gets in besides typing, with what it carries.
struct InsertionPath {
    const char *name;
    // Puts the text into the field by one way other than typing.
    std::function<void(kelQLineEdit *, const QString &)> insert;
};

// The clipboard is filled first, so the shortcut pastes exactly this text.
void pasteKey(kelQLineEdit *f, const QString &t, Qt::Key key, Qt::KeyboardModifiers mods)
{
    setClipboard(t);
    QTest::keyClick(f, key, mods);
}

// Five ways in: two paste shortcuts, the context menu's paste, a drop and an input method's
// commit.
const InsertionPath insertionPaths[] = {
    {"Ctrl+V", [](kelQLineEdit *f, const QString &t) { pasteKey(f, t, Qt::Key_V, Qt::ControlModifier); }},
    {"Shift+Insert", [](kelQLineEdit *f, const QString &t) { pasteKey(f, t, Qt::Key_Insert, Qt::ShiftModifier); }},
    {"menu paste",
     [](kelQLineEdit *f, const QString &t) {
         setClipboard(t);
         // The context menu opens as the active popup; its Paste entry is found by the toolkit's
         // own translated text, and startsWith allows for a shortcut shown after it.
         QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), f->mapToGlobal(QPoint(5, 5)));
         QApplication::sendEvent(f, &ev);
         auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
         ASSERT_NE(menu, nullptr);
         QAction *paste = nullptr;
         for (QAction *a : menu->actions())
             if (a->text().startsWith(QLineEdit::tr("&Paste")))
                 paste = a;
         ASSERT_NE(paste, nullptr);
         paste->trigger();
         // The menu is closed so that no popup stays open into the next case.
         menu->close();
     }},
    {"drop",
     [](kelQLineEdit *f, const QString &t) {
         QMimeData data;
         data.setText(t);
         // The drag-enter comes before the drop, as in a real drag; the mime data outlives both
         // events.
         QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(f, &enter);
         QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(f, &drop);
     }},
    {"input method",
     [](kelQLineEdit *f, const QString &t) {
         QInputMethodEvent ev;
         // The text arrives as the input method's commit string, the way a composed character
         // does.
         ev.setCommitString(t);
         QApplication::sendEvent(f, &ev);
     }},
};

// Each row goes through every way in. An integer field refuses "12a" whole, with a beep. Text
// keeps what it can store: ő, the dash, the quotes, DEL and the C1 control are dropped with one
// beep, the euro sign becomes "EUR". An amount refuses even plain digits by these ways, with a
// beep.
TEST(LineEditInsertion, EveryPathTakesOnlyWhatTheFieldTypeAllowsAndFilesStore)
{
    struct {
        const char *what;
        int type;
        const char *text;
        const char *taken; // what the field then holds
        int beeps;
    } const cases[] = {
        {"letters into an integer", 0, "12a", "", 1},
        {"digits into an integer", 0, "12", "12", 0},
        {"anything into text", 4, "1a c", "1a c", 0},
        {"beyond Latin-1 into text", 4, "ab\u0151", "ab", 1},
        {"the euro sign into text", 4, "5 \u20ac", "5 EUR", 0},
        {"dashes and quotes into text", 4, "Kosten \u2013 50 \u20ac \u201enetto\u201c", "Kosten  50 EUR netto", 1},
        {"nothing storable into text", 4, "\u2013\u201e", "", 1},
        {"DEL and C1 controls into text", 4, "a\x7F" "b\u0085c", "abc", 1},
        {"digits into an amount", 5, "12", "", 1},
    };
    for (const auto &c : cases) {
        for (const InsertionPath &path : insertionPaths) {
            SCOPED_TRACE(std::string(c.what) + ", " + path.name);
            FieldForm f(c.type);
            f.show();
            f.focusField();
            Messages msgs;
            Beeps beeps;
            path.insert(f.field, QString::fromUtf8(c.text));
            EXPECT_EQ(f.field->text(), QString::fromUtf8(c.taken));
            EXPECT_EQ(beeps.count(), c.beeps);
            // Refused whole, a paste or drop is refused in words too; what
            // an input method commits is typed, and only beeps.
            const bool refused = std::string(c.taken).empty() && std::string(path.name) != "input method";
            EXPECT_EQ(msgs.texts.size(), refused ? 1u : 0u);
        }
    }
}

TEST(LineEditInsertion, InputMethodsOnlyForText)
{
    // Input methods are on for a text field and off for a number field, and making the number
    // field inactive and active again does not turn them on.
    kelQLineEdit text(nullptr, nullptr, 4), number(nullptr, nullptr, 0);
    EXPECT_TRUE(text.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(number.testAttribute(Qt::WA_InputMethodEnabled));
    number.setActive(false);
    number.setActive(true);
    EXPECT_FALSE(number.testAttribute(Qt::WA_InputMethodEnabled)) << "read-only changes keep it off";
}

// ---- A full field and the buttons

// The character that fills a field moves the focus along the form, by the
// form's own walk (a fieldFull() receiver) or by auto-next, but never onto
// a button: the blank or Return typed next would press it.
TEST(LineEditKeys, AFullFieldNeverMovesTheFocusOntoAButton)
{
    enum Target { PushButton, CheckBox, Field };
    struct Case {
        const char *what;
        Target target;
        bool autoNext; // else a fieldFull() receiver moves the focus
    } const cases[] = {
        {"receiver onto a push button", PushButton, false},
        {"receiver onto a check box", CheckBox, false},
        {"auto-next onto a push button", PushButton, true},
        {"receiver onto a field", Field, false},
        {"auto-next onto a field", Field, true},
    };
    // The sentence shown when a value is refused as too long for a field of four characters.
    const std::string tooLong4 = "Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt höchstens 4 "
                                 "Zeichen auf.";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Messages msgs;
        FieldForm f(4);
        // Auto-next on or off by case; without it, a fieldFull receiver moves the focus.
        f.field->setMaxLen(4, c.autoNext);
        QPushButton *button = nullptr;
        QCheckBox *check = nullptr;
        // The next widget is the other field unless the case asks for a button.
        QWidget *next = f.other;
        if (c.target == PushButton)
            next = button = new QPushButton(QStringLiteral("Schliessen"), &f.dlg);
        else if (c.target == CheckBox)
            next = check = new QCheckBox(QStringLiteral("Aktiv"), &f.dlg);
        next->setGeometry(20, 160, 120, 25);
        if (c.autoNext) {
            kelqKbdNavigateSeq *seq = f.dlg.newKbdNavigateSeq("felder");
            seq->add(f.field, 1);
            seq->add(next, 2);
        } else {
            // The receiver tries to move the focus onto the next widget when the field is full.
            QObject::connect(f.field, &kelQLineEdit::fieldFull, next, [next] { next->setFocus(); });
        }
        f.show();
        f.focusField();
        // Keys go to whatever has the focus, so a move onto a button would send the later keys
        // there.
        for (char k : {'1', '2', '8', '9'})
            QTest::keyClick(QApplication::focusWidget(), k);
        EXPECT_EQ(f.field->fieldVal(), "1289");
        EXPECT_TRUE(msgs.texts.empty());
        // With a field as the target the focus moves on. Back in the full field, at its end, a
        // fifth digit is kept, and Return refuses the value with the sentence.
        if (c.target == Field) {
            EXPECT_TRUE(f.other->hasFocus());
            // Back in the full field, at its end: nothing to hand on, so
            // the key is kept and the value refused whole at its Return.
            f.focusField();
            f.field->end(false);
            QTest::keyClick(QApplication::focusWidget(), '0');
            EXPECT_EQ(f.field->fieldVal(), "12890");
            EXPECT_TRUE(msgs.texts.empty());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(msgs.texts, std::vector<std::string>{tooLong4});
            continue;
        }
        // With a button as the target, the focus stays in the field.
        EXPECT_TRUE(f.field->hasFocus());
        // Spies on whichever of the two buttons this case made.
        QSignalSpy clicked(button ? static_cast<QAbstractButton *>(button) : check, &QAbstractButton::clicked);
        // A blank typed next goes into the field, not onto the button, and Return refuses the
        // too-long value there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(clicked.size(), 0);
        EXPECT_EQ(f.field->fieldVal(), "1289 ") << "kept in the field, not pressed on the button";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(msgs.texts, std::vector<std::string>{tooLong4}) << "refused whole at its end";
    }

    // A selection box filled by a key follows the same rule.
    Form f;
    // A selection box with a maximum length of 4 whose fieldFull receiver moves to a button must
    // keep the focus after a key too.
    auto *box = new kelQComboBox(false, &f.dlg, "anrede");
    box->addItem(QStringLiteral("Herr"));
    box->setMaxLen(4);
    box->setGeometry(20, 40, 100, 25);
    auto *button = new QPushButton(QStringLiteral("OK"), &f.dlg);
    button->setGeometry(20, 160, 120, 25);
    QObject::connect(box, &kelQComboBox::fieldFull, button, [button] { button->setFocus(); });
    f.show();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_X);
    EXPECT_TRUE(box->hasFocus());
}

// A text field that does not move on when full refuses what it cannot hold
// whole with the sentence, by every path, never cut and never by a beep
// alone.
TEST(LineEditKeys, WhatDoesNotFitIsRefusedWholeWithTheSentence)
{
    // The sentence for a text field of at most six characters.
    const std::string tooLong6 = "Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt höchstens 6 "
                                 "Zeichen auf.";
    // By every way in, a text longer than the room left is refused whole, with the sentence and no
    // beep: eight characters into an empty field, and three more after "abcd". Two more fit and
    // are taken.
    for (const InsertionPath &path : insertionPaths) {
        SCOPED_TRACE(path.name);
        Messages msgs;
        FieldForm f(4);
        f.show();
        f.field->setMaxLen(6, false);
        f.focusField();
        Beeps beeps;
        path.insert(f.field, QStringLiteral("abcdefgh"));
        EXPECT_EQ(f.field->text(), "");
        f.field->setText("abcd");
        f.field->end(false);
        path.insert(f.field, QStringLiteral("xyz"));
        EXPECT_EQ(f.field->text(), "abcd") << "still too long for the room left";
        path.insert(f.field, QStringLiteral("xy"));
        // (A drop inserts where it lands.)
        EXPECT_TRUE(f.field->text() == "abcdxy" || f.field->text() == "xyabcd") << f.field->text().toStdString();
        EXPECT_EQ(msgs.texts, (std::vector<std::string>{tooLong6, tooLong6}));
        EXPECT_EQ(beeps.count(), 0);
    }
    // A key typed into the full field.
    Messages msgs;
    FieldForm f(4);
    f.show();
    f.field->setMaxLen(6, false);
    f.focusField();
    // Typed keys are kept whole, seven characters in a field of six, and the sentence appears only
    // at Return.
    QTest::keyClicks(f.field, "abcdefg");
    EXPECT_EQ(f.field->text(), "abcdefg") << "kept whole, never cut";
    EXPECT_TRUE(msgs.texts.empty()) << "no box stops the typist";
    QTest::keyClick(f.field, Qt::Key_Return);
    EXPECT_EQ(msgs.texts, std::vector<std::string>{tooLong6});
    // The refusal at Return leaves the typed text in place.
    EXPECT_EQ(f.field->text(), "abcdefg");
}

// ---- One-word fields

const char *const tooLong22 = "Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt höchstens 22 "
                              "Zeichen auf (Leerzeichen zählen nicht).";

// An IBAN field: 22 characters, shown in groups of four.
struct IbanForm : FieldForm {
    IbanForm() : FieldForm(4)
    {
        // Wide enough to show the 22 characters in groups with their blanks.
        field->setGeometry(20, 40, 300, 20);
        field->setMaxLen(22, false);
        field->setOneWord(4);
    }
};

// Blanks typed into a one-word field are shown but neither counted nor stored, so fieldFull comes
// once, at the twenty-second character that is not a blank.
TEST(LineEditOneWord, BlanksTypedAreShownButNeitherCountedNorStored)
{
    Messages messages;
    IbanForm f;
    f.show();
    f.focusField();
    QSignalSpy full(f.field, &kelQLineEdit::fieldFull);
    typeText(f.field, "DE89 3704 0044 0532 0130 00");
    EXPECT_EQ(f.field->fieldVal(), "DE89370400440532013000");
    EXPECT_EQ(f.field->text(), "DE89 3704 0044 0532 0130 00") << "shown as typed";
    EXPECT_EQ(full.size(), 1) << "full at the last character, not at the 22nd typed";
    EXPECT_TRUE(messages.texts.empty());

    // A blank after the word is shown and left out; one more character is
    // kept, never cut, and the word refused with the reason at its Return.
    typeText(f.field, "  1");
    EXPECT_EQ(f.field->fieldVal(), "DE893704004405320130001");
    EXPECT_TRUE(messages.texts.empty()) << "no box stops the typist";
    QTest::keyClick(f.field, Qt::Key_Return);
    EXPECT_EQ(messages.texts, std::vector<std::string>{tooLong22});
    EXPECT_TRUE(f.field->hasFocus());

    // Typed without blanks, or with blanks where they pile up, it is shown
    // in groups once it is left.
    f.field->clear();
    // A blank at the start is dropped and a second blank beside another is not shown; leaving the
    // field then shows the groups.
    typeText(f.field, " DE89  370400440532013000");
    EXPECT_EQ(f.field->text(), "DE89 370400440532013000") << "no blank first, none beside another";
    f.other->setFocus();
    EXPECT_EQ(f.field->text(), "DE89 3704 0044 0532 0130 00");
    EXPECT_EQ(f.field->fieldVal(), "DE89370400440532013000");

    // A value the program sets: grouped when that fits, one word when not;
    // never with its blanks in the value.
    f.field->setText("DE89 3704 0044 0532 0130 00 ");
    EXPECT_EQ(f.field->fieldVal(), "DE89370400440532013000");
    // A width for the 22 characters and two more is too small for the grouped text, which needs
    // five blanks, so the value is shown as one word.
    f.field->setFixedWidth(f.field->fontMetrics().horizontalAdvance(QStringLiteral("DE8937040044053201300099")));
    f.field->setText(f.field->fieldVal());
    EXPECT_EQ(f.field->text(), "DE89370400440532013000");
    // The one message is still the refusal from earlier in this test; setting a value adds none.
    EXPECT_EQ(messages.texts.size(), 1u);
}

// By every way in, the blanks of an inserted word are left out and the rest is taken, or, if it
// exceeds 22 characters with what is there, refused whole with the sentence and never a beep.
// "0000 0000" plus fourteen more zeros makes exactly 22; "DE89 3704" plus fifteen characters would
// make 23 and is refused, leaving "DE893704".
TEST(LineEditOneWord, EveryPathTakesTheWordWithoutBlanksOrRefusesItWithTheReason)
{
    struct {
        const char *what;
        const char *before; // the field's text, the cursor at its end
        const char *text;
        const char *value; // the field's value then
        bool refused;
    } const cases[] = {
        {"as printed", "", "DE89 3704 0044 0532 0130 00", "DE89370400440532013000", false},
        // (All zeros: a drop inserts where it lands.)
        {"the rest of a word", "0000 0000", " 0000 0000 0000 00", "0000000000000000000000", false},
        {"one character too many", "", "DE89 3704 0044 0532 0130 001", "", true},
        {"too many for the rest", "DE89 3704", "00440532013000 1", "DE893704", true},
        {"blanks only", "DE89", "   ", "DE89", false},
    };
    for (const auto &c : cases) {
        for (const InsertionPath &path : insertionPaths) {
            SCOPED_TRACE(std::string(c.what) + ", " + path.name);
            Messages messages;
            IbanForm f;
            f.show();
            f.focusField();
            // The text before is set and the cursor put at its end, where a paste inserts.
            f.field->setText(QString::fromUtf8(c.before));
            f.field->end(false);
            Beeps beeps;
            path.insert(f.field, QString::fromUtf8(c.text));
            EXPECT_EQ(f.field->fieldVal(), QString::fromUtf8(c.value));
            EXPECT_EQ(messages.texts, c.refused ? std::vector<std::string>{tooLong22} : std::vector<std::string>{});
            EXPECT_EQ(beeps.count(), 0);
        }
    }
}

// ---- Focus and label

TEST(LineEditFocus, LeavingFormatsAndSignalsTheChange)
{
    // Leaving a changed field formats it and emits leaveChanged in both forms, the one with text
    // giving the new text "12.50" and the old empty text.
    FieldForm f(5);
    f.show();
    f.focusField();
    QSignalSpy changed(f.field, qOverload<>(&kelQLineEdit::leaveChanged));
    QSignalSpy unchanged(f.field, &kelQLineEdit::leaveUnChanged);
    std::vector<std::pair<std::string, std::string>> texts;
    QObject::connect(f.field, qOverload<const char *, const char *>(&kelQLineEdit::leaveChanged),
                     [&](const char *now, const char *before) {
                         // A receiver that formats another field must not spoil the text.
                         f.other->fmtFieldVal("zzz", nullptr);
                         // The strings are built from the pointers during the call, so the test
                         // keeps its own copies.
                         texts.emplace_back(now, before);
                     });
    QTest::keyClicks(f.field, "12,5");
    QTest::keyClick(f.field, Qt::Key_Tab);
    EXPECT_TRUE(f.other->hasFocus());
    EXPECT_EQ(f.field->text(), "12.50");
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(unchanged.size(), 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::make_pair(std::string("12.50"), std::string()));

    // Entering and leaving without a change emits leaveUnChanged and leaves "7.5" unformatted.
    f.field->setText("7.5");
    f.focusField();
    f.other->setFocus();
    EXPECT_EQ(f.field->text(), "7.5") << "an unchanged field is not formatted";
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(unchanged.size(), 1);
}

// The focus changes only the Active Base colour, which goes back to the old one on leaving; the
// inactive base and the text colour stay as before. focusIn and focusOut each come once.
TEST(LineEditFocus, FocusColourIsOnlyTheActiveBase)
{
    FieldForm f(4);
    f.show();
    f.other->setFocus();
    const QPalette before = f.field->palette();
    QSignalSpy in(f.field, &kelQLineEdit::focusIn);
    QSignalSpy out(f.field, &kelQLineEdit::focusOut);
    f.focusField();
    EXPECT_EQ(f.field->palette().color(QPalette::Active, QPalette::Base), QColor(255, 255, 224));
    EXPECT_EQ(f.field->palette().color(QPalette::Inactive, QPalette::Base),
              before.color(QPalette::Inactive, QPalette::Base));
    const auto active = [&f](QPalette::ColorRole r) { return f.field->palette().color(QPalette::Active, r); };
    EXPECT_EQ(active(QPalette::Text), before.color(QPalette::Active, QPalette::Text));
    f.other->setFocus();
    EXPECT_EQ(active(QPalette::Base), before.color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(in.size(), 1);
    EXPECT_EQ(out.size(), 1);
}

// A field error raised by a leaveChanged receiver shows its message and returns the focus to the
// field. The other field never sees a focusIn, and afterwards the dialog's focus-change guard is
// off and its refocus field is cleared.
TEST(LineEditFocus, FieldErrorInALeaveReceiverRefocusesTheField)
{
    Messages msgs;
    FieldForm f(4);
    f.show();
    f.focusField();
    QObject::connect(f.field, qOverload<>(&kelQLineEdit::leaveChanged),
                     [&] { kelq_validateErr(f.field, "%s", "Konto fehlt"); });
    QSignalSpy otherIn(f.other, &kelQLineEdit::focusIn);
    QTest::keyClicks(f.field, "x");
    QTest::keyClick(f.field, Qt::Key_Tab);
    ASSERT_EQ(msgs.texts.size(), 1u);
    EXPECT_EQ(msgs.texts[0], "Konto fehlt");
    EXPECT_TRUE(f.field->hasFocus());
    EXPECT_EQ(otherIn.size(), 0) << "the field passed on took no entry text";
    EXPECT_FALSE(f.dlg.focusChangeGuard());
    EXPECT_EQ(f.dlg.refocusField(), nullptr);
}

// setLabel places a label right above the field, at the field's x, 15 higher, as wide as its text
// and 15 high, so a field at (20, 40) has it at (20, 25). Alt with the marked letter focuses the
// field.
TEST(LineEditLabel, LetterFocusesAndInactiveFieldLosesIt)
{
    FieldForm f(4);
    f.field->setLabel("&Konten");
    kelQLabel *l = f.field->label();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->geometry(), QRect(20, 25, kelq_textWidth(l, "&Konten"), 15));
    f.show();
    EXPECT_TRUE(l->isVisible()) << "set before show()";
    f.other->setFocus();
    QTest::keyClick(&f.dlg, Qt::Key_K, Qt::AltModifier);
    EXPECT_TRUE(f.field->hasFocus());

    // An inactive field drops the mark from its label and becomes read-only without focus; active
    // again, it gets both back.
    f.field->setActive(false);
    EXPECT_EQ(l->text(), "Konten");
    EXPECT_TRUE(f.field->isReadOnly());
    EXPECT_EQ(f.field->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(f.field->hasFocus());
    f.field->setActive(true);
    EXPECT_EQ(l->text(), "&Konten");
    EXPECT_FALSE(f.field->isReadOnly());

    // The label follows the field: moved to (40, 80), the field has it at (40, 65), and hiding or
    // disabling the field does the same to the label.
    f.field->move(40, 80);
    EXPECT_EQ(l->pos(), QPoint(40, 65));
    f.field->hide();
    EXPECT_FALSE(l->isVisible());
    f.field->show();
    f.field->setEnabled(false);
    EXPECT_FALSE(l->isEnabled());
    f.field->setEnabled(true);

    // Deleting the label clears the field's pointer to it.
    delete l;
    EXPECT_EQ(f.field->label(), nullptr);
    f.field->move(10, 10);
    f.field->hide();
    // A label set on a hidden field starts hidden, and without an ampersand it gets no buddy.
    f.field->setLabel("Ohne");
    EXPECT_EQ(f.field->label()->buddy(), nullptr);
    EXPECT_FALSE(f.field->label()->isVisible());
    // A null text removes the label.
    f.field->setLabel(nullptr);
    EXPECT_EQ(f.field->label(), nullptr);
}

} // namespace
