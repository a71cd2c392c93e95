// Typed line edit: construction, value access, focus, label, keys and the
// insertion guard.
#include "ui/kelq_lined.h"

#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "ui/kelq_application.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_dbrow.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_storable_text.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>

#include <algorithm>
#include <cstdarg>

namespace {

// Keys after which the text may differ: paste, F5, deleting and cutting
// keys, and every key that types a character.
bool keyChangesText(const QKeyEvent *e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (e->matches(QKeySequence::Paste) || (key == Qt::Key_F5 && mods == Qt::NoModifier))
        return true;
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        return true;
    if ((mods & Qt::ControlModifier) && (key == Qt::Key_D || key == Qt::Key_H || key == Qt::Key_X))
        return true;
    const QString t = e->text();
    return !t.isEmpty() && t[0].unicode() >= 32;
}

bool isDecimalType(int type)
{
    return type == KELQ_FT_UDEC || type == KELQ_FT_DEC || type == KELQ_FT_UAMOUNT || type == KELQ_FT_AMOUNT;
}

// The key code Qt gives a Latin-1 character: that of its capital.
int keyFor(char32_t c)
{
    return static_cast<int>(kelq_latin1Upper(c));
}

// The toolkit's own default limit: a one-word field counts its characters
// itself, since blanks are no part of the word.
constexpr int toolkitNoLimit = 32767;

QString withoutBlanks(QString t)
{
    t.removeIf([](QChar c) { return c.isSpace(); });
    return t;
}

// Two capitals for an umlaut or ß, empty for any other character.
QString umlautExpansion(char32_t c)
{
    switch (c) {
    case U'Ä': case U'ä': return QStringLiteral("AE");
    case U'Ö': case U'ö': return QStringLiteral("OE");
    case U'Ü': case U'ü': return QStringLiteral("UE");
    case U'ß': return QStringLiteral("SS");
    default: return {};
    }
}

} // namespace

kelQLineEdit::kelQLineEdit(QWidget *parent, const char *name, int fieldType)
    : kelqLabelled<QLineEdit>(parent)
{
    if (qobject_cast<kelQDialog *>(parent))
        dialog_ = parent;
    attrs_.type = fieldType;
    stayWhenFull_ = fieldType == KELQ_FT_UAMOUNT || fieldType == KELQ_FT_AMOUNT;
    if (name)
        setObjectName(QString::fromUtf8(name));
    if (kelqApp)
        setFont(kelqApp->normalFont());
    // Input methods compose characters the key filter never sees; only free
    // text takes them.
    setAttribute(Qt::WA_InputMethodEnabled, fieldType == KELQ_FT_TEXT);
    connect(this, &kelQLineEdit::validate, this, &kelQLineEdit::validateValue);
    if (kelQDialog *dlg = dialog())
        connect(dlg, &kelQDialog::validate, this, &kelQLineEdit::fireValidate);
    normalBase_ = palette().color(QPalette::Active, QPalette::Base);
}

kelQLineEdit::~kelQLineEdit() = default;

kelQDialog *kelQLineEdit::dialog() const
{
    return qobject_cast<kelQDialog *>(dialog_.data());
}

// ---- Value

QString kelQLineEdit::fieldVal() const
{
    QString t = text();
    t.remove(QLatin1Char('\r'));
    t.remove(QLatin1Char('\n'));
    return isOneWord() ? withoutBlanks(t) : t;
}

std::optional<std::string> kelQLineEdit::fmtFieldVal(const char *value, bool *empty)
{
    const std::string current = value ? std::string() : fieldVal().toStdString();
    kelqFmtResult r = kelq_fmtFieldVal(attrs_, value ? std::string_view(value) : std::string_view(current),
                                       kelqApp ? kelqApp->errorStack() : nullptr);
    if (r.formatsBad)
        kelq_assert("0");
    if (empty)
        *empty = r.empty;
    return std::move(r.text);
}

void kelQLineEdit::setFieldVal(const char *value)
{
    bool empty = false;
    std::optional<std::string> canonical = fmtFieldVal(value, &empty);
    if (empty)
        clear();
    else if (canonical)
        setText(QString::fromStdString(*canonical));
    else if (value)
        setText(QString::fromUtf8(value));
}

void kelQLineEdit::setFieldValFmt(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string text = kel_vformat(fmt, ap);
    va_end(ap);
    setFieldVal(text.c_str());
}

