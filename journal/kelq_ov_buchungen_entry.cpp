// The journal's entry line: Return and the check-mode comparison, the skip
// and duplicate flags, the row shown in the fields, the normalising and
// writing of a field that is left, the field checks, the markers, the
// preparation for a journal and the information line.
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov.h"
#include "journal/ov_journal_document.h"
#include "journal/ov_journal_lookups.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_combobox.h"
#include "ui/kelq_ov_lined.h"
#include "ui/kelq_ov_listview.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSignalBlocker>

#include <set>

// ---------------------------------------------------------------------------
// Fields

int kelqOVBuchungen::fieldIndex(const QObject *widget) const
{
    if (!widget)
        return OVJ_FIELDS;
    if (widget == textBox_ || widget == textEdit_)
        return OVJ_TEXT;
    for (int i = 0; i < OVJ_TEXT; ++i)
        if (entryFields_[static_cast<size_t>(i)] == widget)
            return i;
    return OVJ_FIELDS;
}

QLabel *kelqOVBuchungen::fieldLabel(const QObject *widget) const
{
    const int i = fieldIndex(widget);
    return i < OVJ_FIELDS ? markLabels_[static_cast<size_t>(i)] : nullptr;
}

QString kelqOVBuchungen::stripBlanks(const QString &text)
{
    return ov_journalStripBlanks(text);
}

bool kelqOVBuchungen::isFieldEditable(QWidget *field) const
{
    const int i = fieldIndex(field);
    if (i >= OVJ_FIELDS)
        return false;
    QWidget *w = i == OVJ_TEXT ? static_cast<QWidget *>(textBox_) : field;
    const bool readOnly = i == OVJ_TEXT ? textEdit_->isReadOnly() : lineFields_[static_cast<size_t>(i)]->isReadOnly();
    const QLabel *label = markLabels_[static_cast<size_t>(i)];
    return w->isEnabled() && !readOnly && label && label->pixmap().isNull();
}

void kelqOVBuchungen::setFieldText(int index, const QString &text)
{
    kelQLineEdit *f = index == OVJ_TEXT ? textEdit_ : lineFields_[static_cast<size_t>(index)];
    if (f->fieldVal() != text) {
        f->setFieldVal(text.toUtf8().constData());
        // A Beleg or text longer than its field reads from its start, as
        // the user typed it; the field being typed in keeps its cursor.
        if (!f->hasFocus())
            f->setCursorPosition(0);
    }
    // Also where the field's signals are blocked.
    line_.setField(index, f->fieldVal());
}

void kelqOVBuchungen::followCurrentRow()
{
    const ov_xml_buchung *now = rowRecord(list_->currentItem());
    if (line_.record() != now)
        line_.enter(now);
}

int kelqOVBuchungen::focusedField() const
{
    return fieldIndex(QApplication::focusWidget());
}

int kelqOVBuchungen::columnWidthOf(int column) const
{
    return list_->columnWidth(column);
}

void kelqOVBuchungen::fieldError(int index, const char *message)
{
    QWidget *w = index == OVJ_TEXT ? static_cast<QWidget *>(textBox_) : entryFields_[static_cast<size_t>(index)];
    focusField(index);
    kelq_validateErr(w, "%s", message);
}

void kelqOVBuchungen::setMark(int index, Mark mark)
{
    QLabel *label = markLabels_[static_cast<size_t>(index)];
    marks_[static_cast<size_t>(index)] = mark;
    if (mark == Mark::None) {
        label->setPixmap(QPixmap());
        label->setToolTip(QString());
        return;
    }
    const QPixmap &bar = mark == Mark::Skip ? pixSkip_ : pixDup_;
    label->setPixmap(bar.copy(0, 0, std::max(1, label->width()), 8));
    label->setToolTip(mark == Mark::Skip ? QStringLiteral("Überspringen") : QStringLiteral("Duplizieren"));
}

// ---------------------------------------------------------------------------
// Return

