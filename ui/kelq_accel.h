// Extra keyboard accelerators of a framework widget, kept by id. A button's
// own '&' letter belongs to the toolkit's mnemonic; this covers what the
// mnemonic cannot: further keys (F12, F4, a bare letter) and a letter that
// differs from the text's. One owner per key sequence, so nothing turns
// ambiguous. Not for menus or dialog-wide shortcuts.
#pragma once

#include <QPointer>
#include <QShortcut>
#include <QString>

#include <functional>
#include <map>

class QWidget;

// The character after the first '&' of a text (an "&&" pair is a literal
// '&'), or 0 when there is none.
int kelq_mnemonicChar(const QString &text);
int kelq_mnemonicChar(const char *text);

class kelqAccel {
public:
    // owner: the widget whose window must be active for the keys to work;
    // activated: what a key does.
    kelqAccel(QWidget *owner, std::function<void()> activated);
    ~kelqAccel();
    kelqAccel(const kelqAccel &) = delete;
    kelqAccel &operator=(const kelqAccel &) = delete;

    // Registers a complete key code (with modifiers); a key already held
    // returns its id.
    int addKey(int key);
    // Removes the entry; unknown ids are ignored.
    void removeKey(int id);

    // The letter entry: Alt plus kelq_accelKey(ch) unless that is 0 or the
    // owner's own text letter (mnemonicChar), which the toolkit already
    // serves. ch 0 removes the entry.
    void setLetter(int ch, int mnemonicChar);
    // The letter of text as the letter entry; a text without one removes the
    // entry only when force is set.
    void setTextLetter(const char *text, bool force, int mnemonicChar);
    // The key code of the letter entry, 0 when none.
    int letterKey() const { return letterKey_; }

private:
    QShortcut *make(int key);

    QWidget *owner_;
    std::function<void()> activated_;
    std::map<int, QPointer<QShortcut>> keys_;
    int nextId_ = 1;
    QPointer<QShortcut> letter_;
    int letterKey_ = 0;
};

// The guard of check-box and radio-button accelerators: the widget and its
// parent are both enabled and visible.
bool kelq_accelAllowed(const QWidget *w);