void kelQLineEdit::setFieldValFmtFit(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string formatted = kel_vformat(fmt, ap);
    va_end(ap);

    const QFontMetrics fm = fontMetrics();
    const int room = width() - 2 * fm.horizontalAdvance(QLatin1Char(' '));
    const QString text = QString::fromStdString(formatted);
    if (fm.horizontalAdvance(text) <= room) {
        setFieldVal(formatted.c_str());
        return;
    }
    // The longest head that fits with "..." behind it; widths grow with the
    // head, so halving finds the one that cutting a character at a time would.
    const QString dots = QStringLiteral("...");
    qsizetype lo = 0, hi = text.size() - 1;
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(text.left(mid) + dots) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    setFieldVal((text.left(lo) + dots).toUtf8().constData());
}

void kelQLineEdit::setText(const QString &text)
{
    if (isOneWord()) {
        setMaxLength(toolkitNoLimit);
        QLineEdit::setText(wordShown(withoutBlanks(text)));
        programText_ = fieldVal();
        return;
    }
    // The toolkit cuts a text to its maximum length as it takes it. The
    // limit stays while the user edits the value, so that a digit taken
    // out can be typed again.
    if (attrs_.maxLen >= 0)
        setMaxLength(std::max(attrs_.maxLen, static_cast<int>(text.size())));
    QLineEdit::setText(text);
    programText_ = fieldVal();
}

void kelQLineEdit::setOneWord(int group)
{
    wordGroup_ = std::max(-1, group);
    const QString now = QLineEdit::text();
    if (!isOneWord())
        setMaxLength(attrs_.maxLen >= 0 ? std::max(attrs_.maxLen, static_cast<int>(now.size())) : toolkitNoLimit);
    setText(now);
}

int kelQLineEdit::wordLength(const QString &t)
{
    return static_cast<int>(std::count_if(t.begin(), t.end(), [](QChar c) { return !c.isSpace(); }));
}

QString kelQLineEdit::wordShown(const QString &word) const
{
    if (wordGroup_ <= 0 || word.size() <= wordGroup_)
        return word;
    QString grouped;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (i > 0 && i % wordGroup_ == 0)
            grouped += QLatin1Char(' ');
        grouped += word[i];
    }
    // Grouped it reads as printed; cut off at the edge it would not.
    return kelq_fitLineEditWidth(this, grouped) <= width() ? grouped : word;
}

bool kelQLineEdit::blankFitsAtCursor() const
{
    const QString now = QLineEdit::text();
    const qsizetype at = hasSelectedText() ? selectionStart() : cursorPosition();
    const qsizetype end = at + (hasSelectedText() ? selectedText().size() : 0);
    const bool afterCharacter = at > 0 && !now[at - 1].isSpace();
    const bool beforeBlank = end < now.size() && now[end].isSpace();
    return afterCharacter && !beforeBlank;
}

void kelQLineEdit::refuseTooLong()
{
    if (!isOneWord()) {
        kelq_validateErr(this, "%s", tooLongMessage().c_str());
        return;
    }
    kelq_validateErr(this,
                     "Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt höchstens %d Zeichen auf "
                     "(Leerzeichen zählen nicht).",
                     attrs_.maxLen);
}

bool kelQLineEdit::holdsWhole() const
{
    return kelq_holdsWhole(attrs_, fieldVal().toStdString());
}

bool kelQLineEdit::typedTooLong() const
{
    return !holdsWhole() && (!programText_ || fieldVal() != *programText_);
}

bool kelQLineEdit::refuseIfTypedTooLong()
{
    if (!typedTooLong())
        return false;
    refuseTooLong();
    return true;
}

std::string kelQLineEdit::tooLongMessage() const
{
    return kelq_tooLongMessage(attrs_);
}

// ---- Attributes

void kelQLineEdit::setMaxLen(int len, bool autoNext)
{
    attrs_.maxLen = len;
    if (len >= 0 && !isOneWord())
        setMaxLength(std::max(len, static_cast<int>(QLineEdit::text().size())));
    if (autoNext)
        autoNext_ = true;
}

void kelQLineEdit::setValidChars(const char *chars)
{
    validChars_ = chars ? std::optional<QString>(QString::fromUtf8(chars)) : std::nullopt;
}

void kelQLineEdit::setInvalidChars(const char *chars)
{
    invalidChars_ = chars ? std::optional<QString>(QString::fromUtf8(chars)) : std::nullopt;
}

void kelQLineEdit::setDateFormats(const char *formats)
{
    attrs_.dateFormats = formats ? std::optional<std::string>(formats) : std::nullopt;
}

void kelQLineEdit::setPadding(int mode, char fill)
{
    attrs_.padMode = mode;
    attrs_.padChar = fill;
}

void kelQLineEdit::setDefaultDate(int month, int year)
{
    attrs_.defMonth = month;
    attrs_.defYear = year;
}

void kelQLineEdit::setFocusColors(const QColor &normal, const QColor &focus)
{
    normalBase_ = normal;
    focusBase_ = focus;
}