void kelqOVBuchungen::onReturnPressed()
{
    returnIn(fieldIndex(sender()));
}

bool kelqOVBuchungen::returnIn(int idx)
{
    if (idx >= OVJ_FIELDS)
        return false;
    // Return in the text stores the row.
    if (idx == OVJ_TEXT)
        return storeLine(-1);
    const ovJournalFields &f = line_.fields();
    // 2.
    if (idx == OVJ_HABEN && f[OVJ_SOLL].isEmpty() && f[OVJ_HABEN].isEmpty()) {
        focusField(OVJ_SOLL);
        return false;
    }
    // 3.
    if (!keyGoesOn(entryFields_[static_cast<size_t>(idx)]))
        return false;
    // 4. Check mode: the typed value against the stored booking.
    QTreeWidgetItem *row = list_->currentItem();
    ov_xml_buchung *rec = rowRecord(row);
    const bool route = checkMode_ == 1 && rec && ov_journalUnchecked(*rec);
    // A typed value the comparison found equal to the stored one ("0" for
    // no tax key, "01" for "1") confirms it; the row keeps the stored text,
    // so that the booking and its counter-booking stay as they are.
    bool matched = false;
    if (route) {
        const ovJournalComparison c = ov_journalCompare(idx, f, *rec);
        if (c.toHaben) {
            focusField(OVJ_HABEN);
            return false;
        }
        if (c.mismatch) {
            kelq_errorBox("%s", c.mismatch->c_str());
            return false;
        }
        matched = c.compared;
        if (auto *ov = dynamic_cast<kelQOVListViewItem *>(row); ov && c.compared) {
            for (int column : c.confirm)
                ov->addConfirm(column, true);
            if ((idx == OVJ_TAG && f[OVJ_MONAT].isEmpty()) || (idx == OVJ_MONAT && f[OVJ_TAG].isEmpty()))
                if (ov->isConfirmed(0))
                    ov->addConfirm(0, false);
            bool all = true;
            for (int column : OVJ_CHECK_COLUMNS)
                all = all && ov->isConfirmed(column);
            // The booking itself, so that a save of the whole journal keeps
            // the mark even when the row is left without committing.
            if (all) {
                rec->PRF = "2";
                if (ov_xml_buchung *stored = storedBooking(*rec); stored && stored != rec)
                    stored->PRF = "2";
            }
        }
    }
    // 5. The next field that takes input.
    auto shown = [this](int i) {
        return !(i == OVJ_TEXT ? static_cast<QWidget *>(textBox_) : entryFields_[static_cast<size_t>(i)])->isHidden();
    };
    auto fieldReadOnly = [this](int i) {
        return i == OVJ_TEXT ? textEdit_->isReadOnly() : lineFields_[static_cast<size_t>(i)]->isReadOnly();
    };
    const bool oneRow = list_->topLevelItemCount() == 1;
    auto candidate = [&](int i) {
        return shown(i) && (isFieldEditable(entryFields_[static_cast<size_t>(i)]) || (oneRow && !fieldReadOnly(i)));
    };
    int next = -1;
    for (int i = idx + 1; i < OVJ_FIELDS && next < 0; ++i)
        if (candidate(i))
            next = i;
    // 6.
    if (!matched)
        updateItem(entryFields_[static_cast<size_t>(idx)]);
    // 7.
    if (next == OVJ_HABEN && !fieldText(OVJ_SOLL).isEmpty()) {
        int after = -1;
        for (int i = OVJ_HABEN + 1; i < OVJ_FIELDS && after < 0; ++i)
            if (candidate(i))
                after = i;
        next = after;
    }
    focusField(next >= 0 ? next : int(OVJ_TEXT));
    // 8.
    if (route) {
        const int to = ov_journalCheckRoute(idx, line_.fields(), columnWidthOf(OVJ_COL_SALDO) > 0,
                                            lineFields_[OVJ_KONTO_NZ]->isHidden(), lineFields_[OVJ_GKONTO_NZ]->isHidden());
        if (to >= 0)
            focusField(to);
    }
    // 9.
    if (line_.journal().korrekturen && idx == OVJ_KONTO)
        return commit(false);
    // 10.
    if ((idx == OVJ_KONTO || idx == OVJ_GKONTO) && checkMode_ != 1)
        showKontoInfo();
    return false;
}

