// Selection box and its record list: numbering, positions, keys and label.
#include "ui/kelq_combobox.h"

#include "ui/kelq_dbrow.h"

#include "base/kel_err.h"
#include "ui/kelq_application.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_storable_text.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <string_view>

namespace {

bool textLess(const std::unique_ptr<kelQItem> &a, const std::unique_ptr<kelQItem> &b)
{
    // This is a byte-wise std::string comparison, so the order follows UTF-8 bytes and not locale.
    // Upper case sorts first, so "Zins" comes before "abc".
    return a->text < b->text;
}

// Letter keys: A-Z and the Latin-1 letters (key codes are the upper-case
// code points), without the multiplication and division signs.
bool isLetterKey(int key)
{
    return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= 0xC0 && key <= 0xFF && key != 0xD7 && key != 0xF7);
}

bool isDigitKey(int key)
{
    // Keypad digits report the same key codes with a keypad modifier, so they count as digits too.
    return key >= Qt::Key_0 && key <= Qt::Key_9;
}

} // namespace

// ---------------------------------------------------------------------------
// kelQItemList

kelQItemList::kelQItemList(int capacity, bool numberDuplicates, bool keepSorted)
    : capacity_(capacity), numberDuplicates_(numberDuplicates), keepSorted_(keepSorted)
{
    // A negative capacity reserves nothing. add then refuses every item, because count() 0 is
    // already >= capacity.
    items_.reserve(static_cast<size_t>(std::max(capacity, 0)));
}

std::optional<std::string> kelQItemList::uniqueText(const char *text, const kelQItem *except) const
{
    const std::string base = text ? text : "";
    std::string candidate = base;
    // Each candidate is built from the base, not from the last candidate. Worked example: with
    // "Kasse" and "Kasse (2)" held, this tries "Kasse", then "Kasse (2)", and returns "Kasse (3)".
    for (int n = 2;; ++n) {
        kelQItem *clash = find(candidate.c_str());
        // Matching except lets changeItem keep an item's own text without numbering it.
        if (!clash || clash == except)
            return candidate;
        if (!numberDuplicates_)
            return std::nullopt;
        candidate = base + " (" + std::to_string(n) + ")";
    }
}

kelQItem *kelQItemList::add(const char *text, int value, int key, int index)
{
    // Capacity is checked before uniqueness, so a full list reports overflow even for a clashing
    // text.
    if (count() >= capacity_) {
        kelq_errPush("%s: item overflow in kelQItemList (max: %d)", KEL_LOC, capacity_);
        return nullptr;
    }
    std::optional<std::string> unique = uniqueText(text, nullptr);
    if (!unique) {
        kelq_errPush("%s: '%s' not unique in item-list", KEL_LOC, text ? text : "");
        return nullptr;
    }
    // Shifting before push_back leaves the new item alone at index. Example: positions 0, 1, 2
    // with add at 1 become 0, 2, 3, and the new item takes 1.
    if (index != -1)
        for (auto &it : items_)
            if (it->index >= index)
                ++it->index;
    // unique_ptr keeps each item's address fixed across vector growth and sorting. Returned
    // pointers stay valid until remove, changeItem or clear frees that item.
    items_.push_back(std::make_unique<kelQItem>(kelQItem{std::move(*unique), value, key, index}));
    kelQItem *added = items_.back().get();
    // Without keepSorted, one add marks the list unsorted. find then scans linearly until clear
    // resets the flag, since nothing else sorts it again.
    if (keepSorted_)
        sortByText();
    else
        sorted_ = false;
    return added;
}

kelQItem *kelQItemList::changeItem(kelQItem *item, const char *text, int value, int key)
{
    std::optional<std::string> unique = uniqueText(text, item);
    if (!unique) {
        kelq_errPush("%s: '%s' not unique in item-list", KEL_LOC, text ? text : "");
        return nullptr;
    }
    auto it = std::find_if(items_.begin(), items_.end(), [item](const auto &p) { return p.get() == item; });
    if (!item || it == items_.end()) {
        kelq_errPush("%s: item 0x%p '%s' not in items", KEL_LOC, static_cast<void *>(item),
                     item ? item->text.c_str() : "");
        return nullptr;
    }
    *it = std::make_unique<kelQItem>(kelQItem{std::move(*unique), value, key, -1});
    kelQItem *changed = it->get();
    // The list is sorted again only while it counts as sorted, so the bisection in find stays
    // valid after the text changed.
    if (sorted_)
        sortByText();
    return changed;
}

