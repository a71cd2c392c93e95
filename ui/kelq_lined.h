// The typed input field of every form: a line edit that knows its field type
// (numbers, text, amounts, dates), filters what is typed, pasted, dropped or
// committed by an input method, shows the canonical text when it is left,
// checks its value with German messages, paints itself light yellow while it
// has the focus and carries a buddy label that mirrors it.
// Not the value rules themselves: those live in kelq_lined_fmt.h.
#pragma once

#include "ui/kelq_companion_label.h"
#include "ui/kelq_lined_fmt.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>

#include <optional>
#include <string>

class kelQDialog;
class kelqDBrowTab;
class kelqDBrowWidgetLined;

class kelQLineEdit : public kelqLabelled<QLineEdit> {
    Q_OBJECT
public:
    // fieldType: kelQLineEditFieldType (0-8), fixed for the field's life.
    // When the direct parent is a kelQDialog, that dialog is the field's
    // dialog: keyboard navigation, validation fan-out, focus guards.
    // name (NULL: none) becomes the object name. Takes the application's
    // normal font.
    kelQLineEdit(QWidget *parent, const char *name, int fieldType);
    ~kelQLineEdit() override;

    int fieldType() const { return attrs_.type; }
    // NULL also while the dialog is being destroyed.
    kelQDialog *dialog() const;

