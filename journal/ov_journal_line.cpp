// The entry line's values, check, carry and commit; see the header.
#include "journal/ov_journal_line.h"

#include "base/kel_cents.h"
#include "journal/ov_journal_amount.h"
#include "journal/ov_journal_document.h"
#include "journal/ov_journal_gegen.h"
#include "journal/ov_journal_lookups.h"

namespace {

bool isDatePart(int i)
{
    return i == OVJ_TAG || i == OVJ_MONAT || i == OVJ_JAHR;
}

bool isAccountField(int i)
{
    return (i >= OVJ_KONTO_VZ && i <= OVJ_KONTO_NZ) || (i >= OVJ_GKONTO_VZ && i <= OVJ_GKONTO_NZ);
}

bool lineFilled(const kel_xml2_str &s)
{
    return s && !s->empty();
}

// An account's type digit, number and sub-number from its characters
// without blanks (type digit, four digits, sub-number).
void splitAccount(const QString &joined, QString &vz, QString &nr, QString &nz)
{
    vz = joined.left(1);
    nr = joined.mid(1, 4);
    nz = joined.mid(5, 2);
}

// The cell of an account column shown as shown, whose characters without
// blanks are joined: the five characters of the account and the two of its
// sub-number.
ovJournalCell accountCell(const QString &shown, const QString &joined)
{
    return ovJournalCell{shown, ov_journalS(joined.left(5)), ov_journalS(joined.mid(5, 2))};
}

ovJournalCell textCell(const QString &shown)
{
    return ovJournalCell{shown, ov_journalS(shown), {}};
}

QString amountDigits(const kel_xml2_str &amount)
{
    return amount ? ov_journalAmountDigits(*amount) : QString();
}

} // namespace

ovJournalFields ov_journalFieldsOf(const ov_xml_buchung &b, bool korrekturen, bool module2)
{
    ovJournalFields f;
    const QString d = ov_journalQ(b.DATUM);
    f[OVJ_TAG] = d.left(2);
    f[OVJ_MONAT] = d.mid(3, 2);
    f[OVJ_JAHR] = d.size() >= 4 ? d.right(4) : QString();
    f[OVJ_SKONTO] = amountDigits(b.SK_BETRAG);
    f[OVJ_SKONTO_U] = ov_journalQ(b.SK_STKZ);
    // The list shows an account as its type digit, three blanks and its
    // number (and, with module 2, three blanks and the sub-number); the
    // fields take those parts.
    const auto joined = [module2](const kel_xml2_str &konto, const kel_xml2_str &nz) {
        if (!konto)
            return QString();
        return ov_journalStripBlanks(QString::fromStdString(*konto).left(5) + (module2 ? ov_journalQ(nz) : QString()));
    };
    const QString konto = korrekturen ? QStringLiteral("0DIV.") : joined(b.GKONTO, b.GKONTO_NZ);
    splitAccount(konto, f[OVJ_KONTO_VZ], f[OVJ_KONTO], f[OVJ_KONTO_NZ]);
    f[OVJ_KONTO_KST] = ov_journalQ(b.STAT1);
    // The record's SH names the side of KONTO, the list's GKonto column; the
    // list's Soll and Haben stand for its Konto column (GKONTO): "S" shows
    // under Haben, anything else under Soll.
    const bool haben = b.SH && *b.SH == "S";
    (haben ? f[OVJ_HABEN] : f[OVJ_SOLL]) = amountDigits(b.BETRAG);
    splitAccount(joined(b.KONTO, b.KONTO_NZ), f[OVJ_GKONTO_VZ], f[OVJ_GKONTO], f[OVJ_GKONTO_NZ]);
    f[OVJ_STKZ] = ov_journalQ(b.STKZ2);
    f[OVJ_KST] = ov_journalQ(b.STAT2);
    f[OVJ_BELEG] = ov_journalQ(b.BELEG);
    f[OVJ_TEXT] = ov_journalQ(b.TEXT);
    return f;
}