void kelQLineEdit::setActive(bool on)
{
    active_ = on;
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    kelQLabel *l = label();
    if (l && l->buddy() == this && accelText_) {
        QString shown = *accelText_;
        if (!on)
            shown.remove(QLatin1Char('&'));
        l->setText(shown);
    }
    if (!on && hasFocus())
        clearFocus();
    setReadOnly(!on);
}

void kelQLineEdit::setLabel(const char *text)
{
    const QString t = QString::fromUtf8(text ? text : "");
    accelText_ = t.contains(QLatin1Char('&')) ? std::optional<QString>(t) : std::nullopt;
    companion().setBuddyLabel(text);
}

void kelQLineEdit::setWhatsThis(const QString &key)
{
    kelqApp->setWhatsThis(this, key);
}

// ---- Checks

void kelQLineEdit::validateValue(bool *veto)
{
    if (!veto || *veto)
        return;
    QString t = fieldVal();
    if (!holdsWhole()) {
        *veto = true;
        kelq_validateErr(this, "%s", tooLongMessage().c_str());
        return;
    }
    if (!t.isEmpty()) {
        bool empty = false;
        const std::optional<std::string> canonical = fmtFieldVal(t.toUtf8().constData(), &empty);
        if (empty) {
            clear();
            t.clear();
        } else if (canonical && QString::fromStdString(*canonical) != t) {
            setText(QString::fromStdString(*canonical));
            t = fieldVal();
        }
    }
    if (t.isEmpty()) {
        if (!mayBeEmpty_) {
            *veto = true;
            kelq_validateErr(this, "%s", "Feld darf nicht leer sein!");
            if (lastValue_)
                setFieldVal(lastValue_->toUtf8().constData());
        }
        return;
    }
    const QByteArray s = t.toUtf8();
    switch (attrs_.type) {
    case KELQ_FT_UINT:
    case KELQ_FT_INT:
    case KELQ_FT_UDEC:
    case KELQ_FT_DEC:
    case KELQ_FT_UAMOUNT:
    case KELQ_FT_AMOUNT:
        if (validateValRange(s.constData()) || validateNumType(s.constData()))
            *veto = true;
        break;
    case KELQ_FT_DATE:
        if (validateDate(s.constData()))
            *veto = true;
        break;
    case KELQ_FT_DATENUM:
        if (validateDateOrNum(s.constData()))
            *veto = true;
        break;
    default:
        break;
    }
}

void kelQLineEdit::fireValidate(bool *veto)
{
    if (!veto || *veto || !active_)
        return;
    kelQDialog *dlg = dialog();
    const bool page = dlg && (dlg->parentIsTabDialog() || dlg->parentIsWizard());
    if (isVisible() || isEnabled() || page)
        emit validate(veto);
}

bool kelQLineEdit::reportCheck(const kelqCheck &c, const char *function)
{
    if (c.result == kelqCheck::NotImplemented) {
        kelq_errPush("%s: not implemented for this type", KELQ_LOC(function));
        kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", KELQ_LOC(function));
        return false;
    }
    if (c.failed())
        kelq_validateErr(this, "%s", c.message.c_str());
    return c.failed();
}

bool kelQLineEdit::validateValRange(const char *text)
{
    return reportCheck(kelq_checkValRange(attrs_, text ? text : ""), "kelQLineEdit::validateValRange");
}

bool kelQLineEdit::validateNumType(const char *text)
{
    return reportCheck(kelq_checkNumType(attrs_, text ? text : ""), "kelQLineEdit::validateNumType");
}

bool kelQLineEdit::validateDate(const char *text)
{
    std::string canonical;
    bool formatsBad = false;
    const kelqCheck c = kelq_checkDate(attrs_, text ? text : "", &canonical, &formatsBad, kelqApp->errorStack());
    if (formatsBad)
        kelq_assert("0");
    if (c.failed()) {
        kelq_validateErr(this, "%s", c.message.c_str());
        return true;
    }
    const QString shown = QString::fromStdString(canonical);
    if (shown != fieldVal())
        setText(shown);
    return false;
}

bool kelQLineEdit::validateDateOrNum(const char *text)
{
    if (kelq_isPlainNumber(text ? text : ""))
        return false;
    return validateDate(text);
}

// ---- Focus

void kelQLineEdit::setBaseColor(const QColor &c)
{
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::Base, c);
    setPalette(p);
}

