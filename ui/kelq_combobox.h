// The framework's selection box: a toolkit combo box that keeps, beside its
// visible entries, a fixed-capacity list of records (text, value, key,
// position), so that a form asks which record was picked rather than which
// text. Carries a buddy label with an Alt+letter accelerator, Return and
// full-field signals and an optional key filter. Not the journal's entry box
// (kelQOVComboBox derives from this class).
#pragma once

#include "ui/kelq_accel.h"
#include "ui/kelq_companion_label.h"
#include "ui/kelq_widget_util.h"

#include <QComboBox>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class kelQDialog;
class kelqDBrowTab;
class kelqDBrowWidgetComboBox;

// One selectable record. An item with value 0 and an empty text stands for
// "no value" in a row binding.
struct kelQItem {
    std::string text; // UTF-8, after numbering (see kelQItemList::uniqueText)
    int value = 0;
    int key = 0;
    int index = -1; // position of the entry in its box, -1 when not tied to one
};

// The records behind a box's entries. Holds at most `capacity` items and
// never grows; owns its items. Texts are unique within a list: a clashing
// text is either numbered ("Kasse (2)") or refused. Items compare by their
// texts byte by byte; a list kept sorted is searched by bisection.
// Failures push their message onto the application's error stack.
class kelQItemList {
public:
    kelQItemList(int capacity, bool numberDuplicates, bool keepSorted);
    kelQItemList(const kelQItemList &) = delete;
    kelQItemList &operator=(const kelQItemList &) = delete;

    // Adds an item with the text made unique (NULL counts as empty). Every
    // item at `index` or above moves up one position first, unless index is
    // -1. Returns the new item (owned by the list), or NULL after pushing
    // "%s: item overflow in kelQItemList (max: %d)" when the list is full,
    // or "%s: '%s' not unique in item-list" when numbering is off and the
    // text is taken.
    kelQItem *add(const char *text, int value, int key, int index);
    // Replaces item by a new one (text made unique except against item,
    // index -1); the old item is freed. NULL after pushing "%s: '%s' not
    // unique in item-list" or "%s: item 0x%p '%s' not in items".
    kelQItem *changeItem(kelQItem *item, const char *text, int value, int key);
    // The item with exactly that text; NULL for a NULL text or none.
    kelQItem *find(const char *text) const;
    // The first item in list order with that key, or NULL.
    kelQItem *findByKey(int key) const;
    // Removes and frees item; items behind its position move down one.
    // False for NULL or an item not in the list.
    bool remove(kelQItem *item);
    void clear();
    // The text to store for text: itself, or with numbering on "text (2)",
    // "text (3)", ... up to the first one no item but `except` holds.
    // nullopt when the text is taken and numbering is off.
    std::optional<std::string> uniqueText(const char *text, const kelQItem *except) const;

    int count() const { return static_cast<int>(items_.size()); }
    int capacity() const { return capacity_; }
    // The item at place i (0 <= i < count()), in list order.
    kelQItem *at(int i) const { return items_[static_cast<size_t>(i)].get(); }
    bool numberDuplicates() const { return numberDuplicates_; }
    bool keepSorted() const { return keepSorted_; }
    bool sorted() const { return sorted_; }

private:
    void sortByText();

    std::vector<std::unique_ptr<kelQItem>> items_;
    int capacity_;
    bool numberDuplicates_;
    bool keepSorted_;
    bool sorted_ = true;
};

class kelQComboBox : public kelqLabelled<QComboBox> {
    Q_OBJECT
public:
    // The item list gets capacity, numbering and sorting. The box takes the
    // application's normal font. A kelQDialog parent is the owning dialog
    // (auto-next). name goes to the object name (NULL: none).
    kelQComboBox(bool editable, QWidget *parent, const char *name = nullptr, bool numberDuplicates = true,
                 bool keepSorted = false, int capacity = 32);
    ~kelQComboBox() override;

    using QComboBox::findText;
    using QComboBox::insertItem;

