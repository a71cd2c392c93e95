// The guard of the boxes on screen: which box is on top, how it came up,
// what it takes and what it drops, and the line it shows.
#include "ui/kelq_box_guard.h"

#include "ui/kelq_accel.h"
#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include <xcb/xproto.h>

#include <algorithm>
#include <cstdio>
#include <limits>

// One box on the stack.
struct kelqBoxGuard::Shown {
    explicit Shown(QDialog &b) : box(&b) {}
    QPointer<QDialog> box;
    bool shown = false;
    qint64 shownAt = 0;     // local ms
    bool asked = false;     // came up on a deliberate act, no key held
    quint64 askedSeq = 0;   // the act it came up on
    bool open = false;      // answered or opened by a deliberate act
    int keysFallen = 0;
    QString firstKey;       // what the first key that fell is called
    int clicksFallen = 0;
    bool beeped = false;
    QPointer<kelQLabel> note;
    int noteTop = 0;
    std::set<int> keysTaken; // presses the box took: their releases go to it
    bool pressDropped = false;
};

namespace {

const QEvent::Type boxGuardDrainMark = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type boxGuardActMark = static_cast<QEvent::Type>(QEvent::registerEventType());

// Posted after what the act's work posted, at the lowest priority: the
// calls posted before it are delivered first.
struct boxGuardActMarkEvent : QEvent {
    explicit boxGuardActMarkEvent(quint64 n) : QEvent(boxGuardActMark), number(n) {}
    quint64 number;
};

// What starts work of its own when it is delivered: a timer, a posted call
// (a signal from another thread, a call queued for later), the network, an
// event of the program's own. Everything else (painting, showing, focus) is
// part of the work that sent it.
bool boxGuardStartsWork(QEvent::Type t)
{
    return t == QEvent::Timer || t == QEvent::MetaCall || t == QEvent::SockAct || t == QEvent::SockClose ||
           t >= QEvent::User;
}

// What the user does, as the toolkit delivers it.
bool boxGuardIsUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

bool boxGuardIsKey(QEvent::Type t)
{
    return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride;
}

bool boxGuardIsPress(QEvent::Type t)
{
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick;
}

// A modifier alone is no key typed: Alt goes down before the letter of a
// deliberate answer, Shift before a capital.
bool boxGuardIsModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// The key of a letter or digit typed with Alt (and nothing but Shift beside
// it), or 0.
int boxGuardAltLetter(const QKeyEvent &k)
{
    const Qt::KeyboardModifiers mods = k.modifiers() & ~Qt::KeypadModifier;
    if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier)))
        return 0;
    const int key = k.key();
    return (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z) ? key : 0;
}