void kelQLineEdit::focusInEvent(QFocusEvent *e)
{
    // What is typed into a field the form moves into, opens on or gives
    // back after a box replaces its text: typed behind it, a value read
    // from paper would run into the one it held. A click places the cursor,
    // and a window merely activated again keeps it where the user left it.
    const Qt::FocusReason reason = e->reason();
    // The journal's entry line places its cursor itself, but for the field
    // a box gives back.
    const bool afterBox = reason == Qt::ActiveWindowFocusReason && lostToBox_;
    const bool typeOver = entryLineWay_ ? afterBox
                                        : reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason
                                              && !(reason == Qt::ActiveWindowFocusReason && keepOnActivate_);
    keepOnActivate_ = false;
    lostToBox_ = false;
    struct SelectAfter {
        kelQLineEdit *f;
        bool on;
        ~SelectAfter()
        {
            if (on && !f->isReadOnly())
                f->selectAll();
        }
    } selectAfter{this, typeOver};
    if (focusColoring_) {
        if (!normalBase_.isValid())
            normalBase_ = palette().color(QPalette::Active, QPalette::Base);
        setBaseColor(focusBase_);
    }
    if (kelQDialog *dlg = dialog()) {
        // The toolkit's own handling still runs, or the cursor would not show.
        if (dlg->focusChangeGuard()) {
            QLineEdit::focusInEvent(e);
            return;
        }
        if (QWidget *back = dlg->refocusField()) {
            dlg->setRefocusField(nullptr);
            QLineEdit::focusInEvent(e);
            back->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    const QString t = fieldVal();
    entryText_ = t;
    if (!t.isEmpty() && (!lastValue_ || *lastValue_ != t))
        lastValue_ = t;
    emit focusIn();
    QLineEdit::focusInEvent(e);
}

void kelQLineEdit::focusOutEvent(QFocusEvent *e)
{
    // Another window, not a box, took the focus.
    keepOnActivate_ = e->reason() == Qt::ActiveWindowFocusReason && !QApplication::activeModalWidget();
    lostToBox_ = e->reason() == Qt::ActiveWindowFocusReason && QApplication::activeModalWidget();
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) {
        kelq_forgetMoveOn(this);
        if (dropLine_)
            dropLine_->hide();
    }
    if (focusColoring_)
        setBaseColor(normalBase_);
    // A word left is shown as a word is shown; not while the field's own
    // context menu is open, whose Paste goes to the cursor.
    if (isOneWord() && e->reason() != Qt::PopupFocusReason) {
        const QString shown = wordShown(fieldVal());
        if (shown != QLineEdit::text())
            QLineEdit::setText(shown);
    }
    QPointer<kelQDialog> dlg = dialog();
    if (dlg) {
        if (dlg->focusChangeGuard() || dlg->fieldError()) {
            QLineEdit::focusOutEvent(e);
            return;
        }
        dlg->setFocusChangeGuard(true);
    }
    QString t = fieldVal();
    if (!entryText_ || t != *entryText_) {
        bool empty = false;
        // A value too long stays as typed for its check to refuse: the
        // canonical text of an amount would round what was typed.
        const std::optional<std::string> canonical =
            holdsWhole() ? fmtFieldVal(t.toUtf8().constData(), &empty) : std::nullopt;
        if (empty) {
            clear();
            t.clear();
        } else if (canonical) {
            t = QString::fromStdString(*canonical);
            setText(t);
        }
        // Own copies: a receiver may format other fields or move the focus.
        const QByteArray now = t.toUtf8();
        const QByteArray before = entryText_ ? entryText_->toUtf8() : QByteArray();
        emit leaveChanged();
        emit leaveChanged(now.constData(), before.constData());
    } else {
        emit leaveUnChanged();
    }
    if (dlg)
        dlg->setFocusChangeGuard(false);
    emit focusOut();
    QLineEdit::focusOutEvent(e);
}

// ---- State

void kelQLineEdit::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::ReadOnlyChange)
        setAttribute(Qt::WA_InputMethodEnabled, attrs_.type == KELQ_FT_TEXT && !isReadOnly());
    kelqLabelled<QLineEdit>::changeEvent(e);
}

// ---- Keys and insertion

void kelQLineEdit::refuse(QKeyEvent *e)
{
    kelq_beep();
    e->ignore();
}

bool kelQLineEdit::typedCharAllowed(char32_t c) const
{
    // Files hold ISO-8859-1 without DEL and the C1 controls; the euro sign
    // alone is taken, as "EUR".
    if (!kel_storable_code_point(c) && c != 0x20AC)
        return false;
    if (!charSetsAllow(c))
        return false;
    const bool digit = c >= '0' && c <= '9';
    const bool sep = c == '.' || c == ',';
    switch (attrs_.type) {
    case KELQ_FT_UINT:
        return digit;
    case KELQ_FT_INT:
        return digit || c == '-';
    case KELQ_FT_UDEC:
    case KELQ_FT_UAMOUNT:
        return digit || sep;
    case KELQ_FT_DEC:
    case KELQ_FT_AMOUNT:
        return digit || sep || c == '-';
    default:
        return true;
    }
}