    // Adds a record at the end and, on success, its (possibly numbered) text
    // as the last entry. On failure pushes "%s: kelQItemList::add() fails"
    // and shows "Ooops! Interner Fehler bei:\n%s"; the box stays unchanged.
    void insertItem(const char *text, int value, int key);
    // Removes the entry at index and the record holding its text; records
    // behind it move down one position. An index outside the box does
    // nothing.
    void removeItem(int index);
    void removeItem(const char *text);
    // Index of the first entry with exactly that (UTF-8) text, -1 when none.
    int findText(const char *text) const;
    // Empties the box and its record list.
    void clearItems();
    kelQItemList *itemList() const { return items_.get(); }

    // Binds the box (the chosen record's key) to a column of tab, replacing
    // an earlier binding; a NULL tab ends the program. A failed binding is
    // reported as an internal error and dropped; 1 then, else 0.
    int setDBrowCol(kelqDBrowTab *tab, const char *column, int flags);
    // Nothing without a binding.
    void setDBrowDisabled(bool on);
    kelqDBrowWidgetComboBox *dbrow() const { return dbrow_; }

    // Off: disabled, but box and label keep the colours of an enabled box;
    // on: the normal disabled colours again, and enabled.
    void setEnabledLook(bool on);
    bool enabledLook() const { return look_.on(); }
    // Replaces the buddy label: at the box's left edge, 15 pixels above its
    // top, as wide as its text, 15 high, the '&' letter underlined (the label
    // takes no buddy). The letter becomes the box's Alt accelerator, which
    // opens the list; a text without one removes the accelerator. NULL or
    // empty: no label.
    void setLabel(const char *text);
    kelQLabel *label() const { return companion().label(); }
    // Alt plus kelq_accelKey(ch) opens the list; 0 (or no key) removes it.
    void setAccelLetter(int ch);
    int accelKey() const { return accel_.letterKey(); }
    // On: Return/Enter without Shift, Control or Alt emit returnPressed()
    // before the key goes on.
    void setReturnSignal(bool on) { returnSignalOff_ = !on; }
    // With a maximum length: fieldFull() moves the focus on in the dialog.
    void setAutoNext(bool on) { autoNext_ = on; }
    void setWhatsThis(const QString &key);

    // Key filters (no form sets them). Maximum length: a printable key on a
    // text of that length emits fieldFull() instead of typing (0: none).
    // Key filter: 1 refuses letter keys, 2 digit keys, 3 neither. Valid and
    // invalid characters (UTF-8, NULL: no set) decide printable keys.
    // Arrows off (the default): Up and Down do nothing.
    void setMaxLen(int len) { maxLen_ = len; }
    void setKeyFilter(int filter) { keyFilter_ = filter; }
    void setValidChars(const char *chars);
    void setInvalidChars(const char *chars);
    void setArrowsOff(bool off) { arrowsOff_ = off; }

public slots:
    // The user chose the entry with this text: emits activated(const
    // kelQItem&) when a record holds the text.
    void activateItem(const QString &text);
    // Enabled and visible only: an editable box takes the focus, then the
    // list opens.
    void activateAccel();

signals:
    void activated(const kelQItem &item);
    void returnPressed();
    void fieldFull();
    void focusIn();
    void focusOut();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    bool keyRefused(const QKeyEvent *e) const;

    kelQDialog *dialog_ = nullptr;
    std::unique_ptr<kelQItemList> items_;
    bool activationConnected_ = false;
    kelqAccel accel_;
    kelqEnabledLook look_;
    // Row binding: a child of the box, made by setDBrowCol.
    kelqDBrowWidgetComboBox *dbrow_ = nullptr;
    bool returnSignalOff_ = true;
    bool arrowsOff_ = true;
    int maxLen_ = 0;
    bool autoNext_ = false;
    int keyFilter_ = 3;
    std::optional<QString> validChars_;
    std::optional<QString> invalidChars_;
};