bool boxGuardIsReturn(const QKeyEvent &k)
{
    return (k.key() == Qt::Key_Return || k.key() == Qt::Key_Enter) &&
           (k.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The text of a button as the user reads it: without its '&'.
QString boxGuardShown(const QAbstractButton &b)
{
    QString shown = b.text();
    shown.replace(QLatin1String("&&"), QLatin1String("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return shown;
}

// What a key is called in the line: "die Eingabetaste", "die Taste J".
QString boxGuardKeyName(const QKeyEvent &k)
{
    switch (k.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("die Eingabetaste");
    case Qt::Key_Space:
        return QStringLiteral("die Leertaste");
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QStringLiteral("die Tabulatortaste");
    case Qt::Key_Backspace:
        return QStringLiteral("die Rücktaste");
    case Qt::Key_Escape:
        return QStringLiteral("die Esc-Taste");
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return QStringLiteral("die Pfeiltaste");
    case Qt::Key_Delete:
        return QStringLiteral("die Entf-Taste");
    default:
        break;
    }
    if (boxGuardAltLetter(k))
        return QStringLiteral("die Taste Alt+%1").arg(QChar(k.key()));
    const QString text = k.text();
    if (text.size() == 1 && text[0].isPrint() && !text[0].isSpace())
        return QStringLiteral("die Taste %1").arg(text.toUpper());
    const QString name = QKeySequence(k.key()).toString(QKeySequence::NativeText);
    return name.isEmpty() ? QStringLiteral("die getippte Taste") : QStringLiteral("die Taste %1").arg(name);
}

// The buttons of a box a user can press, from left to right.
std::vector<QAbstractButton *> boxGuardButtons(const QDialog &box)
{
    std::vector<QAbstractButton *> out;
    for (QAbstractButton *b : box.findChildren<QAbstractButton *>())
        if (b->isVisible() && b->isEnabled() && kelq_mnemonicChar(b->text()) != 0)
            out.push_back(b);
    std::sort(out.begin(), out.end(), [](const QAbstractButton *l, const QAbstractButton *r) {
        return l->y() != r->y() ? l->y() < r->y() : l->x() < r->x();
    });
    return out;
}

// "a, b oder c"
QString boxGuardOr(const QStringList &items)
{
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += i + 1 == items.size() ? QStringLiteral(" oder ") : QStringLiteral(", ");
        out += items[i];
    }
    return out;
}

} // namespace

kelqBoxGuard::kelqBoxGuard()
{
    local_.start();
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
}

void kelqBoxGuard::delivering(const QObject *receiver, const QEvent *e)
{
    Frame f;
    f.number = ++framesBegun_;
    const QEvent::Type t = e->type();
    f.work = receiver != this && boxGuardStartsWork(t);
    if (!f.work) {
        f.ofAct = !frames_.empty() && frames_.back().ofAct;
    } else if (t == QEvent::Timer) {
        // A button pressed by its letter clicks a moment later, from a timer
        // of its own: what that click brings up still comes on the letter.
        // Any other timer's work is its own.
        auto *b = qobject_cast<const QAbstractButton *>(receiver);
        f.ofAct = b && b->isDown() && actKey_ != 0 && keySeq_ < actSeq_;
    } else {
        f.ofAct = actPostsPending_;
    }
    frames_.push_back(f);
}

void kelqBoxGuard::delivered()
{
    if (frames_.empty())
        return;
    const Frame f = frames_.back();
    frames_.pop_back();
    // What the act's event or its work posted on the way comes right
    // after it.
    if (f.ofAct && (f.number == actFrame_ || f.work))
        markActWork();
}

void kelqBoxGuard::markActWork()
{
    actPostsPending_ = true;
    QCoreApplication::postEvent(this, new boxGuardActMarkEvent(++actMarks_), Qt::LowEventPriority);
}

// A box comes up in the work of the last act unless something started
// since the act's event began runs it: a timer, an answer, a call posted
// by other work. What ran before the act and goes on after it (the code
// that opened a form the act ended) is the act's work now.
bool kelqBoxGuard::fromAct() const
{
    if (actSeq_ == 0)
        return false;
    for (const Frame &f : frames_)
        if (f.number > actFrame_ && f.work && !f.ofAct)
            return false;
    return true;
}

quint64 kelqBoxGuard::actWorkStarts() const
{
    return fromAct() ? actSeq_ : 0;
}

void kelqBoxGuard::actWorkEnds(quint64 act)
{
    if (act != 0 && act == actSeq_ && !frames_.empty())
        frames_.back().ofAct = true;
}

bool kelqGuardedApplication::notify(QObject *receiver, QEvent *e)
{
    kelqBoxGuard *g = kelqBoxGuard::instance();
    if (!g || QThread::currentThread() != g->thread())
        return QApplication::notify(receiver, e);
    g->delivering(receiver, e);
    struct Done {
        kelqBoxGuard *g;
        ~Done() { g->delivered(); }
    } done{g};
    return QApplication::notify(receiver, e);
}

kelqBoxGuard::~kelqBoxGuard()
{
    if (qApp) {
        qApp->removeNativeEventFilter(this);
        qApp->removeEventFilter(this);
    }
}

kelqBoxGuard *kelqBoxGuard::instance()
{
    return kelqApp ? kelqApp->boxGuard() : nullptr;
}

qint64 kelqBoxGuard::inputTimeNow()
{
    if (!haveOffset_) {
        haveOffset_ = true;
        offset_ = 0;
    }
    return local_.elapsed() - offset_;
}

// An event's stamp in our clock; an unstamped one counts as made now.
qint64 kelqBoxGuard::localOf(quint64 stamp)
{
    const qint64 now = local_.elapsed();
    if (stamp == 0)
        return now;
    const qint64 off = now - static_cast<qint64>(stamp);
    // The display's clock runs in 32 bits: once it wraps, its stamps start
    // again from nothing, and what was learnt of it is void.
    constexpr qint64 wrapped = qint64(1) << 31;
    if (!haveOffset_ || off < offset_ || off - offset_ > wrapped) {
        offset_ = off;
        haveOffset_ = true;
    }
    return static_cast<qint64>(stamp) + offset_;
}

kelqBoxGuard::Shown *kelqBoxGuard::find(const QDialog &box) const
{
    for (const auto &s : stack_)
        if (s->box == &box)
            return s.get();
    return nullptr;
}

kelqBoxGuard::Shown *kelqBoxGuard::top() const
{
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if ((*it)->shown && (*it)->box && (*it)->box->isVisible())
            return it->get();
    return nullptr;
}

kelqBoxGuard::Scope::Scope(QDialog &box) : guard_(instance()), shown_(nullptr)
{
    if (!guard_)
        return;
    guard_->stack_.push_back(std::make_unique<Shown>(box));
    shown_ = guard_->stack_.back().get();
}

kelqBoxGuard::Scope::~Scope()
{
    if (!guard_ || !shown_)
        return;
    guard_->ended(*shown_);
    // The line told of what fell while the box was up; a window shown
    // again (the update dialog) starts without it.
    delete shown_->note;
    auto &stack = guard_->stack_;
    stack.erase(std::find_if(stack.begin(), stack.end(), [this](const auto &x) { return x.get() == shown_; }));
}

int kelqBoxGuard::exec(QDialog &box)
{
    const Scope scope(box);
    return box.exec();
}

void kelqBoxGuard::showing(Shown &s)
{
    s.shown = true;
    s.shownAt = local_.elapsed();
    s.open = false;
    // A key held down repeats well within this; one pressed longer ago
    // without a release seen lost it.
    constexpr qint64 stillHeldMs = 700;
    bool heldBeside = false;
    for (const auto &[k, at] : held_)
        heldBeside = heldBeside || (k != actKey_ && s.shownAt - at < stillHeldMs);
    s.asked = fromAct() && keySeq_ < actSeq_ && !heldBeside;
    s.askedSeq = actSeq_;
    if (!platformSaid_) {
        platformSaid_ = true;
        const QString p = QGuiApplication::platformName();
        if (p != QLatin1String("xcb") && p != QLatin1String("offscreen") && p != QLatin1String("minimal"))
            std::fprintf(stderr, "kelqBoxGuard: keys typed at a window a box blocks are not seen on the platform %s\n",
                         qPrintable(p));
    }
}

bool kelqBoxGuard::askedNow(const Shown &s) const
{
    return s.asked && keySeq_ < s.askedSeq;
}

void kelqBoxGuard::changed(QDialog &box)
{
    Shown *s = find(box);
    if (!s || !s->shown)
        return;
    delete s->note;
    s->keysFallen = 0;
    s->clicksFallen = 0;
    s->firstKey.clear();
    s->beeped = false;
    showing(*s);
}

void kelqBoxGuard::ended(Shown &s)
{
    if (!s.shown || s.open)
        return;
    // What waits now was typed while the box was up and dropping: it goes
    // when it arrives, whatever the caller does first.
    drainBefore_ = std::max(drainBefore_, local_.elapsed());
    drainStamped_ = true;
    ++drainMarks_;
    QCoreApplication::postEvent(this, new QEvent(boxGuardDrainMark));
}

bool kelqBoxGuard::draining(quint64 stamp)
{
    if (stamp == 0)
        return drainMarks_ > 0;
    if (!drainStamped_)
        return false;
    // The display delivers in the order things happened: the first event
    // made after the box's end ends the draining of stamped ones.
    if (localOf(stamp) < drainBefore_)
        return true;
    drainStamped_ = false;
    return false;
}

bool kelqBoxGuard::event(QEvent *e)
{
    if (e->type() == boxGuardActMark) {
        if (static_cast<boxGuardActMarkEvent *>(e)->number == actMarks_)
            actPostsPending_ = false;
        return true;
    }
    if (e->type() == boxGuardDrainMark) {
        if (drainMarks_ > 0)
            --drainMarks_;
        return true;
    }
    return QObject::event(e);
}

bool kelqBoxGuard::anyDropping()
{
    const kelqBoxGuard *g = instance();
    if (!g)
        return false;
    for (const auto &s : g->stack_)
        if (s->shown && !s->open && s->box && s->box->isVisible())
            return true;
    return false;
}

QLabel *kelqBoxGuard::note(const QDialog &box)
{
    const kelqBoxGuard *g = instance();
    const Shown *s = g ? g->find(box) : nullptr;
    return s ? s->note.data() : nullptr;
}

QAbstractButton *kelqBoxGuard::returnTarget(const Shown &s) const
{
    if (!s.box)
        return nullptr;
    auto usable = [](QAbstractButton *b) { return b && b->isVisible() && b->isEnabled(); };
    if (auto *b = qobject_cast<QAbstractButton *>(s.box->focusWidget()); usable(b))
        return b;
    for (QPushButton *b : s.box->findChildren<QPushButton *>())
        if (b->isDefault() && usable(b))
            return b;
    return nullptr;
}

QString kelqBoxGuard::noteText(const Shown &s) const
{
    QStringList what;
    if (s.keysFallen == 1)
        what << s.firstKey;
    else if (s.keysFallen > 1)
        what << QStringLiteral("die getippten Tasten");
    if (s.clicksFallen == 1)
        what << QStringLiteral("der Klick");
    else if (s.clicksFallen > 1)
        what << QStringLiteral("die Klicks");
    const bool plural = what.size() > 1 || s.keysFallen > 1 || s.clicksFallen > 1;
    QString out = what.join(QStringLiteral(" und "));
    if (!out.isEmpty())
        out[0] = out[0].toUpper();
    out += plural ? QStringLiteral(" wurden nicht angenommen.") : QStringLiteral(" wurde nicht angenommen.");

    QStringList keys;
    if (askedNow(s))
        if (QAbstractButton *b = returnTarget(s))
            keys << QStringLiteral("die Eingabetaste (%1)").arg(boxGuardShown(*b));
    const std::vector<QAbstractButton *> buttons = s.box ? boxGuardButtons(*s.box) : std::vector<QAbstractButton *>();
    for (QAbstractButton *b : buttons)
        keys << QStringLiteral("Alt+%1 (%2)").arg(QChar(kelq_mnemonicChar(b->text())).toUpper(), boxGuardShown(*b));
    if (!keys.isEmpty())
        out += QStringLiteral(" Bitte %1 drücken oder %2 anklicken.")
                   .arg(boxGuardOr(keys), buttons.size() == 1 ? QStringLiteral("die Schaltfläche")
                                                              : QStringLiteral("eine Schaltfläche"));
    return out;
}

kelQLabel *kelq_showLine(kelQLabel *line, QWidget *parent, const QString &text, int x, int y, int width)
{
    if (!line) {
        line = new kelQLabel(parent);
        line->setWordWrap(true);
        QFont bold = line->font();
        bold.setBold(true);
        line->setFont(bold);
    }
    line->setText(text);
    const int height = line->heightForWidth(width);
    line->setMinimumSize(width, height);
    line->setGeometry(x, y, width, height);
    line->show();
    return line;
}

void kelqBoxGuard::showNote(Shown &s)
{
    QDialog *box = s.box;
    if (!box)
        return;
    const int margin = kelq_fitX(box, 10);
    if (!s.note) {
        // Below everything the box shows, so that nothing the user may be
        // aiming at moves; the box grows by the line.
        int bottom = 0;
        for (QWidget *w : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                bottom = std::max(bottom, w->geometry().bottom() + 1);
        s.noteTop = bottom + kelq_fitY(box, 6);
    }
    s.note = kelq_showLine(s.note, box, noteText(s), margin, s.noteTop, box->width() - 2 * margin);
    s.note->setObjectName(QStringLiteral("boxNote"));
    const int height = s.note->geometry().bottom() + 1 + kelq_fitY(box, 8);
    if (height > box->height())
        box->setFixedSize(box->width(), height);
}

void kelqBoxGuard::fell(Shown &s, const QString &what)
{

    // A key that falls is typed: the line says what answers the box now.
    keySeq_ = ++seq_;
    if (s.keysFallen++ == 0)
        s.firstKey = what;
    if (!s.beeped) {
        s.beeped = true;
        kelq_beep();
    }
    showNote(s);
}

void kelqBoxGuard::fellClick(Shown &s)
{
    ++s.clicksFallen;
    if (!s.beeped) {
        s.beeped = true;
        kelq_beep();
    }
    showNote(s);
}

void kelqBoxGuard::act(int key)
{
    actSeq_ = ++seq_;
    actKey_ = key;
    // The act's event is the one being delivered; work it runs in a loop
    // of its own (a form, a progress window) is judged by what posted it.
    actFrame_ = frames_.empty() ? framesBegun_ : frames_.back().number;
    if (!frames_.empty())
        frames_.back().ofAct = true;
    markActWork();
}

kelqBoxGuard::Verdict kelqBoxGuard::judgeKey(Shown &s, QKeyEvent &k, qint64 at, bool fresh)
{
    const QEvent::Type t = k.type();
    const int key = k.key();
    if (t == QEvent::KeyRelease) {
        if (s.keysTaken.erase(key) > 0)
            return Verdict::Pass;
        return Verdict::Drop;
    }
    if (boxGuardIsModifier(key))
        return Verdict::Drop;
    const bool early = at < s.shownAt + kelq_boxSeenMs;
    if (!early) {
        if (const int letter = boxGuardAltLetter(k)) {
            for (QAbstractButton *b : boxGuardButtons(*s.box))
                if (kelq_accelKey(kelq_mnemonicChar(b->text())) == letter) {
                    // The override is taken here, so that no shortcut of a
                    // window behind gets the letter; the press answers.
                    if (t == QEvent::KeyPress) {
                        s.open = true;
                        b->click();
                    }
                    return Verdict::Answered;
                }
            for (QLabel *l : s.box->findChildren<QLabel *>())
                if (l->buddy() && l->isVisible() && l->buddy()->isEnabled() &&
                    kelq_accelKey(kelq_mnemonicChar(l->text())) == letter) {
                    // The label's own shortcut moves the focus to its field.
                    s.open = true;
                    s.keysTaken.insert(key);
                    return Verdict::Pass;
                }
        }
        if (boxGuardIsReturn(k) && !k.isAutoRepeat() && askedNow(s)) {
            if (QAbstractButton *b = returnTarget(s)) {
                if (t == QEvent::KeyPress) {
                    s.open = true;
                    b->click();
                }
                return Verdict::Answered;
            }
        }
    }
    if (fresh)
        fell(s, boxGuardKeyName(k));
    return Verdict::Drop;
}

kelqBoxGuard::Verdict kelqBoxGuard::judge(Shown &s, QObject *watched, QEvent *e, qint64 at, bool fresh)
{
    const QEvent::Type t = e->type();
    // A popup of the box (a menu, a list) and a modal window opened over it
    // take their own input.
    if (QWidget *popup = QApplication::activePopupWidget())
        if (watched == popup->windowHandle() || (watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == popup))
            return Verdict::Pass;
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != s.box) {
        auto *d = qobject_cast<QDialog *>(modal);
        if (!d || !find(*d))
            return Verdict::Pass;
    }
    const bool inside = watched->isWidgetType() ? static_cast<QWidget *>(watched)->window() == s.box
                                                : watched == s.box->windowHandle();
    if (!inside) {
        // Input for a window the box blocks, a box below it included.
        if (s.open)
            return Verdict::Pass;
        if (fresh && (t == QEvent::KeyPress || t == QEvent::ShortcutOverride)) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (!boxGuardIsModifier(k->key()))
                fell(s, boxGuardKeyName(*k));
        } else if (fresh && boxGuardIsPress(t)) {
            fellClick(s);
        } else if (fresh && t == QEvent::InputMethod) {
            fell(s, QStringLiteral("die getippte Taste"));
        }
        return Verdict::Drop;
    }
    if (boxGuardIsKey(t)) {
        if (s.open)
            return Verdict::Pass;
        return judgeKey(s, *static_cast<QKeyEvent *>(e), at, fresh);
    }
    if (t == QEvent::MouseButtonRelease && s.pressDropped) {
        s.pressDropped = false;
        return Verdict::Drop;
    }
    if (s.open)
        return Verdict::Pass;
    if (boxGuardIsPress(t)) {
        if (at >= s.shownAt + kelq_boxSeenMs) {
            s.open = true;
            return Verdict::Pass;
        }
        s.pressDropped = true;
        if (fresh)
            fellClick(s);
        return Verdict::Drop;
    }
    if (t == QEvent::InputMethod && fresh)
        fell(s, QStringLiteral("die getippte Taste"));
    return t == QEvent::MouseButtonRelease ? Verdict::Pass : Verdict::Drop;
}

void kelqBoxGuard::record(QObject *watched, QEvent *e, Verdict v, bool fresh)
{
    const QEvent::Type t = e->type();
    if (!fresh)
        return;
    if (boxGuardIsPress(t) || t == QEvent::MouseButtonRelease) {
        if (v == Verdict::Pass)
            act(0);
        return;
    }
    if (t == QEvent::InputMethod) {
        keySeq_ = ++seq_;
        return;
    }
    if (!boxGuardIsKey(t))
        return;
    auto *k = static_cast<QKeyEvent *>(e);
    const int key = k->key();
    if (boxGuardIsModifier(key))
        return;
    if (t == QEvent::KeyRelease) {
        if (!k->isAutoRepeat())
            held_.erase(key);
        return;
    }
    // A release lost with its window leaves nothing for the next press.
    answerReleases_.erase(key);
    if (v == Verdict::Answered) {
        answerReleases_.insert(key);
        act(key);
        return;
    }
    held_[key] = local_.elapsed();
    // A letter with Alt, and keys into a menu or a list of choices opened
    // from a box, are the user choosing from what is shown; any other key
    // is typed (a list of suggestions that follows typing included).
    bool chosen = false;
    if (v == Verdict::Pass) {
        const QWidget *popup = QApplication::activePopupWidget();
        const QWidget *w = watched->isWidgetType() ? static_cast<QWidget *>(watched)->window()
                           : popup && popup->windowHandle() == watched ? popup
                                                                       : nullptr;
        chosen = boxGuardAltLetter(*k) != 0 || qobject_cast<const QMenu *>(w) != nullptr ||
                 (w && w->inherits("QComboBoxPrivateContainer")) ||
                 (watched->isWidgetType() && qobject_cast<QMenuBar *>(watched) != nullptr);
    }
    if (chosen && !k->isAutoRepeat())
        act(key);
    else
        keySeq_ = ++seq_;
}

bool kelqBoxGuard::eventFilter(QObject *watched, QEvent *e)
{
    const QEvent::Type t = e->type();
    if (t == QEvent::Show) {
        for (const auto &s : stack_)
            if (s->box.data() == watched && !s->shown)
                showing(*s);
        return false;
    }
    if (!boxGuardIsUserInput(t))
        return false;

    quint64 stamp = 0;
    bool fresh = true;
    if (e->isInputEvent()) {
        auto *ie = static_cast<QInputEvent *>(e);
        stamp = ie->timestamp();
    }
    if (boxGuardIsKey(t)) {
        auto *k = static_cast<QKeyEvent *>(e);
        // One key is seen as ShortcutOverride and then as KeyPress, and an
        // event passed on to a parent is seen again.
        const KeySeen seen{k->key(), int(k->modifiers()), stamp, k->isAutoRepeat()};
        if (e == lastKeyEvent_ && int(t) == lastKeyType_) {
            fresh = false;
        } else if (t == QEvent::KeyPress && override_.key == seen.key && override_.mods == seen.mods &&
                   override_.stamp == seen.stamp && override_.repeat == seen.repeat) {
            fresh = false;
            override_ = KeySeen();
        } else if (t == QEvent::ShortcutOverride) {
            override_ = seen;
        } else if (t == QEvent::KeyPress) {
            override_ = KeySeen();
        }
        lastKeyEvent_ = e;
        lastKeyType_ = int(t);
        if (t == QEvent::KeyRelease && !k->isAutoRepeat() && answerReleases_.erase(k->key()) > 0) {
            held_.erase(k->key());
            e->accept();
            return true;
        }
    }
    if (draining(stamp)) {
        if (fresh && t == QEvent::KeyRelease)
            held_.erase(static_cast<QKeyEvent *>(e)->key());
        e->accept();
        return true;
    }
    const qint64 at = localOf(stamp);
    Verdict v = Verdict::Pass;
    if (Shown *s = top())
        v = judge(*s, watched, e, at, fresh);
    record(watched, e, v, fresh);
    if (v == Verdict::Pass)
        return false;
    e->accept();
    return true;
}

bool kelqBoxGuard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    Shown *s = top();
    if (!s || s->open)
        return false;
    const std::optional<kelqNativeKey> key = kelq_nativeKeyPress(eventType, message);
    if (!key)
        return false;
    // Keys for the box, a popup of it or a window above it come on as the
    // toolkit's events.
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (!w->handle() || static_cast<quintptr>(w->winId()) != key->window)
            continue;
        if (w == s->box->windowHandle() || (w->flags() & Qt::Popup) == Qt::Popup)
            return false;
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->windowHandle() == w)
            return false;
    }
    localOf(key->stamp);
    keySeq_ = ++seq_;
    fell(*s, QStringLiteral("die getippte Taste"));
    return false;
}