kelQItem *kelQItemList::find(const char *text) const
{
    if (!text)
        return nullptr;
    const std::string_view wanted(text);
    if (sorted_) {
        // Bisection relies on items_ being ordered by the same byte comparison as textLess, which
        // sorted_ vouches for.
        auto it = std::lower_bound(items_.begin(), items_.end(), wanted,
                                   [](const std::unique_ptr<kelQItem> &a, std::string_view t) { return a->text < t; });
        return it != items_.end() && (*it)->text == wanted ? it->get() : nullptr;
    }
    for (const auto &it : items_)
        if (it->text == wanted)
            return it.get();
    return nullptr;
}

kelQItem *kelQItemList::findByKey(int key) const
{
    for (const auto &it : items_)
        if (it->key == key)
            return it.get();
    return nullptr;
}

bool kelQItemList::remove(kelQItem *item)
{
    auto it = std::find_if(items_.begin(), items_.end(), [item](const auto &p) { return p.get() == item; });
    if (!item || it == items_.end())
        return false;
    // The index is read before erase, because erase frees the item.
    const int index = item->index;
    items_.erase(it);
    // Items after the removed position move down one. Example: removing 1 from 0, 1, 2, 3 leaves
    // 0, 1, 2. Items with -1 stay at -1.
    if (index != -1)
        for (auto &other : items_)
            if (other->index > index)
                --other->index;
    return true;
}

void kelQItemList::clear()
{
    items_.clear();
    // An empty list counts as sorted, so bisection is used again.
    sorted_ = true;
}

void kelQItemList::sortByText()
{
    std::sort(items_.begin(), items_.end(), textLess);
    sorted_ = true;
}

// ---------------------------------------------------------------------------
// kelQComboBox

kelQComboBox::kelQComboBox(bool editable, QWidget *parent, const char *name, bool numberDuplicates,
                           bool keepSorted, int capacity)
    : kelqLabelled<QComboBox>(parent), dialog_(qobject_cast<kelQDialog *>(parent)),
      items_(std::make_unique<kelQItemList>(capacity, numberDuplicates, keepSorted)),
      accel_(this, [this] { activateAccel(); }), look_(this)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setEditable(editable);
    // lineEdit() is null for a non-editable box, so only editable boxes get the validator.
    if (QLineEdit *edit = lineEdit())
        edit->setValidator(new kelqStorableValidator(edit));
    setFont(kelqApp->normalFont());
}

kelQComboBox::~kelQComboBox() = default;

void kelQComboBox::insertItem(const char *text, int value, int key)
{
    // count() before adding is the new entry's position, because addItem appends at the end. With
    // keepSorted the list order changes, but index still records the box position.
    kelQItem *item = items_->add(text, value, key, count());
    if (!item) {
        kelq_errPush("%s: kelQItemList::add() fails", KEL_LOC);
        kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", KEL_LOC);
        return;
    }
    // The entry shows the numbered text, so entry and record match. removeItem and activateItem
    // look records up by that text.
    addItem(QString::fromStdString(item->text));
    // The flag makes the connection only once. Connecting on every insert would emit activated
    // once per connection for a single choice.
    if (!activationConnected_) {
        connect(this, &QComboBox::textActivated, this, &kelQComboBox::activateItem);
        activationConnected_ = true;
    }
}

void kelQComboBox::removeItem(int index)
{
    if (index < 0 || index >= count())
        return;
    // The record is found by the entry's text. An entry without a record makes remove return
    // false, and the entry is still removed.
    const std::string text = itemText(index).toStdString();
    items_->remove(items_->find(text.c_str()));
    QComboBox::removeItem(index);
}

void kelQComboBox::removeItem(const char *text)
{
    removeItem(findText(text));
}