int kelqOVBuchungen::checkInput(QWidget *field)
{
    const int idx = field ? fieldIndex(field) : -1;
    const auto ask = [this](int side) {
        return side == 0 ? buchungKontoNew(lineFields_[OVJ_KONTO_VZ], lineFields_[OVJ_KONTO])
                         : buchungKontoNew(lineFields_[OVJ_GKONTO_VZ], lineFields_[OVJ_GKONTO]);
    };
    kontoNewRefocus_ = false;
    const ov_xml_buchung *rec = rowRecord(list_->currentItem());
    const std::optional<ovJournalFault> fault = line_.check(idx, lookups(), ask, rec ? storedBooking(*rec) : nullptr);
    if (!fault && kontoNewRefocus_) {
        kontoNewRefocus_ = false;
        return 1;
    }
    if (!fault)
        return 0;
    fieldError(fault->field, fault->message.c_str());
    return 1;
}

bool kelqOVBuchungen::keyGoesOn(QWidget *field)
{
    // The key was typed before any box the check shows, so it is the
    // user's: the check's result alone decides. A missing account answered
    // either way passes, and the key moves on or commits as it would have
    // without the question; a field error, or an account form given up,
    // stops it. What was typed while a box was up never gets this far: the
    // box guard dropped it.
    return checkInput(field) == 0;
}

// ---------------------------------------------------------------------------
// Skip and duplicate flags

void kelqOVBuchungen::onJump()
{
    const int i = focusedField();
    if (i >= OVJ_FIELDS)
        return;
    const bool on = markOf(i) != Mark::Skip;
    if (i == OVJ_TEXT) {
        textBox_->setJumpState(on);
        textEdit_->setJumpState(on);
    } else {
        lineFields_[static_cast<size_t>(i)]->setJumpState(on);
    }
    applyFlag(i, true, on);
}

void kelqOVBuchungen::onDup()
{
    const int i = focusedField();
    if (i >= OVJ_FIELDS)
        return;
    const bool on = markOf(i) != Mark::Dup;
    if (i == OVJ_TEXT) {
        textBox_->setDupState(on);
        textEdit_->setDupState(on);
    } else {
        lineFields_[static_cast<size_t>(i)]->setDupState(on);
    }
    applyFlag(i, false, on);
}

void kelqOVBuchungen::setJumpFlag(bool on)
{
    int i = fieldIndex(sender());
    if (i >= OVJ_FIELDS)
        i = focusedField();
    if (i < OVJ_FIELDS)
        applyFlag(i, true, on);
}

void kelqOVBuchungen::setDupFlag(bool on)
{
    int i = fieldIndex(sender());
    if (i >= OVJ_FIELDS)
        i = focusedField();
    if (i < OVJ_FIELDS)
        applyFlag(i, false, on);
}

void kelqOVBuchungen::applyFlag(int index, bool jump, bool on)
{
    setMark(index, on ? (jump ? Mark::Skip : Mark::Dup) : Mark::None);
    if (!jump && on) {
        QTreeWidgetItem *row = list_->currentItem();
        if (row && !rowRecord(row))
            if (QTreeWidgetItem *above = rowAbove(row))
                duplicate(entryFields_[static_cast<size_t>(index)], above, index);
    }
    // Beleg and Text keep their flags in the window only: the file has
    // settings for the fields up to the second cost centre.
    if (ov_xml_einstellung *e = index < 17 ? ov_journalSetting(einstellungen_->EINSTELLUNGEN_LIST, index + 1) : nullptr)
        e->EVL = on ? (jump ? "2" : "1") : "0";
}