bool kelQLineEdit::amountKeyFits(const QString &typed) const
{
    // Digits before and after the point of a text.
    auto parts = [](const QString &t) {
        const qsizetype point = t.indexOf(QLatin1Char('.'));
        const QString head = point < 0 ? t : t.left(point);
        const QString tail = point < 0 ? QString() : t.mid(point + 1);
        auto digits = [](const QString &p) {
            return static_cast<int>(std::count_if(p.begin(), p.end(), [](QChar c) { return c.isDigit(); }));
        };
        return std::pair<int, int>(digits(head), digits(tail));
    };
    const QString now = QLineEdit::text();
    QString after = now;
    const int at = hasSelectedText() ? selectionStart() : cursorPosition();
    after.replace(at, selectedText().size(), typed);
    const int intDigits = attrs_.maxLen - 3;
    const auto [intNow, decNow] = parts(now);
    const auto [intAfter, decAfter] = parts(after);
    if (intAfter > intDigits && intAfter > intNow)
        return false;
    return !(decAfter > 2 && decAfter > decNow);
}

bool kelQLineEdit::charSetsAllow(char32_t c) const
{
    if (c > 0xFFFF)
        return !validChars_;
    const QChar qc(static_cast<char16_t>(c));
    if (validChars_ && !validChars_->contains(qc))
        return false;
    return !(invalidChars_ && invalidChars_->contains(qc));
}

std::optional<QString> kelQLineEdit::insertionOf(const QString &text, bool deliberate)
{
    bool dropped = false;
    QString storable = kelq_storableText(text, &dropped);
    if (isOneWord()) {
        // The blanks of a word printed in groups; blanks alone insert
        // nothing, and that is no fault.
        const bool blanksOnly = !storable.isEmpty() && wordLength(storable) == 0;
        storable = withoutBlanks(storable);
        if (blanksOnly)
            return std::nullopt;
    }
    if (storable.isEmpty() || !insertionAllowed(storable)) {
        // A text that is only too long is told so: a beep alone would
        // leave the typist guessing which part of it went missing. So is
        // one the field cannot take at all: pasted, it left the field as
        // it was, and the typist went on believing it there.
        if (!storable.isEmpty() && insertionCharsAllowed(storable))
            refuseTooLong();
        else if (deliberate)
            refusePasted(text);
        else
            kelq_beep();
        return std::nullopt;
    }
    if (dropped)
        kelq_beep();
    // The toolkit cuts an insertion at the maximum length: room for all of
    // it in a field that takes it whole.
    if (stayWhenFull_ && !isOneWord()) {
        const qsizetype after = QLineEdit::text().size() - selectedText().size() + storable.size();
        if (after > maxLength())
            setMaxLength(static_cast<int>(after));
    }
    return storable;
}

QString kelQLineEdit::whatItTakes() const
{
    if (validChars_) {
        QString digits, blank, others;
        for (QChar c : *validChars_) {
            if (c.isDigit())
                digits = QStringLiteral("Ziffern");
            else if (c == QLatin1Char(' '))
                blank = QStringLiteral("Leerzeichen");
            else
                others += c;
        }
        QStringList parts;
        for (const QString &p : {digits, others.isEmpty() ? QString() : QStringLiteral("„%1“").arg(others), blank})
            if (!p.isEmpty())
                parts << p;
        if (parts.size() > 1) {
            const QString last = parts.takeLast();
            return QStringLiteral("nur %1 und %2").arg(parts.join(QStringLiteral(", ")), last);
        }
        return QStringLiteral("nur %1").arg(parts.value(0));
    }
    switch (attrs_.type) {
    case KELQ_FT_UINT:
        return QStringLiteral("nur Ziffern");
    case KELQ_FT_INT:
        return QStringLiteral("nur Ziffern und ein Minus");
    case KELQ_FT_UDEC:
    case KELQ_FT_UAMOUNT:
        return QStringLiteral("nur Ziffern und ein Komma");
    case KELQ_FT_DEC:
    case KELQ_FT_AMOUNT:
        return QStringLiteral("nur Ziffern, ein Komma und ein Minus");
    case KELQ_FT_DATE:
    case KELQ_FT_DATENUM:
        return QStringLiteral("nur ein Datum");
    default:
        return QStringLiteral("dieses Zeichen nicht");
    }
}

void kelQLineEdit::refusePasted(const QString &clip)
{
    QString shown = clip.simplified();
    if (shown.size() > 40)
        shown = shown.left(37) + QStringLiteral("...");
    // Typed, the field takes more than it takes inserted: an amount
    // written with group marks or a currency is read by no rule here.
    kelq_beep();
    const bool typedOnly = attrs_.type != KELQ_FT_UINT && attrs_.type != KELQ_FT_TEXT;
    const QString why = typedOnly ? QStringLiteral("das Feld nimmt %1 auf, und nur getippt").arg(whatItTakes())
                                  : QStringLiteral("das Feld nimmt %1 auf").arg(whatItTakes());
    kelq_validateErr(this, "Die Einfügung „%s“ wurde nicht übernommen: %s.", shown.toUtf8().constData(),
                     why.toUtf8().constData());
}