std::optional<kelqNativeKey> kelq_nativeKeyPress(const QByteArray &eventType, const void *message)
{
    if (!message || eventType != "xcb_generic_event_t")
        return std::nullopt;
    // The top bit of the type only tells whether another client sent it.
    const auto *ev = static_cast<const xcb_generic_event_t *>(message);
    if ((ev->response_type & ~0x80) != XCB_KEY_PRESS)
        return std::nullopt;
    const auto *k = static_cast<const xcb_key_press_event_t *>(message);
    return kelqNativeKey{static_cast<quintptr>(k->event), static_cast<quint64>(k->time)};
}

int kelq_execGuarded(QDialog &box)
{
    if (kelqBoxGuard *g = kelqBoxGuard::instance())
        return g->exec(box);
    return box.exec();
}

quint64 kelq_actWorkStarts()
{
    const kelqBoxGuard *g = kelqBoxGuard::instance();
    return g ? g->actWorkStarts() : 0;
}

void kelq_actWorkEnds(quint64 act)
{
    if (kelqBoxGuard *g = kelqBoxGuard::instance())
        g->actWorkEnds(act);
}

void kelq_boxChanged(QDialog &box)
{
    if (kelqBoxGuard *g = kelqBoxGuard::instance())
        g->changed(box);
}

qint64 kelq_inputTimeNow()
{
    kelqBoxGuard *g = kelqBoxGuard::instance();
    return g ? g->inputTimeNow() : 0;
}