// ---------------------------------------------------------------------------
// The current row in the fields

void kelqOVBuchungen::onCurrentChanged(QTreeWidgetItem *row)
{
    if (!row)
        return;
    // Edits the checks refused go when their row is left.
    dropPendingEdits(row);
    const ov_xml_buchung *rec = rowRecord(row);
    // The fields show the row's values (the line's, else its booking's).
    const ovJournalFields f = line_.enter(rec);
    for (int i = 0; i < OVJ_FIELDS; ++i)
        setFieldText(i, f[static_cast<size_t>(i)]);
    // 1.
    if (!rec)
        if (QTreeWidgetItem *above = rowAbove(row))
            for (int i = 0; i < OVJ_FIELDS; ++i)
                duplicate(entryFields_[static_cast<size_t>(i)], above, i);
    // 2.
    showKontoInfo();
    // 3.
    const QString gk = fieldText(OVJ_GKONTO);
    if (lineFields_[OVJ_GKONTO_VZ]->hasFocus() && !gk.isEmpty() && gk.toInt() == 0)
        lineFields_[OVJ_GKONTO_VZ]->selectAll();
    // 4.
    if ((textEdit_->hasFocus() || textBox_->hasFocus()) && rec && rec->IMP)
        textEdit_->selectAll();
    // 5. Check mode: the checker types the booking again.
    if (checkMode_ == 1 && !readOnly_ && rec && ov_journalUnchecked(*rec)) {
        std::vector<int> empty = {OVJ_TAG, OVJ_MONAT};
        if (columnWidthOf(OVJ_COL_SALDO) <= 0)
            empty.insert(empty.end(), {OVJ_KONTO_VZ, OVJ_KONTO, OVJ_KONTO_NZ});
        empty.insert(empty.end(), {OVJ_SOLL, OVJ_HABEN, OVJ_GKONTO_VZ, OVJ_GKONTO, OVJ_GKONTO_NZ, OVJ_STKZ, OVJ_BELEG});
        for (int i : empty)
            setFieldText(i, QString());
    }
    // The field with the focus shows another booking now: typing replaces
    // it, as in a field the line moves into.
    if (const int at = fieldIndex(focusWidget()); at < OVJ_FIELDS)
        (at == OVJ_TEXT ? textEdit_ : lineFields_[static_cast<size_t>(at)])->selectAll();
    line_.noteShown();
}

void kelqOVBuchungen::duplicate(QWidget *field, QTreeWidgetItem *source, int)
{
    QTreeWidgetItem *row = list_->currentItem();
    const int i = fieldIndex(field);
    if (!row || !source || i >= OVJ_FIELDS || markOf(i) != Mark::Dup)
        return;
    followCurrentRow();
    const ov_xml_buchung *from = rowRecord(source);
    const QString part = line_.fieldsOf(from)[static_cast<size_t>(i)];
    if (i == OVJ_TAG || i == OVJ_MONAT || i == OVJ_JAHR) {
        // Only an empty date part is filled, and as it stands.
        kelQLineEdit *f = lineFields_[static_cast<size_t>(i)];
        if (f->fieldVal().isEmpty())
            f->setText(part);
        line_.setField(i, f->fieldVal());
    } else {
        // Amounts go into their fields in cents, without the point.
        setFieldText(i, part);
    }
    if (const std::optional<QString> shown = line_.duplicate(i, from))
        row->setText(ov_journalFieldColumn(i), *shown);
    // Filled in by the program, not typed: closing asks nothing for it.
    line_.noteShown(i);
}

// ---------------------------------------------------------------------------
// Leaving a field

void kelqOVBuchungen::formatField(QWidget *field)
{
    const int i = fieldIndex(field);
    if (i >= OVJ_FIELDS)
        return;
    if (const std::optional<QString> t = ov_journalFormatField(i, fieldText(i)))
        setFieldText(i, *t);
}