void kelQLineEdit::refuseTypedChar(QKeyEvent *e, char32_t c, bool secondMark)
{
    refuse(e);
    const QString ch = QString::fromUcs4(&c, 1);
    QString why;
    if (secondMark)
        why = QStringLiteral("das Feld hat schon ein Komma");
    else if (!kel_storable_code_point(c))
        why = QStringLiteral("kein speicherbares Zeichen");
    else if (invalidChars_ && invalidChars_->contains(ch))
        why = QStringLiteral("nicht in diesem Feld");
    else
        why = whatItTakes();
    placeDropLine(QStringLiteral("„%1“ nicht übernommen: %2").arg(ch, why));
}

void kelQLineEdit::placeDropLine(const QString &text)
{
    QWidget *parent = parentWidget();
    if (!parent || !isVisible())
        return;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const int gap = 6;
    const int need = fm.horizontalAdvance(text) + 4;
    const int high = fm.height() + 2;
    const QRect self = geometry();
    // Beside the field, else below or above it: where nothing else of the
    // form stands, so that nothing the user aims at is covered or moves.
    const QRect spots[] = {QRect(self.right() + 1 + gap, self.top() + (self.height() - high) / 2, need, high),
                           QRect(self.left(), self.bottom() + 2, need, high),
                           QRect(self.left(), self.top() - 2 - high, need, high)};
    for (const QRect &spot : spots) {
        if (!parent->rect().contains(spot))
            continue;
        bool free = true;
        for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w != dropLine_ && w->isVisible() && w->geometry().intersects(spot))
                free = false;
        if (!free)
            continue;
        dropLine_ = kelq_showLine(dropLine_, parent, text, spot.x(), spot.y(), spot.width());
        dropLine_->raise();
        return;
    }
    // No free room on this form: the beep alone, as before.
    if (dropLine_)
        dropLine_->hide();
}

bool kelQLineEdit::insertionAllowed(const QString &text) const
{
    return insertionCharsAllowed(text) && insertionFits(text);
}

bool kelQLineEdit::insertionCharsAllowed(const QString &text) const
{
    if (attrs_.type != KELQ_FT_UINT && attrs_.type != KELQ_FT_TEXT)
        return false;
    for (char32_t c : text.toUcs4())
        if (!typedCharAllowed(c))
            return false;
    return true;
}

bool kelQLineEdit::insertionFits(const QString &text) const
{
    if (stayWhenFull_)
        return true;
    if (isOneWord())
        return attrs_.maxLen <= 0
               || wordLength(QLineEdit::text()) - wordLength(selectedText()) + wordLength(text) <= attrs_.maxLen;
    return QLineEdit::text().size() - selectedText().size() + text.size() <= maxLength();
}

void kelQLineEdit::pasteGuarded()
{
    const QString clip = QGuiApplication::clipboard()->text();
    if (clip.isEmpty() || isReadOnly())
        return;
    if (const std::optional<QString> text = insertionOf(clip))
        insert(*text);
}