    // ---- Value
    // The text without carriage returns and line feeds; in a one-word field
    // also without blanks.
    QString fieldVal() const;
    // Shows the canonical text of value (UTF-8) for the field type, value
    // itself when formatting leaves it, or an empty field for a suppressed
    // zero. NULL re-formats the current text.
    void setFieldVal(const char *value);
    // printf-style setFieldVal, no length limit.
    void setFieldValFmt(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // As setFieldValFmt; a text wider than the field less two blanks is cut
    // and ends in "..." so that it fits.
    void setFieldValFmtFit(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // The canonical text of value (NULL: the current text); nullopt when the
    // text stays as it is. *empty (when given) tells that the value shows as
    // an empty field. Each call returns its own text.
    std::optional<std::string> fmtFieldVal(const char *value, bool *empty);

    // Shows text whole, also when it is longer than the maximum length: a
    // figure stored by another program, an amount with the decimals its
    // canonical text adds. The maximum length limits what the user types or
    // inserts; after a longer text the program set, that text's length
    // does, until the program sets the next one. Hides the toolkit's
    // setText, which would cut the text to the maximum length. A one-word
    // field shows the text without blanks, grouped where it is so set.
    void setText(const QString &text);

    // ---- Attributes used by the forms
    // Maximum length of the field and the toolkit (see setText); autoNext
    // true also turns auto-next on (false leaves it).
    void setMaxLen(int len, bool autoNext);
    int maxLen() const { return attrs_.maxLen; }
    // Return/Enter emit returnPressed() and returnPressedValidate(bool*).
    void setReturnSignal(bool on) { returnSignalOff_ = !on; }
    // After fieldFull() the dialog moves the focus on. A field is full, and
    // signals it, only when the key that filled it leaves a number (digits
    // alone: a postcode, a company number) or the field holds one word (a
    // BIC, an IBAN); a text typed on stays in its field. Typed past its
    // length, any field keeps what was typed and refuses it whole at its
    // Return and the form's end (typedTooLong).
    void setAutoNext(bool on) { autoNext_ = on; }
    // Full, the field keeps the focus: no fieldFull(), no auto-next, so that
    // the digits of an amount typed on never run into the next field. What
    // is typed, pasted or dropped on is taken all the same, beyond the
    // maximum length: the field then holds what was typed, and its check
    // refuses the value whole (holdsWhole) until the user mends it; cut at
    // the maximum it would read as a value nobody typed. On from the start
    // in the amount types (5, 6).
    void setStayWhenFull(bool on) { stayWhenFull_ = on; }
    // The journal's entry line keeps its own way: its fields move on when
    // full whatever they hold, refuse a key past the end at once, and place
    // the cursor themselves but for the field a box gives back.
    void setEntryLineWay(bool on) { entryLineWay_ = on; }
    bool staysWhenFull() const { return stayWhenFull_; }
    // Whether the field holds its value whole (kelq_holdsWhole), and the
    // sentence of a value refused for its length.
    bool holdsWhole() const;
    std::string tooLongMessage() const;
    // Whether the user made the value too long: not a value the program set
    // longer (a figure another program stored), which it takes back as it was.
    bool typedTooLong() const;
    // Shows the sentence of a value too long when typedTooLong(); true then.
    bool refuseIfTypedTooLong();
    // The value is one word, as an IBAN or a BIC is, though printed in
    // groups: blanks typed, pasted or dropped are not counted against the
    // maximum length and never part of the value, and a character or text
    // that would make the word longer is refused with a message, never cut.
    // group > 0: the word is shown in groups of that many characters when
    // the grouped text fits the field (set it after the field's width);
    // 0: shown as one word. Typed blanks stay in sight until the field is
    // left; a blank that would stand first or beside another is dropped.
    void setOneWord(int group);
    bool isOneWord() const { return wordGroup_ >= 0; }
    // Only these characters (UTF-8) may be typed or inserted; NULL: any.
    void setValidChars(const char *chars);
    // These characters (UTF-8) may not be typed or inserted; NULL: none.
    void setInvalidChars(const char *chars);
    // In type 0, '+' and '-' emit dizoSHSwitch(int) instead of being typed.
    void setShSwitch(bool on) { shSwitch_ = on; }
    void setMinLong(long v) { attrs_.minLong = v; }
    void setMaxLong(long v) { attrs_.maxLong = v; }
    void setMinDouble(double v) { attrs_.minDouble = v; }
    void setMaxDouble(double v) { attrs_.maxDouble = v; }
    // Off: skipped by validation, no focus, read-only, the label without
    // its '&'.
    void setActive(bool on);
    bool isActive() const { return active_; }
    // Replaces the buddy label (NULL or "": none). A '&' text makes the
    // field the label's buddy. Call it after the field's final geometry.
    void setLabel(const char *text);
    kelQLabel *label() const { return companion().label(); }
    void setWhatsThis(const QString &key);

    // ---- Further attributes (no form sets them; defaults in brackets)
    void setUpperCase(bool on) { upper_ = on; }        // typed letters to capitals [off]
    void setLowerCase(bool on) { lower_ = on; }        // typed letters to small ones [off]
    void setUmlautExpand(bool on) { umlauts_ = on; }   // Ä -> "AE" ... ß -> "SS" [off]
    void setDateFormats(const char *formats);          // '|' list [NULL: "%H:%M:%S %d.%m.%Y"]
    void setDecimalPlaces(int n) { attrs_.decimals = n; } // types 2, 3 [6]
    void setPadding(int mode, char fill);              // 0 none, 1 left, else right [0, ' ']
    void setDefaultDate(int month, int year);          // completes short dates [0, 0]
    void setYearPivot(int pivot) { attrs_.yearPivot = pivot; } // [70]
    void setZeroSuppress(bool on) { attrs_.zeroSuppress = on; } // [off]
    void setCentsEntry(bool on) { attrs_.centsEntry = on; }     // [off]
    void setMayBeEmpty(bool on) { mayBeEmpty_ = on; }           // [on]
    // Text-area colours without and with the focus [palette, (255,255,224)];
    // off leaves the palette alone on focus changes [on].
    void setFocusColors(const QColor &normal, const QColor &focus);
    void setFocusColoring(bool on) { focusColoring_ = on; }
    const kelqFieldAttrs &attrs() const { return attrs_; }

    // ---- Row binding
    // Binds the field to a column of tab (replacing an earlier binding);
    // a NULL tab ends the program. A failed binding is reported as an
    // internal error and dropped; 1 then, else 0.
    int setDBrowCol(kelqDBrowTab *tab, const char *column, int flags);
    // Nothing without a binding.
    void setDBrowDisabled(bool on);
    // The binding shows values cut to the field's width and never stores.
    void setDBrowFitDisplay(bool on) { dbrowFitDisplay_ = on; }
    bool dbrowFitDisplay() const { return dbrowFitDisplay_; }
    kelqDBrowWidgetLined *dbrow() const { return dbrow_; }

    // ---- Checks; each shows its message through kelq_validateErr and
    // returns true when the value fails. A check that does not apply to the
    // field type reports an internal error and passes.
    bool validateValRange(const char *text);
    bool validateNumType(const char *text);
    // On success the field shows the canonical date text.
    bool validateDate(const char *text);
    // Type 8: digits and '.' pass; anything else is a date.
    bool validateDateOrNum(const char *text);

public slots:
    // Nothing when *veto is set; else formats and checks the field and sets
    // *veto on the first failure.
    void validateValue(bool *veto);
    // The dialog's fan-out: emits validate(veto) unless vetoed already or
    // the field is inactive, or hidden and disabled outside a tab dialog or
    // wizard.
    void fireValidate(bool *veto);

signals:
    void validate(bool *veto);
    void leaveChanged();
    // The (formatted) new text and the text on entering, UTF-8; valid
    // during the emission only.
    void leaveChanged(const char *text, const char *entryText);
    void leaveUnChanged();
    void fieldFull();
    void returnPressedValidate(bool *stop);
    void focusIn();
    void focusOut();
    void dizoSHSwitch(int ch);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

    // The insertion guard of pastes, drops and input-method commits: type 0
    // digits only, type 4 any text, other types nothing; within the
    // character sets, nothing above U+00FF, and only when all of it fits the
    // maximum length (the selection is replaced; in a one-word field
    // counted without blanks).
    bool insertionAllowed(const QString &text) const;
    // What a paste, drop or commit of text inserts: its storable part
    // (kelq_storableText, with the beep when a character was left out;
    // without blanks in a one-word field), or nothing when the guard above
    // refuses that part: with the beep, or with the message of
    // refuseTooLong() when only its length is refused. A field that stays
    // when full takes it whole, however long.
    // A paste or drop (deliberate) is refused in words; a commit of an input
    // method, which the user types, with the beep and the line beside the
    // field.
    std::optional<QString> insertionOf(const QString &text, bool deliberate = true);
    // The sentence of a paste or drop of clip that the field cannot take.
    void refusePasted(const QString &clip);
    // Beeps and shows, on a line beside the field, that character c was not
    // taken and why; nothing moves and no box stops the typist.
    void refuseTypedChar(QKeyEvent *e, char32_t c, bool secondMark);
    // A character that typing accepts in this field (character sets, field
    // type, nothing above U+00FF but the euro sign), ignoring the
    // one-separator rule and the +/- switch.
    bool typedCharAllowed(char32_t c) const;
    // The valid- and invalid-character sets alone.
    bool charSetsAllow(char32_t c) const;
    // Sounds the beep and passes the key on to the parent.
    static void refuse(QKeyEvent *e);
    // Whether typing typed (replacing the selection at the cursor) leaves
    // an amount of the types 5 and 6 that the maximum length holds: at
    // most two decimals and the maximum length less three integer digits.
    // A part already longer (a value the program set) may not grow.
    bool amountKeyFits(const QString &typed) const;

private:
    // The guard's two halves: the field type and the characters; the
    // maximum length (text replacing the selection).
    bool insertionCharsAllowed(const QString &text) const;
    bool insertionFits(const QString &text) const;
    // Characters of the one word in t: all but blanks.
    static int wordLength(const QString &t);
    // How a one-word field shows word: grouped when that fits its width.
    QString wordShown(const QString &word) const;
    // A typed blank in a one-word field is taken only between two
    // characters of the word, so blanks never pile up.
    bool blankFitsAtCursor() const;
    // The message that the field is full: nothing was taken (a one-word
    // field counts no blanks).
    void refuseTooLong();
    // Shows a failed check's message (true) or reports a check that does not
    // apply as an internal error of function (false).
    bool reportCheck(const kelqCheck &c, const char *function);
    void pasteGuarded();
    void setBaseColor(const QColor &c);

    // What the field takes, for the line and the paste's sentence.
    QString whatItTakes() const;
    void placeDropLine(const QString &text);

    kelqFieldAttrs attrs_;
    // The value the program set last; a longer one is no value typed.
    std::optional<QString> programText_;
    // The line naming a character dropped, shown until the field is left.
    QPointer<kelQLabel> dropLine_;
    // The window lost the focus to another window, not to a box: back, the
    // cursor stays where the user left it.
    bool keepOnActivate_ = false;
    // The focus went to a box: back, the field's text is selected.
    bool lostToBox_ = false;
    // The owning dialog, looked at through qobject_cast so that a dialog in
    // its destructor no longer counts as one.
    QPointer<QWidget> dialog_;
    std::optional<QString> accelText_;
    std::optional<QString> validChars_, invalidChars_;
    std::optional<QString> entryText_;
    std::optional<QString> lastValue_;
    QColor normalBase_, focusBase_{255, 255, 224};
    // Row binding: a child of the field, made by setDBrowCol.
    kelqDBrowWidgetLined *dbrow_ = nullptr;
    bool dbrowFitDisplay_ = false;
    bool returnSignalOff_ = true;
    bool active_ = true;
    bool autoNext_ = false;
    bool stayWhenFull_ = false;
    bool entryLineWay_ = false;
    bool upper_ = false, lower_ = false, umlauts_ = false;
    bool shSwitch_ = false;
    bool mayBeEmpty_ = true;
    bool focusColoring_ = true;
    // -1: not one word; else setOneWord's group.
    int wordGroup_ = -1;
};