std::optional<ovJournalFault> ov_journalCheckBooking(const ov_xml_buchung &b, const ovJournalKind &journal,
                                                     bool module2, const ovJournalLookups &lookups)
{
    const ovJournalFields f = ov_journalFieldsOf(b, journal.korrekturen, module2);
    ovJournalAccountQuestion none;
    none.kontoAsked = true;
    none.gkontoAsked = true;
    return ov_journalCheck(f, -1, journal, lookups, none, &f);
}

std::optional<ovJournalFault> ov_journalCheckMade(const ov_xml_buchung &made, const ov_xml_buchung &source,
                                                  bool module2, const ovJournalLookups &lookups)
{
    const auto kindOf = [&lookups](const ov_xml_buchung &b) {
        return ovJournalKind::of(QString::fromStdString(b.JID.value_or("")), lookups.vzKunde(), lookups.vzLieferant());
    };
    std::optional<ovJournalFault> fault = ov_journalCheckBooking(made, kindOf(made), module2, lookups);
    if (!fault)
        return fault;
    const std::optional<ovJournalFault> held = ov_journalCheckBooking(source, kindOf(source), module2, lookups);
    if (held && held->message == fault->message)
        return std::nullopt;
    return fault;
}

// ---------------------------------------------------------------------------
// The journal and the fields

void ovJournalLine::setJournal(const ovJournalKind &journal, bool module2, int checkMode)
{
    journal_ = journal;
    module2_ = module2;
    checkMode_ = checkMode;
    forgetAll();
}

void ovJournalLine::setField(int i, const QString &text)
{
    if (i >= 0 && i < OVJ_FIELDS)
        fields_[static_cast<size_t>(i)] = text;
}

void ovJournalLine::noteShown()
{
    shown_ = fields_;
}

void ovJournalLine::noteShown(int i)
{
    shown_[static_cast<size_t>(i)] = fields_[static_cast<size_t>(i)];
}

bool ovJournalLine::typed(int i) const
{
    const QString &now = field(i);
    return !now.isEmpty() && now != shown_[static_cast<size_t>(i)];
}

bool ovJournalLine::anyTyped(const ovFieldMask &typeable) const
{
    for (int i = 0; i < OVJ_FIELDS; ++i)
        if (typeable[static_cast<size_t>(i)] && typed(i))
            return true;
    return false;
}

std::optional<int64_t> ovJournalLine::cents(int i) const
{
    if (!ov_journalIsAmountField(i))
        return std::nullopt;
    return ov_journalTypedCents(field(i).toStdString());
}

// ---------------------------------------------------------------------------
// Rows

const ovJournalCells *ovJournalLine::cellsOf(const ov_xml_buchung *record) const
{
    const auto it = rows_.find(record);
    return it == rows_.end() ? nullptr : &it->second;
}

ovJournalFields ovJournalLine::storedFields(const ov_xml_buchung &record) const
{
    return ov_journalFieldsOf(record, journal_.korrekturen, module2_);
}

ovJournalFields ovJournalLine::fieldsOf(const ov_xml_buchung *record) const
{
    ovJournalFields f = record ? storedFields(*record) : ovJournalFields{};
    const ovJournalCells *cells = cellsOf(record);
    if (!cells)
        return f;
    for (int i = 0; i < OVJ_FIELDS; ++i) {
        const int column = ov_journalFieldColumn(i);
        const std::optional<ovJournalCell> &c = (*cells)[static_cast<size_t>(column)];
        if (!c)
            continue;
        QString &out = f[static_cast<size_t>(i)];
        const QString v = ov_journalQ(c->value);
        if (isDatePart(i)) {
            out = i == OVJ_TAG ? v.left(2) : i == OVJ_MONAT ? v.mid(3, 2) : (v.size() >= 4 ? v.right(4) : QString());
        } else if (ov_journalIsAmountField(i)) {
            out = amountDigits(c->value);
        } else if (isAccountField(i)) {
            QString vz, nr, nz;
            splitAccount(v + ov_journalQ(c->nz), vz, nr, nz);
            out = i == OVJ_KONTO_VZ || i == OVJ_GKONTO_VZ ? vz : i == OVJ_KONTO || i == OVJ_GKONTO ? nr : nz;
        } else if (i == OVJ_KONTO_U) {
            out = c->shown;
        } else {
            out = v;
        }
    }
    return f;
}