void kelQLineEdit::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;

    // The Return of a typist who counts one after every field, typed here
    // right after a full field moved on by itself: it ends that field, and
    // moving again would put every later value one field too far.
    if (kelq_returnEndsMoveOn(this, e)) {
        e->accept();
        return;
    }
    // A value typed too long is refused whole where the user ends it.
    if (isReturn && mods == Qt::NoModifier && refuseIfTypedTooLong()) {
        e->accept();
        return;
    }

    // Every paste key (Control+V, Shift+Insert) inserts the storable part
    // of the clipboard, or nothing.
    std::optional<QString> pasted;
    if (e->matches(QKeySequence::Paste)) {
        const QString clip = QGuiApplication::clipboard()->text();
        if (clip.isEmpty()) {
            e->ignore();
            return;
        }
        pasted = insertionOf(clip);
        if (!pasted) {
            e->ignore();
            return;
        }
    }

    if (dialog()) {
        if (!returnSignalOff_ && isReturn && mods == Qt::NoModifier) {
            QPointer<kelQLineEdit> self = this;
            emit returnPressed();
            bool stop = false;
            emit returnPressedValidate(&stop);
            if (!self)
                return;
            if (stop) {
                e->ignore();
                return;
            }
        }
        if (dialog() && dialog()->kbdNavigate(e, this)) {
            e->ignore();
            return;
        }
    }

    if (isReturn) {
        if (!dialog() && !returnSignalOff_)
            QLineEdit::keyPressEvent(e);
        else
            e->ignore();
        return;
    }

    // A bound row is locked before the text changes; with immediate sync
    // the row gets the new text right after the key.
    bool syncAfter = false;
    if (dbrow_ && dbrow_->locksRows() && keyChangesText(e)) {
        const int lock = kelq_dbrowLockForEdit(dbrow_, "kelqDBrowTabWidget::cacheLock()",
                                               KELQ_LOC("kelQLineEdit::keyPressEvent"));
        if (lock < 0)
            return;
        if (lock > 0) {
            e->ignore();
            return;
        }
        syncAfter = dbrow_->immediateSync();
    }

    if (key == Qt::Key_F5 && mods == Qt::NoModifier) {
        clear();
        e->ignore();
        return;
    }

    // With Control held a key types nothing, whatever text it carries.
    const QList<uint> chars = (mods & Qt::ControlModifier) ? QList<uint>() : e->text().toUcs4();
    const char32_t ch = chars.isEmpty() ? 0 : chars.front();
    const bool single = chars.size() == 1;
    const bool euro = e->text() == QStringLiteral("€");
    // A control character is a key's own (Delete carries DEL), never typed
    // into the text: the toolkit inserts none.
    const bool types = ch >= 32 && ch != 0x7F && !(ch >= 0x80 && ch <= 0x9F) && key != Qt::Key_Delete;
    // A blank typed into a word, as it stands where the word is printed:
    // shown, never counted.
    const bool wordBlank = isOneWord() && types && single && QChar::isSpace(ch);
    if (types) {
        for (uint c : chars) {
            if (!typedCharAllowed(c)) {
                // A sign the character sets refuse ends the key there.
                if (attrs_.type == KELQ_FT_UINT && shSwitch_ && (c == '+' || c == '-') && charSetsAllow(c)) {
                    emit dizoSHSwitch(static_cast<int>(c));
                    refuse(e);
                } else {
                    refuseTypedChar(e, c, false);
                }
                return;
            }
        }
        if (isDecimalType(attrs_.type) && (ch == '.' || ch == ',') && text().contains(QLatin1Char('.'))) {
            refuseTypedChar(e, ch, true);
            return;
        }
        if ((attrs_.type == KELQ_FT_UAMOUNT || attrs_.type == KELQ_FT_AMOUNT) && single && attrs_.maxLen > 3
            && !stayWhenFull_ && !amountKeyFits(ch == ',' ? QStringLiteral(".") : QString::fromUcs4(&ch, 1))) {
            refuse(e);
            return;
        }
        if (wordBlank && !blankFitsAtCursor()) {
            e->accept();
            return;
        }
    }

    const int curLen = isOneWord() ? wordLength(QLineEdit::text()) - wordLength(selectedText())
                                   : static_cast<int>(fieldVal().size() - selectedText().size());
    // Only a figure of fixed length moves on when full: a number (a
    // postcode, a company number) or an identifier written as one word (a
    // BIC, an IBAN) ends there, while a text that fills its field may go
    // on, and its tail would land in the next field.
    QString after = QLineEdit::text();
    after.replace(hasSelectedText() ? selectionStart() : cursorPosition(), selectedText().size(), e->text());
    if (isOneWord())
        after = withoutBlanks(after);
    const bool number = !after.isEmpty() && std::all_of(after.begin(), after.end(), [](QChar c) { return c.isDigit(); });
    const bool willBeFull = dialog() && attrs_.maxLen > 0 && curLen == attrs_.maxLen - 1
                            && !(mods & Qt::ControlModifier) && types && !stayWhenFull_ && !wordBlank
                            && (number || isOneWord() || entryLineWay_);
    // A character that no longer fits is never dropped, nor the text cut:
    // the toolkit would drop it without a sound, and a value cut at the
    // maximum would read as one nobody typed. The field takes it, and the
    // value is refused whole where the user ends it (its Return, the form's
    // check, the form's end) until it is mended; no box stops the typist
    // on the way. A masked field types over its characters, so only a key
    // at its end no longer fits, and that key is refused in words.
    const QString expansion = umlauts_ && single ? umlautExpansion(ch) : QString();
    const qsizetype adds = euro ? 3 : !expansion.isEmpty() ? expansion.size() : chars.size();
    const qsizetype lengthAfter = QLineEdit::text().size() - selectedText().size() + adds;
    if (types && !pasted && !wordBlank && !inputMask().isEmpty() && !hasSelectedText()
        && cursorPosition() >= maxLength() && !isReadOnly()) {
        refuseTooLong();
        e->accept();
        return;
    }
    // The journal's entry line refuses the key past a full field at once:
    // its typists know the line's lengths, and a full field hands them on.
    if (entryLineWay_ && !stayWhenFull_ && types && !pasted && !wordBlank && !isOneWord() && !isReadOnly()
        && lengthAfter > maxLength()) {
        refuseTooLong();
        e->accept();
        return;
    }
    if (types && !pasted && !wordBlank && !isOneWord() && inputMask().isEmpty() && lengthAfter > maxLength())
        setMaxLength(static_cast<int>(lengthAfter));

    auto send = [this](int k, Qt::KeyboardModifiers m, const QString &t) {
        QKeyEvent ev(QEvent::KeyPress, k, m, t);
        QLineEdit::keyPressEvent(&ev);
    };
    if (upper_ && single && kelq_latin1IsLetter(ch)) {
        const char32_t c = kelq_latin1Upper(ch);
        send(keyFor(c), mods | Qt::ShiftModifier, QString::fromUcs4(&c, 1));
    } else if (lower_ && single && kelq_latin1IsLetter(ch)) {
        const char32_t c = kelq_latin1Lower(ch);
        send(keyFor(c), mods | Qt::ShiftModifier, QString::fromUcs4(&c, 1));
    } else if (ch == ',' && (isDecimalType(attrs_.type) || attrs_.type == KELQ_FT_DATE
                             || attrs_.type == KELQ_FT_DATENUM)) {
        send(Qt::Key_Period, e->modifiers(), QStringLiteral("."));
    } else if (!expansion.isEmpty()) {
        for (QChar c : expansion)
            send(keyFor(c.unicode()), mods | Qt::ShiftModifier, QString(c));
    } else if (euro) {
        for (QChar c : QStringLiteral("EUR"))
            send(keyFor(c.unicode()), e->modifiers(), QString(c));
    } else if (pasted) {
        if (!isReadOnly())
            insert(*pasted);
    } else {
        QLineEdit::keyPressEvent(e);
    }

    if (syncAfter && !kelq_dbrowSync(dbrow_, false, "syncDisplay2Tab()", KELQ_LOC("kelQLineEdit::keyPressEvent")))
        return;
    if (willBeFull) {
        kelq_moveOnFromFullField(this, [this] {
            QPointer<kelQLineEdit> self = this;
            emit fieldFull();
            if (self && autoNext_ && dialog())
                dialog()->focusNext(this);
        });
    }
}

