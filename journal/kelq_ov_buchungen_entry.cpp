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

QString kelqOVBuchungen::fieldText(int index) const
{
    return index == OVJ_TEXT ? textEdit_->fieldVal() : lineFields_[static_cast<size_t>(index)]->fieldVal();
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
}

ovJournalFields kelqOVBuchungen::fieldTexts() const
{
    ovJournalFields f;
    for (int i = 0; i < OVJ_FIELDS; ++i)
        f[static_cast<size_t>(i)] = fieldText(i);
    return f;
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
    if (idx == OVJ_TEXT && checkMode_ == 1)
        showRowInEmptyFields();
    ovJournalFields f = fieldTexts();
    // 2.
    if ((idx == OVJ_TEXT || idx == OVJ_HABEN) && f[OVJ_SOLL].isEmpty() && f[OVJ_HABEN].isEmpty()) {
        focusField(OVJ_SOLL);
        return false;
    }
    // 3.
    if (!keyGoesOn(idx == OVJ_TEXT ? nullptr : entryFields_[static_cast<size_t>(idx)]))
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
        f = fieldTexts();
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
            // The stored booking too, so that a save of the whole journal
            // keeps the mark even when the row is left without committing.
            if (all) {
                rec->PRF = "2";
                if (ov_xml_buchung *stored = storedBooking(*rec))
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
        const int to = ov_journalCheckRoute(idx, fieldTexts(), columnWidthOf(OVJ_COL_SALDO) > 0,
                                            lineFields_[OVJ_KONTO_NZ]->isHidden(), lineFields_[OVJ_GKONTO_NZ]->isHidden());
        if (to >= 0)
            focusField(to);
    }
    // 9.
    if (idx == OVJ_TEXT || (journal_ == QLatin1String(OVJ_KORREKTUREN) && idx == OVJ_KONTO))
        return commit(false);
    // 10.
    if ((idx == OVJ_KONTO || idx == OVJ_GKONTO) && checkMode_ != 1)
        showKontoInfo();
    return false;
}

void kelqOVBuchungen::showRowInEmptyFields()
{
    QTreeWidgetItem *row = list_->currentItem();
    if (!rowRecord(row))
        return;
    const ovJournalFields held = ov_journalFieldsFromRow(rowTexts(row));
    // One amount typed stays the side the checker chose.
    const bool amountTyped = !fieldText(OVJ_SOLL).isEmpty() || !fieldText(OVJ_HABEN).isEmpty();
    for (int i = 0; i < OVJ_TEXT; ++i) {
        const size_t at = static_cast<size_t>(i);
        if (lineFields_[at]->isHidden() || !fieldText(i).isEmpty() || held[at].isEmpty())
            continue;
        if (amountTyped && (i == OVJ_SOLL || i == OVJ_HABEN))
            continue;
        setFieldText(i, held[at]);
    }
}

int kelqOVBuchungen::checkInput(QWidget *field)
{
    const int idx = field ? fieldIndex(field) : -1;
    ovJournalAccountQuestion q;
    q.kontoAsked = kontoNewAsked_;
    q.gkontoAsked = gkontoNewAsked_;
    q.ask = [this](int side) {
        return side == 0 ? buchungKontoNew(lineFields_[OVJ_KONTO_VZ], lineFields_[OVJ_KONTO])
                         : buchungKontoNew(lineFields_[OVJ_GKONTO_VZ], lineFields_[OVJ_GKONTO]);
    };
    kontoNewRefocus_ = false;
    std::optional<ovJournalFields> stored;
    if (const ov_xml_buchung *rec = rowRecord(list_->currentItem()))
        if (const ov_xml_buchung *b = storedBooking(*rec))
            stored = ov_journalFieldsFromRow(
                ov_journalRowTexts(*b, nullptr, journal_ == QLatin1String(OVJ_KORREKTUREN), module(2)));
    const std::optional<ovJournalFault> fault =
        ov_journalCheck(fieldTexts(), idx, isKontoJournal(), lookups(), q, stored ? &*stored : nullptr);
    kontoNewAsked_ = q.kontoAsked;
    gkontoNewAsked_ = q.gkontoAsked;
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
    const ovJournalFields f = ov_journalFieldsFromRow(rowTexts(row));
    for (int i = 0; i < OVJ_FIELDS; ++i)
        setFieldText(i, f[static_cast<size_t>(i)]);
    const ov_xml_buchung *rec = rowRecord(row);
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
    noteFilledLine();
}