ovJournalFields ovJournalLine::withRowInEmptyFields(const ovFieldMask &shown) const
{
    ovJournalFields f = fields_;
    if (!record_)
        return f;
    const ovJournalFields held = fieldsOf(record_);
    const bool amountTyped = !f[OVJ_SOLL].isEmpty() || !f[OVJ_HABEN].isEmpty();
    for (size_t i = 0; i < OVJ_TEXT; ++i) {
        if (!shown[i] || !f[i].isEmpty() || held[i].isEmpty())
            continue;
        if (amountTyped && (i == OVJ_SOLL || i == OVJ_HABEN))
            continue;
        f[i] = held[i];
    }
    return f;
}

ovJournalFields ovJournalLine::enter(const ov_xml_buchung *record)
{
    record_ = record;
    return fieldsOf(record);
}

ovJournalCell ovJournalLine::recordCell(const ov_xml_buchung *record, int column) const
{
    if (!record || column == OVJ_COL_KONTO_U)
        return ovJournalCell{};
    const QString shown = ov_journalRowText(*record, column, nullptr, journal_.korrekturen, module2_);
    if (column == OVJ_COL_KONTO || column == OVJ_COL_GKONTO) {
        const ovJournalFields f = storedFields(*record);
        const int vz = column == OVJ_COL_KONTO ? OVJ_KONTO_VZ : OVJ_GKONTO_VZ;
        return accountCell(shown, f[vz] + f[vz + 1] + f[vz + 2]);
    }
    return textCell(shown);
}

const ovJournalCell *ovJournalLine::took(const ov_xml_buchung *record, int column) const
{
    if (const ovJournalCells *cells = cellsOf(record))
        if (const std::optional<ovJournalCell> &c = (*cells)[static_cast<size_t>(column)])
            return &*c;
    return nullptr;
}

ovJournalCell ovJournalLine::cellOf(const ov_xml_buchung *record, int column) const
{
    if (const ovJournalCell *c = took(record, column))
        return *c;
    return recordCell(record, column);
}

std::optional<ovJournalCell> ovJournalLine::cellFor(int i) const
{
    const std::optional<QString> shown = ov_journalColumnText(i, fields_, module2_);
    if (!shown)
        return std::nullopt;
    if (ov_journalIsAmountField(i)) {
        // The digits are cents; the booking takes them as the program
        // writes amounts (the list shows the same text).
        const std::optional<int64_t> c = cents(i);
        return ovJournalCell{*shown, c ? kel_xml2_str(kel_cents_text(*c)) : kel_xml2_str(), {}};
    }
    if (isAccountField(i)) {
        const size_t vz = i <= OVJ_KONTO_NZ ? OVJ_KONTO_VZ : OVJ_GKONTO_VZ;
        const QString &nr = fields_[vz + 1], &nz = fields_[vz + 2];
        // The number padded to four digits, the sub-number (module 2) to two.
        const QString joined = fields_[vz] + (nr.isEmpty() ? QString() : nr.rightJustified(4, u'0')) +
                               (module2_ && !nz.isEmpty() ? nz.rightJustified(2, u'0') : QString());
        return accountCell(*shown, ov_journalStripBlanks(joined));
    }
    // A date and the texts: the booking takes them as the list shows them.
    return textCell(*shown);
}

std::optional<QString> ovJournalLine::setCell(int column, ovJournalCell cell)
{
    if (cellOf(record_, column) == cell)
        return std::nullopt;
    const bool shownChanged = cellOf(record_, column).shown != cell.shown;
    QString shown = cell.shown;
    cells()[static_cast<size_t>(column)] = std::move(cell);
    if (!shownChanged)
        return std::nullopt;
    return shown;
}