void kelqOVBuchungen::updateItem(QWidget *field)
{
    QTreeWidgetItem *row = list_->currentItem();
    const int i = fieldIndex(field);
    if (!row || i >= OVJ_FIELDS)
        return;
    followCurrentRow();
    // The row takes the field's value; the list shows it.
    if (const std::optional<QString> shown = line_.take(i)) {
        modified_ = true;
        row->setText(ov_journalFieldColumn(i), *shown);
    }
}

void kelqOVBuchungen::onFocusOut()
{
    auto *field = qobject_cast<kelQLineEdit *>(sender());
    const int i = fieldIndex(field);
    if (checkMode_ == 1 || i >= OVJ_FIELDS)
        return;
    // 1, 2.
    formatField(field);
    field->deselect();
    updateItem(field);
    // 3. A stored booking takes the change at once, and in an account's
    // journal its counter-booking too.
    QTreeWidgetItem *row = list_->currentItem();
    if (!rowRecord(row))
        return;
    if (i == OVJ_SKONTO && !fieldText(OVJ_SKONTO).isEmpty() && fieldText(OVJ_GKONTO_VZ) == QLatin1String("0")) {
        setFieldText(OVJ_SKONTO, QString());
        setFieldText(OVJ_SKONTO_U, QString());
        updateItem(lineFields_[OVJ_SKONTO]);
        fieldError(OVJ_SKONTO, "Skonto nur bei Kunden oder Lieferanten Gegenkonto erlaubt");
        return;
    }
    carryEdit(row, i);
}

void kelqOVBuchungen::carryEdit(QTreeWidgetItem *row, int field)
{
    ov_xml_buchung *rec = rowRecord(row);
    if (!rec)
        return;
    followCurrentRow();
    const ov_xml_buchung *stored = storedBooking(*rec);
    bool discount = false;
    for (int f : line_.toCarry(field, stored && line_.refused(lookups(), *stored))) {
        carryField(row, f);
        discount = discount || f == OVJ_SKONTO || f == OVJ_SKONTO_U;
    }
    if (discount)
        skontoBuchungen();
}

void kelqOVBuchungen::dropPendingEdits(QTreeWidgetItem *now)
{
    const ov_xml_buchung *held = line_.heldFor();
    if (!held)
        return;
    for (int r = 0; r < list_->topLevelItemCount(); ++r) {
        QTreeWidgetItem *row = list_->topLevelItem(r);
        if (rowRecord(row) != held)
            continue;
        if (row == now)
            return;
        // The row shows its booking again as stored: the line forgets what
        // it held for it, and the row its texts of them.
        line_.forget(held);
        const ovJournalRow t = ov_journalRowTexts(*held, nullptr, line_.journal().korrekturen, module(2));
        const QSignalBlocker block(list_);
        for (int c = 0; c <= OVJ_COL_TEXT; ++c)
            if (c != OVJ_COL_KONTO_U)
                row->setText(c, t[static_cast<size_t>(c)]);
        break;
    }
    line_.release();
}

void kelqOVBuchungen::carryField(QTreeWidgetItem *row, int i)
{
    ov_xml_buchung *rec = rowRecord(row);
    ov_xml_buchung *partner = isKontoJournal() ? storedByBid(rec->GID) : nullptr;
    noteCarried(storedBooking(*rec), partner);
    line_.carry(i, *rec, partner);
    refreshRows({rec, partner});
}

void kelqOVBuchungen::onFocusIn() {}

void kelqOVBuchungen::onChange() {}

void kelqOVBuchungen::onTextFocusIn()
{
    textBox_->setFocus(Qt::OtherFocusReason);
    textEdit_->setFocus(Qt::OtherFocusReason);
    const ov_xml_buchung *rec = rowRecord(list_->currentItem());
    if (rec && rec->IMP && !rec->IMP->empty() && (*rec->IMP)[0] == '1')
        textEdit_->selectAll();
}