void kelqOVBuchungen::duplicate(QWidget *field, QTreeWidgetItem *source, int)
{
    QTreeWidgetItem *row = list_->currentItem();
    const int i = fieldIndex(field);
    if (!row || !source || i >= OVJ_FIELDS || markOf(i) != Mark::Dup)
        return;
    const ovJournalRow src = rowTexts(source);
    const QString part = ov_journalFieldPart(i, src);
    const int column = ov_journalFieldColumn(i);
    switch (i) {
    case OVJ_TAG:
    case OVJ_MONAT:
    case OVJ_JAHR: {
        // Only an empty date part is filled, and as it stands.
        kelQLineEdit *f = lineFields_[static_cast<size_t>(i)];
        if (f->fieldVal().isEmpty())
            f->setText(part);
        const ovJournalFields now = fieldTexts();
        if (!now[OVJ_TAG].isEmpty() && !now[OVJ_MONAT].isEmpty() && !now[OVJ_JAHR].isEmpty())
            row->setText(OVJ_COL_DATUM, QString::asprintf("%02d.%02d.%04d", now[OVJ_TAG].toInt(), now[OVJ_MONAT].toInt(),
                                                          now[OVJ_JAHR].toInt()));
        break;
    }
    case OVJ_KONTO_VZ:
    case OVJ_GKONTO_VZ:
        setFieldText(i, part);
        row->setText(column, src[static_cast<size_t>(column)].left(1));
        break;
    case OVJ_KONTO_NZ:
    case OVJ_GKONTO_NZ:
        setFieldText(i, part);
        if (!fieldText(i).isEmpty())
            row->setText(column, src[static_cast<size_t>(column)]);
        break;
    default:
        // Amounts go into their fields in cents, without the point.
        setFieldText(i, part);
        row->setText(column, src[static_cast<size_t>(column)]);
        break;
    }
    // Filled in by the program, not typed: closing asks nothing for it.
    filledLine_[static_cast<size_t>(i)] = fieldText(i);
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
    const std::optional<QString> text = ov_journalColumnText(i, fieldTexts(), module(2));
    if (!text)
        return;
    const int column = ov_journalFieldColumn(i);
    if (row->text(column) != *text) {
        modified_ = true;
        row->setText(column, *text);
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

bool kelqOVBuchungen::editRefused(const ov_xml_buchung &rec) const
{
    ovJournalAccountQuestion none;
    none.kontoAsked = true;
    none.gkontoAsked = true;
    const std::optional<ovJournalFault> now = ov_journalCheck(fieldTexts(), -1, isKontoJournal(), lookups(), none);
    if (!now)
        return false;
    const ov_xml_buchung *stored = storedBooking(rec);
    if (!stored)
        return false;
    // A fault the stored booking has as well is not the edit's doing.
    const ovJournalFields before = ov_journalFieldsFromRow(
        ov_journalRowTexts(*stored, nullptr, journal_ == QLatin1String(OVJ_KORREKTUREN), module(2)));
    const std::optional<ovJournalFault> then = ov_journalCheck(before, -1, isKontoJournal(), lookups(), none);
    return !then || then->field != now->field || then->message != now->message;
}

void kelqOVBuchungen::carryEdit(QTreeWidgetItem *row, int field)
{
    const ov_xml_buchung *rec = rowRecord(row);
    if (!rec)
        return;
    // A change that makes the line fail its checks stays in the row: Return
    // refuses it, and neither a save nor closing may take it to the file.
    if (editRefused(*rec)) {
        pendingBid_ = rec->BID;
        pendingFields_.insert(field);
        return;
    }
    std::set<int> fields;
    if (pendingBid_ && ov_journalIdEqual(pendingBid_, rec->BID))
        fields.swap(pendingFields_);
    pendingBid_.reset();
    pendingFields_.clear();
    fields.insert(field);
    bool discount = false;
    for (int f : fields) {
        carryField(row, f);
        discount = discount || f == OVJ_SKONTO || f == OVJ_SKONTO_U;
    }
    if (discount)
        skontoBuchungen();
}

void kelqOVBuchungen::dropPendingEdits(QTreeWidgetItem *now)
{
    if (!pendingBid_)
        return;
    for (int r = 0; r < list_->topLevelItemCount(); ++r) {
        QTreeWidgetItem *row = list_->topLevelItem(r);
        const ov_xml_buchung *rec = rowRecord(row);
        if (!rec || !ov_journalIdEqual(rec->BID, pendingBid_))
            continue;
        if (row == now)
            return;
        // The row shows its booking again as stored.
        const ovJournalRow t =
            ov_journalRowTexts(*rec, nullptr, journal_ == QLatin1String(OVJ_KORREKTUREN), module(2));
        const QSignalBlocker block(list_);
        for (int c = 0; c <= OVJ_COL_TEXT; ++c)
            if (c != OVJ_COL_KONTO_U)
                row->setText(c, t[static_cast<size_t>(c)]);
        break;
    }
    pendingBid_.reset();
    pendingFields_.clear();
}

void kelqOVBuchungen::carryField(QTreeWidgetItem *row, int i)
{
    ov_xml_buchung *rec = rowRecord(row);
    ov_xml_buchung *stored = storedBooking(*rec);
    ov_xml_buchung *partner = isKontoJournal() ? storedByBid(rec->GID) : nullptr;
    noteCarried(stored, partner);
    const ovJournalRow t = rowTexts(row);
    auto both = [&](kel_xml2_str ov_xml_buchung::*m, const kel_xml2_str &v) {
        rec->*m = v;
        if (stored)
            stored->*m = v;
    };
    auto toPartner = [&](kel_xml2_str ov_xml_buchung::*m, const kel_xml2_str &v) {
        if (partner)
            partner->*m = v;
    };
    // A counter-booking may hold a Beleg, text or cost centre of its own:
    // only a value changed in this booking replaces it, not one the field
    // merely showed as stored while the row was gone through. Called
    // before the booking takes the value.
    auto changedToPartner = [&](kel_xml2_str ov_xml_buchung::*m, const kel_xml2_str &v) {
        if (!stored || stored->*m != v)
            toPartner(m, v);
    };
    const QString konto = stripBlanks(t[OVJ_COL_KONTO]);
    const QString gkonto = stripBlanks(t[OVJ_COL_GKONTO]);
    switch (i) {
    case OVJ_TAG:
    case OVJ_MONAT:
    case OVJ_JAHR:
        both(&ov_xml_buchung::DATUM, ov_journalS(t[OVJ_COL_DATUM]));
        toPartner(&ov_xml_buchung::DATUM, ov_journalS(t[OVJ_COL_DATUM]));
        break;
    case OVJ_SKONTO:
        both(&ov_xml_buchung::SK_BETRAG, ov_journalS(t[OVJ_COL_SKONTO]));
        break;
    case OVJ_SKONTO_U:
        both(&ov_xml_buchung::SK_STKZ, ov_journalS(t[OVJ_COL_SKONTO_U]));
        break;
    case OVJ_KONTO_VZ:
    case OVJ_KONTO:
        both(&ov_xml_buchung::GKONTO, ov_journalS(konto.left(5)));
        toPartner(&ov_xml_buchung::KONTO, ov_journalS(konto.left(5)));
        break;
    case OVJ_KONTO_NZ:
        both(&ov_xml_buchung::GKONTO_NZ, ov_journalS(konto.mid(5, 2)));
        break;
    case OVJ_KONTO_KST:
        both(&ov_xml_buchung::STAT1, ov_journalS(t[OVJ_COL_KONTO_KST]));
        break;
    case OVJ_SOLL:
    case OVJ_HABEN: {
        const int column = i == OVJ_SOLL ? OVJ_COL_SOLL : OVJ_COL_HABEN;
        if (t[static_cast<size_t>(column)].isEmpty())
            break;
        const char *side = i == OVJ_SOLL ? "H" : "S";
        both(&ov_xml_buchung::SH, kel_xml2_str(side));
        both(&ov_xml_buchung::BETRAG, ov_journalS(t[static_cast<size_t>(column)]));
        toPartner(&ov_xml_buchung::SH, kel_xml2_str(i == OVJ_SOLL ? "S" : "H"));
        toPartner(&ov_xml_buchung::BETRAG, ov_journalS(t[static_cast<size_t>(column)]));
        break;
    }
    case OVJ_GKONTO_VZ:
    case OVJ_GKONTO:
        both(&ov_xml_buchung::KONTO, ov_journalS(gkonto.left(5)));
        if (partner) {
            partner->GKONTO = ov_journalS(gkonto.left(5));
            // The counter-booking moves into the journal of the new account,
            // keeping its running number.
            if (!partner->JID || !ov_journalIsNamedJid(*partner->JID)) {
                const std::string seq = partner->SEQ.value_or("");
                partner->JID = partner->GKONTO;
                partner->SEQ = partner->JID.value_or("") + "/" + (seq.size() >= 8 ? seq.substr(seq.size() - 8) : seq);
            }
        }
        break;
    case OVJ_GKONTO_NZ:
        both(&ov_xml_buchung::KONTO_NZ, ov_journalS(gkonto.mid(5, 2)));
        break;
    case OVJ_STKZ:
        both(&ov_xml_buchung::STKZ2, ov_journalS(t[OVJ_COL_STKZ]));
        break;
    case OVJ_KST:
        changedToPartner(&ov_xml_buchung::STAT2, ov_journalS(t[OVJ_COL_KST]));
        both(&ov_xml_buchung::STAT2, ov_journalS(t[OVJ_COL_KST]));
        break;
    case OVJ_BELEG:
        changedToPartner(&ov_xml_buchung::BELEG, ov_journalS(t[OVJ_COL_BELEG]));
        both(&ov_xml_buchung::BELEG, ov_journalS(t[OVJ_COL_BELEG]));
        break;
    case OVJ_TEXT: {
        // Outside account journals the stored booking takes its text with
        // the commit (the row's record replaces it then).
        const kel_xml2_str text = ov_journalS(t[OVJ_COL_TEXT]);
        rec->TEXT = text;
        if (isKontoJournal()) {
            changedToPartner(&ov_xml_buchung::TEXT, text);
            if (stored)
                stored->TEXT = text;
        }
        break;
    }
    default:
        break;
    }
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
    const bool korrekturen = journal_ == QLatin1String(OVJ_KORREKTUREN);
    if (isKontoJournal()) {
        setFieldReadOnly(OVJ_KONTO_VZ, true);
        setFieldText(OVJ_KONTO_VZ, journal_.left(1));
        setFieldReadOnly(OVJ_KONTO, true);
        setFieldText(OVJ_KONTO, journal_.mid(1, 4));
        setFieldReadOnly(OVJ_KONTO_NZ, true);
        if (QTreeWidgetItem *row = list_->currentItem()) {
            QString text = fieldText(OVJ_KONTO_VZ) + QStringLiteral("   ") + fieldText(OVJ_KONTO);
            if (module(2))
                text += QStringLiteral("   ") + fieldText(OVJ_KONTO_NZ);
            row->setText(OVJ_COL_KONTO, text);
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