std::optional<QString> ovJournalLine::take(int i)
{
    std::optional<ovJournalCell> cell = cellFor(i);
    if (!cell)
        return std::nullopt;
    return setCell(ov_journalFieldColumn(i), std::move(*cell));
}

QString ovJournalLine::takeOwnAccount()
{
    const QString &vz = field(OVJ_KONTO_VZ), &nr = field(OVJ_KONTO), &nz = field(OVJ_KONTO_NZ);
    QString shown = vz + QStringLiteral("   ") + nr;
    if (module2_)
        shown += QStringLiteral("   ") + nz;
    const ovJournalCell cell = accountCell(shown, ov_journalStripBlanks(shown));
    cells()[OVJ_COL_KONTO] = cell;
    return shown;
}

bool ovJournalLine::emptyColumn(int column)
{
    if (cellOf(record_, column).shown.isEmpty())
        return false;
    cells()[static_cast<size_t>(column)] = ovJournalCell{};
    return true;
}

std::optional<QString> ovJournalLine::duplicate(int i, const ov_xml_buchung *source)
{
    const int column = ov_journalFieldColumn(i);
    if (column < 0)
        return std::nullopt;
    if (isDatePart(i))
        return take(i);
    if (i == OVJ_KONTO_VZ || i == OVJ_GKONTO_VZ) {
        // The type digit alone, as the row above has it.
        const QString vz = fieldsOf(source)[static_cast<size_t>(i)];
        return setCell(column, accountCell(cellOf(source, column).shown.left(1), vz));
    }
    if ((i == OVJ_KONTO_NZ || i == OVJ_GKONTO_NZ) && field(i).isEmpty())
        return std::nullopt;
    return setCell(column, cellOf(source, column));
}

ovJournalRow ovJournalLine::shownOf(const ov_xml_buchung *record) const
{
    ovJournalRow t;
    for (int c = 0; c <= OVJ_COL_TEXT; ++c)
        if (c != OVJ_COL_KONTO_U)
            t[static_cast<size_t>(c)] = cellOf(record, c).shown;
    return t;
}

void ovJournalLine::swapAmounts(const ov_xml_buchung *record)
{
    const auto it = rows_.find(record);
    if (it == rows_.end())
        return;
    auto &soll = it->second[OVJ_COL_SOLL];
    auto &haben = it->second[OVJ_COL_HABEN];
    if (soll || haben) {
        // A column the line holds nothing for shows the booking's: its
        // value goes over as the booking had it (before its side changed).
        const ovJournalCell s = soll ? *soll : recordCell(record, OVJ_COL_HABEN);
        const ovJournalCell h = haben ? *haben : recordCell(record, OVJ_COL_SOLL);
        soll = h;
        haben = s;
    }
}

void ovJournalLine::forget(const ov_xml_buchung *record)
{
    rows_.erase(record);
    if (heldFor_ == record)
        release();
}

void ovJournalLine::forgetAll()
{
    rows_.clear();
    record_ = nullptr;
    release();
}

void ovJournalLine::stored(const ov_xml_buchung *record)
{
    // The row goes on showing the values it took, now those of its booking.
    if (const auto it = rows_.find(nullptr); it != rows_.end()) {
        rows_[record] = it->second;
        rows_.erase(nullptr);
    }
    if (record_ == nullptr)
        record_ = record;
}

// ---------------------------------------------------------------------------
// The check

std::optional<ovJournalFault> ovJournalLine::check(int i, const ovJournalLookups &lookups,
                                                   const std::function<int(int)> &ask, const ov_xml_buchung *stored)
{
    std::optional<ovJournalFields> storedF;
    if (stored)
        storedF = storedFields(*stored);
    asked_.ask = ask;
    std::optional<ovJournalFault> fault =
        ov_journalCheck(fields_, i, journal_, lookups, asked_, storedF ? &*storedF : nullptr);
    asked_.ask = nullptr;
    return fault;
}

