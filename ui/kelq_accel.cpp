// Accelerator entries of a widget as toolkit shortcuts owned by the widget.
// The text's own '&' letter is left to the toolkit's mnemonic.
#include "ui/kelq_accel.h"

#include "ui/kelq_application.h"

#include <QKeySequence>
#include <QWidget>

// Walks the text in pairs, so a lone '&' at the very end has no partner and yields 0. An "&&" pair
// is stepped over as a literal '&'. Example: "Save && &Quit" skips the "&&" and returns 'Q'. The
// result is a UTF-16 code unit, not a key code.
int kelq_mnemonicChar(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].unicode();
    }
    return 0;
}

// A null text gives 0 without any conversion.
int kelq_mnemonicChar(const char *text)
{
    return text ? kelq_mnemonicChar(QString::fromUtf8(text)) : 0;
}

kelqAccel::kelqAccel(QWidget *owner, std::function<void()> activated)
    : owner_(owner), activated_(std::move(activated))
{
}

// The QPointers read null for shortcuts already destroyed with the owner widget, so deleting them
// is then a no-op.
kelqAccel::~kelqAccel()
{
    for (auto &[id, sc] : keys_)
        delete sc.data();
    delete letter_.data();
}

// Window context: the key works only while the owner's window is active. With owner_ as the
// connection context, the connection ends when the owner is destroyed.
QShortcut *kelqAccel::make(int key)
{
    auto *sc = new QShortcut(QKeySequence(key), owner_);
    sc->setContext(Qt::WindowShortcut);
    QObject::connect(sc, &QShortcut::activated, owner_, [this] { activated_(); });
    return sc;
}

// Linear search for an equal key sequence, skipping entries whose shortcut is gone. Ids start at 1
// and are never handed out again after removal.
int kelqAccel::addKey(int key)
{
    for (auto &[id, sc] : keys_)
        if (sc && sc->key() == QKeySequence(key))
            return id;
    int id = nextId_++;
    keys_[id] = make(key);
    return id;
}

void kelqAccel::removeKey(int id)
{
    auto it = keys_.find(id);
    if (it == keys_.end())
        return;
    delete it->second.data();
    keys_.erase(it);
}

// The old entry is dropped first, so ch 0, an unmapped character or the mnemonic's own key all
// leave no entry. Example: ch 'q' with mnemonicChar 'Q' both map to Key_Q, so no entry is made.
void kelqAccel::setLetter(int ch, int mnemonicChar)
{
    delete letter_.data();
    letter_ = nullptr;
    letterKey_ = 0;
    int key = kelq_accelKey(ch);
    if (!key || key == kelq_accelKey(mnemonicChar))
        return;
    letterKey_ = key;
    letter_ = make(QKeyCombination(Qt::AltModifier, Qt::Key(key)).toCombined());
}

// Without force, a text lacking an '&' letter leaves the current entry as it was.
void kelqAccel::setTextLetter(const char *text, bool force, int mnemonicChar)
{
    int ch = kelq_mnemonicChar(text);
    if (ch || force)
        setLetter(ch, mnemonicChar);
}

// Only the direct parent is checked, not ancestors further up.
bool kelq_accelAllowed(const QWidget *w)
{
    const QWidget *p = w->parentWidget();
    return w->isEnabled() && w->isVisible() && (!p || (p->isEnabled() && p->isVisible()));
}