void kelqOVBuchungen::onTextFocusOut()
{
    updateItem(textEdit_);
    QTreeWidgetItem *row = list_->currentItem();
    if (rowRecord(row))
        carryEdit(row, OVJ_TEXT);
    textBox_->clearLastKey();
}

ov_xml_buchung *kelqOVBuchungen::storedBooking(const ov_xml_buchung &rec) const
{
    // A row shows the document's own booking; one whose booking left the
    // document owns it, and the document may hold another with its id.
    return storedByBid(rec.BID);
}

ov_xml_buchung *kelqOVBuchungen::storedByBid(const kel_xml2_str &bid) const
{
    if (!buchungen_ || !bid || bid->empty())
        return nullptr;
    for (const auto &b : buchungen_->BUCHUNGEN_LIST)
        if (ov_journalIdEqual(b->BID, bid))
            return b.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Markers and the preparation for a journal

void kelqOVBuchungen::updateFieldLabels()
{
    // 1.
    for (int i = 0; i < OVJ_FIELDS; ++i) {
        setMark(i, Mark::None);
        if (i == OVJ_TEXT) {
            textBox_->setJumpState(false);
            textBox_->setDupState(false);
            textEdit_->setJumpState(false);
            textEdit_->setDupState(false);
        } else {
            lineFields_[static_cast<size_t>(i)]->setJumpState(false);
            lineFields_[static_cast<size_t>(i)]->setDupState(false);
        }
    }
    // 2.
    const bool konto = isKontoJournal();
    list_->setHeading(OVJ_COL_SOLL, konto ? QStringLiteral("Eingang") : QStringLiteral("Soll"));
    list_->setHeading(OVJ_COL_HABEN, konto ? QStringLiteral("Ausgang") : QStringLiteral("Haben"));
    list_->setColumnWidth(OVJ_COL_SALDO, konto ? balanceWidth : 0);
    // 3.
    if (readOnly_)
        return;
    // 4.
    QTreeWidgetItem *current = list_->currentItem();
    QTreeWidgetItem *above = rowAbove(current);
    for (const auto &e : einstellungen_->EINSTELLUNGEN_LIST) {
        const int eid = e->EID ? std::atoi(e->EID->c_str()) : 0;
        const std::string evl = e->EVL.value_or("0");
        if (eid < 1 || eid > 17)
            continue;
        const int i = eid - 1;
        if (evl == "2") {
            setMark(i, Mark::Skip);
            lineFields_[static_cast<size_t>(i)]->setJumpState(true);
        } else if (evl == "1") {
            setMark(i, Mark::Dup);
            lineFields_[static_cast<size_t>(i)]->setDupState(true);
            if (current && above)
                duplicate(entryFields_[static_cast<size_t>(i)], above, i);
        }
    }
    // 5.
    setFieldReadOnly(OVJ_SKONTO, !konto);
    setFieldReadOnly(OVJ_SKONTO_U, !konto);
    if (!konto) {
        setMark(OVJ_SKONTO, Mark::Skip);
        setMark(OVJ_SKONTO_U, Mark::Skip);
    }
    // 6.
    const ov_xml_einstellung *e17 = ov_journalSetting(einstellungen_->EINSTELLUNGEN_LIST, 17);
    textvorschlaegeAction_->setChecked(!(e17 && e17->EVL && *e17->EVL == "3"));
}

void kelqOVBuchungen::setupEntryLine()
{
    const bool korrekturen = line_.journal().korrekturen;
    if (isKontoJournal()) {
        setFieldReadOnly(OVJ_KONTO_VZ, true);
        setFieldText(OVJ_KONTO_VZ, journal_.left(1));
        setFieldReadOnly(OVJ_KONTO, true);
        setFieldText(OVJ_KONTO, journal_.mid(1, 4));
        setFieldReadOnly(OVJ_KONTO_NZ, true);
        if (QTreeWidgetItem *row = list_->currentItem()) {
            followCurrentRow();
            row->setText(OVJ_COL_KONTO, line_.takeOwnAccount());
        }
        for (int i : {int(OVJ_KONTO_VZ), int(OVJ_KONTO), int(OVJ_KONTO_NZ)})
            setMark(i, Mark::Dup);
    } else if (!showsNichtEditierbar()) {
        for (int i : {int(OVJ_KONTO_VZ), int(OVJ_KONTO), int(OVJ_KONTO_NZ)})
            setFieldReadOnly(i, false);
    }
    if (periodFinal() && !korrekturen)
        for (int i : {int(OVJ_KONTO_VZ), int(OVJ_KONTO), int(OVJ_KONTO_NZ)})
            setFieldReadOnly(i, true);
    if (korrekturen)
        setFieldReadOnly(OVJ_KONTO_NZ, true);
}

void kelqOVBuchungen::showKontoInfo()
{
    if (!findEdit_->isHidden())
        return;
    if (checkMode_ == 1 && !readOnly_)
        return;
    infoLabel_->clear();
    infoLabel_->setToolTip(QString());
    auto name = [this](const QString &vz, const QString &nr) -> std::optional<QString> {
        const std::optional<std::string> n = lookups().kontoName(lookups().typName(vz.toInt()), nr.toInt());
        if (!n)
            return std::nullopt;
        return QString::fromStdString(*n);
    };
    const QString gvz = fieldText(OVJ_GKONTO_VZ);
    const QString gk = fieldText(OVJ_GKONTO);
    auto gPart = [&](const char *format) {
        return QString::asprintf(format, gvz.toInt(), gk.toInt());
    };
    const QString vz = fieldText(OVJ_KONTO_VZ);
    const QString k = fieldText(OVJ_KONTO);
    const bool konto = isKontoJournal();
    const std::optional<QString> kName = konto ? std::nullopt : name(vz, k);
    const std::optional<QString> gName = name(gvz, gk);
    // The line with the names cut to width pixels each (-1: whole).
    const QFontMetrics bold = [this] {
        QFont f = infoLabel_->font();
        f.setBold(true);
        return QFontMetrics(f);
    }();
    auto compose = [&](int width) {
        auto shown = [&](const QString &n) {
            return (width < 0 ? n : bold.elidedText(n, Qt::ElideRight, width)).toHtmlEscaped();
        };
        QString line;
        if (konto) {
            if (gName)
                line = gPart("GKonto: <b><font color=\"#FF0000\">%1d%04d<font></b> / <b>") + shown(*gName) +
                       QStringLiteral("</b>");
            return line;
        }
        if (kName)
            line = QStringLiteral("Konto: <b><font color=\"#FF0000\">") + vz.toHtmlEscaped() + k.toHtmlEscaped() +
                   QStringLiteral("</font></b> / <b>") + shown(*kName) + QStringLiteral("</b>");
        if (gName) {
            line += line.isEmpty() ? gPart("GKonto: <b><font color=\"#FF0000\">%1d%04d</font></b> / <b>")
                                   : gPart(" | GKonto: <b><font color=\"#FF0000\">%1d%04d<font></b> / <b>");
            line += shown(*gName) + QStringLiteral("</b>");
        }
        return line;
    };
    const QString whole = compose(-1);
    if (whole.isEmpty())
        return;
    infoLabel_->setText(whole);
    if (infoLabel_->sizeHint().width() <= infoLabel_->width())
        return;
    // Too long for the line: the account names give way ("…"), the numbers
    // stay whole, and the tool tip holds the whole line.
    int lo = 0;
    int hi = std::max(kName ? bold.horizontalAdvance(*kName) : 0, gName ? bold.horizontalAdvance(*gName) : 0);
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        infoLabel_->setText(compose(mid));
        if (infoLabel_->sizeHint().width() <= infoLabel_->width())
            lo = mid;
        else
            hi = mid - 1;
    }
    infoLabel_->setText(compose(lo));
    infoLabel_->setToolTip(whole);
}