bool ovJournalLine::refused(const ovJournalLookups &lookups, const ov_xml_buchung &stored) const
{
    ovJournalAccountQuestion none;
    none.kontoAsked = true;
    none.gkontoAsked = true;
    const std::optional<ovJournalFault> now = ov_journalCheck(fields_, -1, journal_, lookups, none);
    if (!now)
        return false;
    // A fault the stored booking has as well is not the edit's doing.
    const ovJournalFields before = storedFields(stored);
    const std::optional<ovJournalFault> then = ov_journalCheck(before, -1, journal_, lookups, none);
    return !then || then->field != now->field || then->message != now->message;
}

// ---------------------------------------------------------------------------
// Edits of a stored booking

void ovJournalLine::hold(int i)
{
    heldFor_ = record_;
    held_.insert(i);
}

std::set<int> ovJournalLine::toCarry(int i, bool refused)
{
    // A change that makes the line fail its checks stays in the row: Return
    // refuses it, and neither a save nor closing may take it to the file.
    if (refused) {
        hold(i);
        return {};
    }
    std::set<int> fields;
    if (heldFor_ == record_)
        fields = held_;
    release();
    fields.insert(i);
    return fields;
}

void ovJournalLine::release()
{
    heldFor_ = nullptr;
    held_.clear();
}