int kelQComboBox::findText(const char *text) const
{
    // A null text gives -1, which removeItem(int) ignores.
    return text ? QComboBox::findText(QString::fromUtf8(text), Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
}

void kelQComboBox::clearItems()
{
    clear();
    items_->clear();
}

void kelQComboBox::setEnabledLook(bool on)
{
    // The label is passed along so it keeps the same colours as the box.
    look_.apply(this, on, {label()});
}

void kelQComboBox::setLabel(const char *text)
{
    // A null result means no label remains, so any earlier accelerator is removed too.
    kelQLabel *l = companion().replace(text, nullptr);
    if (!l) {
        setAccelLetter(0);
        return;
    }
    l->setMnemonicLook(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    kelq_fitPlaceTitle(l, this, 0, 15, 0);
    setAccelLetter(kelq_mnemonicChar(text));
}

void kelQComboBox::setAccelLetter(int ch)
{
    // The label has no buddy, so no toolkit mnemonic serves the letter.
    accel_.setLetter(ch, 0);
}

void kelQComboBox::setWhatsThis(const QString &key)
{
    kelqApp->setWhatsThis(this, key);
}

void kelQComboBox::setValidChars(const char *chars)
{
    // An empty string gives an empty set, which is unlike NULL. An empty valid set refuses every
    // printable key.
    validChars_ = chars ? std::optional<QString>(QString::fromUtf8(chars)) : std::nullopt;
}

void kelQComboBox::setInvalidChars(const char *chars)
{
    invalidChars_ = chars ? std::optional<QString>(QString::fromUtf8(chars)) : std::nullopt;
}

void kelQComboBox::activateItem(const QString &text)
{
    // This is the same lock protocol as the buttons. It runs before the record lookup, so even a
    // choice without a record can be refused.
    if (dbrow_ && dbrow_->locksRows()) {
        const int lock = kelq_dbrowLockForEdit(dbrow_, "kelqDBrowTabWidget::cacheLock()", KEL_LOC);
        if (lock < 0)
            return;
        if (lock > 0) {
            // The choice is not allowed: show the row's value again.
            kelq_dbrowSync(dbrow_, true, "syncTab2Display()", KEL_LOC);
            return;
        }
    }
    const std::string utf8 = text.toStdString();
    kelQItem *item = items_->find(utf8.c_str());
    // An entry with no record, such as one added through the inherited insertItem, emits nothing.
    if (!item)
        return;
    // A failed immediate store suppresses activated.
    if (dbrow_ && dbrow_->immediateSync() && !kelq_dbrowSync(dbrow_, false, "syncDisplay2Tab()", KEL_LOC))
        return;
    emit activated(*item);
}

int kelQComboBox::setDBrowCol(kelqDBrowTab *tab, const char *column, int flags)
{
    return kelq_dbrowBind(new kelqDBrowWidgetComboBox(this), dbrow_, tab, column, flags,
                          "kelqDBrowWidgetComboBox::setDBrowCol()", KEL_LOC);
}

void kelQComboBox::setDBrowDisabled(bool on)
{
    if (dbrow_)
        dbrow_->setDisabled(on);
}

void kelQComboBox::activateAccel()
{
    // The check keeps the Alt letter of a hidden or disabled box from opening a list.
    if (!isEnabled() || !isVisible())
        return;
    if (isEditable())
        setFocus(Qt::ShortcutFocusReason);
    showPopup();
}

bool kelQComboBox::keyRefused(const QKeyEvent *e) const
{
    const int key = e->key();
    // Up and Down are refused before any other filter.
    if (arrowsOff_ && (key == Qt::Key_Up || key == Qt::Key_Down))
        return true;
    // Filter 3 (the default) and any other value let both letters and digits through.
    if ((keyFilter_ == 1 && isLetterKey(key)) || (keyFilter_ == 2 && isDigitKey(key)))
        return true;
    // The character sets judge what a key types; keys that type nothing
    // (arrows, Return, function keys) pass.
    const QString text = e->text();
    if (text.isEmpty() || text[0].unicode() < 32)
        return false;
    if (validChars_ && !validChars_->contains(text[0]))
        return true;
    if (invalidChars_ && invalidChars_->contains(text[0]))
        return true;
    return false;
}

void kelQComboBox::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    const auto mods = e->modifiers();
    // When this reports true, the key is consumed here. Neither returnPressed nor the base handler
    // sees it.
    if (kelq_returnEndsMoveOn(this, e)) {
        e->accept();
        return;
    }
    // returnPressed comes before the filters, so Return still reaches QComboBox afterwards unless
    // a filter refuses it.
    if (!returnSignalOff_ && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
        !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        emit returnPressed();
    // A refused key is just dropped. The event stays accepted and does not reach the parent.
    if (keyRefused(e))
        return;
    const QString text = e->text();
    // Worked example: with maxLen_ 4 and text "1234", typing "5" emits fieldFull instead of
    // inserting. Backspace (text below 32), Delete and Control shortcuts still pass.
    if (maxLen_ > 0 && currentText().size() == maxLen_ && !(mods & Qt::ControlModifier) && !text.isEmpty() &&
        text[0].unicode() >= 32 && key != Qt::Key_Delete) {
        kelq_moveOnFromFullField(this, [this] {
            // The QPointer notices when a slot on fieldFull deletes the box, so focusNext is never
            // called on it afterwards.
            QPointer<kelQComboBox> self = this;
            emit fieldFull();
            if (self && autoNext_ && dialog_)
                dialog_->focusNext(this);
        });
        return;
    }
    QComboBox::keyPressEvent(e);
}

void kelQComboBox::focusInEvent(QFocusEvent *e)
{
    // focusIn is emitted before the base handling.
    emit focusIn();
    QComboBox::focusInEvent(e);
}

void kelQComboBox::focusOutEvent(QFocusEvent *e)
{
    // Focus lost to window deactivation or to a popup, such as the box's own list, keeps the
    // move-on state. Every other focus loss forgets it.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        kelq_forgetMoveOn(this);
    emit focusOut();
    QComboBox::focusOutEvent(e);
}