int kelQLineEdit::setDBrowCol(kelqDBrowTab *tab, const char *column, int flags)
{
    return kelq_dbrowBind(new kelqDBrowWidgetLined(this), dbrow_, tab, column, flags,
                          "kelqDBrowWidgetLined::setDBrowCol()", KEL_LOC);
}

void kelQLineEdit::setDBrowDisabled(bool on)
{
    if (dbrow_)
        dbrow_->setDisabled(on);
}

void kelQLineEdit::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    // The menu's Paste goes through the same guard as Ctrl+V. The toolkit
    // gives the action no name, so it is known by its (translated) text.
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction *a : menu->actions()) {
        if (a->text().section(QLatin1Char('\t'), 0, 0) == pasteText) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, &kelQLineEdit::pasteGuarded);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void kelQLineEdit::dropEvent(QDropEvent *e)
{
    const QMimeData *data = e->mimeData();
    if (!data || !data->hasText()) {
        QLineEdit::dropEvent(e);
        return;
    }
    const std::optional<QString> text = insertionOf(data->text());
    if (!text) {
        e->ignore();
        return;
    }
    QMimeData storable;
    storable.setText(*text);
    QDropEvent ev(e->position(), e->possibleActions(), &storable, e->buttons(), e->modifiers(), e->type());
    QLineEdit::dropEvent(&ev);
    e->setDropAction(ev.dropAction());
    e->setAccepted(ev.isAccepted());
}

void kelQLineEdit::inputMethodEvent(QInputMethodEvent *e)
{
    if (e->commitString().isEmpty()) {
        QLineEdit::inputMethodEvent(e);
        return;
    }
    const std::optional<QString> text = insertionOf(e->commitString(), false);
    if (!text) {
        e->ignore();
        return;
    }
    QInputMethodEvent storable(e->preeditString(), e->attributes());
    storable.setCommitString(*text, e->replacementStart(), e->replacementLength());
    QLineEdit::inputMethodEvent(&storable);
}

void kelQLineEdit::mouseReleaseEvent(QMouseEvent *e)
{
    QClipboard *cb = QGuiApplication::clipboard();
    if (e->button() == Qt::MiddleButton && cb->supportsSelection() && !isReadOnly()) {
        const QString selection = cb->text(QClipboard::Selection);
        if (!selection.isEmpty()) {
            // As the toolkit pastes the selection: at the cursor.
            if (const std::optional<QString> text = insertionOf(selection)) {
                deselect();
                insert(*text);
            }
            e->accept();
            return;
        }
    }
    QLineEdit::mouseReleaseEvent(e);
}