void ovJournalLine::carry(int i, ov_xml_buchung &stored, ov_xml_buchung *partner) const
{
    auto value = [this](int column) { return cellOf(record_, column); };
    auto toPartner = [&](kel_xml2_str ov_xml_buchung::*m, const kel_xml2_str &v) {
        if (partner)
            partner->*m = v;
    };
    // A counter-booking may hold a Beleg, text or cost centre of its own:
    // only a value changed in this booking replaces it, not one the field
    // merely showed as stored while the row was gone through. Called
    // before the booking takes the value.
    auto changedToPartner = [&](kel_xml2_str ov_xml_buchung::*m, const kel_xml2_str &v) {
        if (stored.*m != v)
            toPartner(m, v);
    };
    switch (i) {
    case OVJ_TAG:
    case OVJ_MONAT:
    case OVJ_JAHR:
        stored.DATUM = value(OVJ_COL_DATUM).value;
        toPartner(&ov_xml_buchung::DATUM, stored.DATUM);
        break;
    case OVJ_SKONTO:
        stored.SK_BETRAG = value(OVJ_COL_SKONTO).value;
        break;
    case OVJ_SKONTO_U:
        stored.SK_STKZ = value(OVJ_COL_SKONTO_U).value;
        break;
    case OVJ_KONTO_VZ:
    case OVJ_KONTO:
        stored.GKONTO = value(OVJ_COL_KONTO).value;
        toPartner(&ov_xml_buchung::KONTO, stored.GKONTO);
        break;
    case OVJ_KONTO_NZ:
        stored.GKONTO_NZ = value(OVJ_COL_KONTO).nz;
        break;
    case OVJ_KONTO_KST:
        stored.STAT1 = value(OVJ_COL_KONTO_KST).value;
        break;
    case OVJ_SOLL:
    case OVJ_HABEN: {
        const ovJournalCell amount = value(i == OVJ_SOLL ? OVJ_COL_SOLL : OVJ_COL_HABEN);
        if (!lineFilled(amount.value))
            break;
        // An amount under Soll books KONTO on the Haben side: the record's
        // SH is "H" (and the counter-booking's the other side).
        stored.SH = i == OVJ_SOLL ? "H" : "S";
        stored.BETRAG = amount.value;
        toPartner(&ov_xml_buchung::SH, kel_xml2_str(i == OVJ_SOLL ? "S" : "H"));
        toPartner(&ov_xml_buchung::BETRAG, amount.value);
        break;
    }
    case OVJ_GKONTO_VZ:
    case OVJ_GKONTO:
        stored.KONTO = value(OVJ_COL_GKONTO).value;
        if (partner) {
            partner->GKONTO = stored.KONTO;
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
        stored.KONTO_NZ = value(OVJ_COL_GKONTO).nz;
        break;
    case OVJ_STKZ:
        stored.STKZ2 = value(OVJ_COL_STKZ).value;
        break;
    case OVJ_KST:
        changedToPartner(&ov_xml_buchung::STAT2, value(OVJ_COL_KST).value);
        stored.STAT2 = value(OVJ_COL_KST).value;
        break;
    case OVJ_BELEG:
        changedToPartner(&ov_xml_buchung::BELEG, value(OVJ_COL_BELEG).value);
        stored.BELEG = value(OVJ_COL_BELEG).value;
        break;
    case OVJ_TEXT:
        // Outside account journals the stored booking takes its text with
        // the commit: until then the row holds it.
        if (journal_.konto) {
            changedToPartner(&ov_xml_buchung::TEXT, value(OVJ_COL_TEXT).value);
            stored.TEXT = value(OVJ_COL_TEXT).value;
        }
        break;
    default:
        break;
    }
}

std::vector<int> ovJournalLine::uncarried(const ov_xml_buchung &stored) const
{
    // What a commit stores against what is stored.
    ov_xml_buchung now(stored);
    if (const ovJournalCells *cells = cellsOf(&stored))
        apply(*cells, now, false);
    std::vector<int> fields;
    if (now.DATUM != stored.DATUM)
        fields.push_back(OVJ_TAG);
    if (now.GKONTO != stored.GKONTO)
        fields.push_back(OVJ_KONTO);
    if (now.SH != stored.SH || now.BETRAG != stored.BETRAG)
        fields.push_back(now.SH == "H" ? OVJ_SOLL : OVJ_HABEN);
    if (now.KONTO != stored.KONTO)
        fields.push_back(OVJ_GKONTO);
    if (now.STAT2 != stored.STAT2)
        fields.push_back(OVJ_KST);
    if (now.BELEG != stored.BELEG)
        fields.push_back(OVJ_BELEG);
    if (now.TEXT != stored.TEXT)
        fields.push_back(OVJ_TEXT);
    return fields;
}

// ---------------------------------------------------------------------------
// The commit

void ovJournalLine::apply(const ovJournalCells &cells, ov_xml_buchung &b, bool fresh) const
{
    const auto put = [&cells, &b](int column, kel_xml2_str ov_xml_buchung::*m) {
        if (const std::optional<ovJournalCell> &c = cells[static_cast<size_t>(column)])
            b.*m = c->value;
    };
    put(OVJ_COL_DATUM, &ov_xml_buchung::DATUM);
    put(OVJ_COL_SKONTO, &ov_xml_buchung::SK_BETRAG);
    put(OVJ_COL_SKONTO_U, &ov_xml_buchung::SK_STKZ);
    if (const std::optional<ovJournalCell> &c = cells[OVJ_COL_KONTO]) {
        b.GKONTO = c->value;
        b.GKONTO_NZ = c->nz;
    }
    put(OVJ_COL_KONTO_KST, &ov_xml_buchung::STAT1);
    // The side and the amount, where a side was given. The list's Soll
    // column belongs to its Konto column, the record's GKONTO; the record's
    // SH names the side of KONTO: an amount under Soll is stored with SH
    // "H", one under Haben with SH "S". That is the file's convention, kept
    // as every program that reads the file expects it.
    const auto &soll = cells[OVJ_COL_SOLL];
    const auto &haben = cells[OVJ_COL_HABEN];
    if (fresh || soll || haben) {
        const kel_xml2_str s = soll ? soll->value : recordCell(&b, OVJ_COL_SOLL).value;
        const kel_xml2_str h = haben ? haben->value : recordCell(&b, OVJ_COL_HABEN).value;
        if (lineFilled(s)) {
            b.SH = "H";
            b.BETRAG = s;
        } else {
            b.SH = "S";
            b.BETRAG = h;
        }
    }
    if (const std::optional<ovJournalCell> &c = cells[OVJ_COL_GKONTO]) {
        b.KONTO = c->value;
        b.KONTO_NZ = c->nz;
    }
    put(OVJ_COL_STKZ, &ov_xml_buchung::STKZ2);
    put(OVJ_COL_KST, &ov_xml_buchung::STAT2);
    put(OVJ_COL_BELEG, &ov_xml_buchung::BELEG);
    put(OVJ_COL_TEXT, &ov_xml_buchung::TEXT);
}

std::optional<ovJournalFault> ovJournalLine::checkCounterKeys(const QString &u, const QString &kst,
                                                              const ovJournalLookups &lookups) const
{
    // The counter-booking's fields as the dialog shows them.
    ovJournalFields f = fields_;
    for (int i = 0; i < 3; ++i)
        std::swap(f[static_cast<size_t>(OVJ_KONTO_VZ + i)], f[static_cast<size_t>(OVJ_GKONTO_VZ + i)]);
    std::swap(f[OVJ_SOLL], f[OVJ_HABEN]);
    f[OVJ_STKZ] = u;
    f[OVJ_KST] = kst;
    // A stored booking's counter-booking stays in its journal; a new one
    // goes where the commit files it.
    ovJournalKind journal = journal_;
    if (record_ && record_->JID)
        journal = ovJournalKind::of(QString::fromStdString(*record_->JID), lookups.vzKunde(), lookups.vzLieferant());
    else if (!record_ && journal_.mirrorsIntoAccount())
        journal = ovJournalKind::of(f[OVJ_KONTO_VZ] + f[OVJ_KONTO].rightJustified(4, u'0'), lookups.vzKunde(),
                                    lookups.vzLieferant());
    ovJournalAccountQuestion none;
    none.kontoAsked = true;
    none.gkontoAsked = true;
    for (int i : {int(OVJ_STKZ), int(OVJ_KST)})
        if (std::optional<ovJournalFault> fault = ov_journalCheck(f, i, journal, lookups, none))
            return fault;
    return std::nullopt;
}

std::unique_ptr<ov_xml_buchung> ovJournalLine::counterOf(const ov_xml_buchung &stored, int seq) const
{
    return ov_journalCounterOf(stored, seq, counterStkz_, counterKst_);
}

ovJournalCommit ovJournalLine::commit(const ov_xml_buchung *stored, const ov_xml_buchung *partner, int seq,
                                      bool counter) const
{
    ovJournalCommit out;
    const bool fresh = stored == nullptr;
    out.booking = fresh ? ov_xml_buchung_new() : std::make_unique<ov_xml_buchung>(*stored);
    ov_xml_buchung &rec = *out.booking;
    if (fresh) {
        rec.JID = journal_.key.toStdString();
        rec.SEQ = QString::asprintf("%s/%08d", rec.JID->c_str(), seq).toStdString();
        rec.BID = ov_journalNewBid();
        if (checkMode_ != 0)
            rec.PRF = "2";
    }
    static const ovJournalCells none{};
    const ovJournalCells *cells = cellsOf(stored);
    apply(cells ? *cells : none, rec, fresh);

    if (!counter || lineFilled(rec.SID))
        return out;
    out.mirror = ov_journalMirror(rec, journal_.konto, counterStkz_, counterKst_);
    ov_xml_buchung &m = *out.mirror;
    m.JID = ov_journalMirrorJid(m, rec, journal_.mirrorsIntoAccount());
    if (fresh) {
        m.BID = ov_journalNewBid();
        rec.GID = m.BID;
        m.GID = rec.BID;
        m.SEQ = QString::asprintf("%s/%08d", m.JID.value_or("").c_str(), seq + 1).toStdString();
    } else if (partner) {
        ov_journalMirrorOntoPartner(m, *partner);
    } else {
        out.mirror.reset();
    }
    return out;
}
