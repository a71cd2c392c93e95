// The entry line's rules: normalising, column texts, checks, check mode.
#include "journal/ov_journal_entry.h"

#include "ui/kelq_lined_fmt.h"

#include "base/kel_cents.h"
#include "journal/ov_journal_amount.h"
#include "journal/ov_journal_lookups.h"

#include <QDate>

#include <cstdio>

namespace {

// The eleven special account texts, each five characters wide. ov_journalIsSpecialKonto matches
// them exactly, blanks included, while ov_journalNamesAccount matches them with the blanks
// stripped.
constexpr const char *specialKonten[] = {"*EB  ", " DIV.", "1DIV.", "2DIV.", "3DIV.", "4DIV.",
                                         "5DIV.", "6DIV.", "7DIV.", "8DIV.", "9DIV."};

// A function-local static, so the rule is built on first use and lasts for the whole program. It
// starts as an empty std::function, which ov_journalCheck skips until ov_journalSetExtraRule
// stores one.
ovJournalExtraRule &journalExtraRule()
{
    static ovJournalExtraRule rule;
    return rule;
}

int value(const QString &text)
{
    // Text that does not read as a whole number gives 0, so callers treat "*EB" or an empty field
    // like "0".
    return text.toInt();
}

long long value64(const QString &text)
{
    return text.toLongLong();
}

QString fmt(const char *format, int v)
{
    return QString::asprintf(format, v);
}

// Fields whose values count as numbers in the check-mode comparison.
bool sameNumber(const QString &typed, const kel_xml2_str &stored)
{
    // A missing stored value reads as "" and so as 0. Numbers compare by value, so typed "07"
    // matches stored "7", and an empty typed field matches an absent stored one.
    return typed.toLongLong() == QString::fromStdString(stored.value_or("")).toLongLong();
}

} // namespace

int ov_journalFieldColumn(int field)
{
    // Indexed by field number. The three date parts share column 0, the Konto trio column 3 and
    // the GKonto trio column 8, while Soll, Haben, Beleg and Text feed 6, 7, 11 and 12. Any other
    // number gives -1.
    static constexpr int columns[OVJ_FIELDS] = {0, 0, 0, 1, 2, 3, 3, 3, 4, 5, 6, 7, 8, 8, 8, 9, 10, 11, 12};
    return field >= 0 && field < OVJ_FIELDS ? columns[field] : -1;
}

bool ov_journalIsAmountField(int field)
{
    return field == OVJ_SKONTO || field == OVJ_SOLL || field == OVJ_HABEN;
}

bool ov_journalIsSpecialKonto(std::string_view text)
{
    // Exact comparison: "*EB" without its two trailing blanks is not special here, which is why
    // ov_journalCheck also tries the formatted text.
    for (const char *s : specialKonten)
        if (text == s)
            return true;
    return false;
}

bool ov_journalNamesAccount(const kel_xml2_str &konto)
{
    if (!konto || konto->empty())
        return false;
    // atoi skips leading whitespace and reads leading digits, so "1DIV." already passes here as 1.
    // Only texts that read as 0, such as "*EB" or " DIV.", reach the blank-stripped list
    // comparison.
    if (std::atoi(konto->c_str()) != 0)
        return true;
    const QString bare = ov_journalStripBlanks(QString::fromStdString(*konto));
    for (const char *s : specialKonten)
        if (bare == ov_journalStripBlanks(QString::fromLatin1(s)))
            return true;
    return false;
}

std::optional<QString> ov_journalFormatField(int field, const QString &text)
{
    switch (field) {
    case OVJ_SKONTO:
    case OVJ_SOLL:
    case OVJ_HABEN:
        // An amount whose digits read as 0, for example "000", is cleared. Text that does not
        // parse also reads as 0, so it is cleared as well.
        if (!text.isEmpty() && value64(text) == 0)
            return QString();
        return std::nullopt;
    case OVJ_KONTO:
        // Short non-zero numbers are padded: "12" becomes "0012". "0" and "000" read as 0 and stay
        // as typed.
        if (text.size() < 4 && value(text) != 0)
            return fmt("%04d", value(text));
        // Any text starting with "*EB" (for example "*EB" or "*EBX") becomes the stored form "*EB
        // ". The exact stored form returns nullopt so that nothing changes.
        if (text.left(3) == QLatin1String("*EB") && text != QLatin1String("*EB  "))
            return QStringLiteral("*EB  ");
        return std::nullopt;
    case OVJ_GKONTO:
        if (text.size() < 4 && value(text) != 0)
            return fmt("%04d", value(text));
        return std::nullopt;
    case OVJ_KONTO_NZ:
    case OVJ_GKONTO_NZ:
        if (text.size() < 2 && value(text) != 0)
            return fmt("%02d", value(text));
        return std::nullopt;
    case OVJ_TAG:
    case OVJ_MONAT:
        if (!text.isEmpty() && value(text) != 0) {
            const QString t = fmt("%02d", value(text));
            // Returns nullopt when padding changes nothing, so "05" stays and "5" becomes "05".
            return t == text ? std::nullopt : std::optional<QString>(t);
        }
        return std::nullopt;
    case OVJ_JAHR:
        // A two-digit year below 70 goes to the 2000s and 70 to 99 to the 1900s: "24" gives
        // "2024", "85" gives "1985" and "5" gives "2005".
        if (!text.isEmpty() && text.size() < 4) {
            int y = value(text);
            if (y < 70)
                y += 2000;
            else if (y < 100)
                y += 1900;
            return fmt("%04d", y);
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

QString ov_journalAccountFromFields(const QString &vz, const QString &nr, const QString &nz, bool module2)
{
    if (vz.isEmpty() && nr.isEmpty() && (!module2 || nz.isEmpty()))
        return QString();
    // Example: vz "1", nr "12", nz "3" with module2 gives "1   0012   03"; without module2, nz is
    // ignored and the result is "1   0012". An empty vz still leaves the three blanks in front.
    QString out = vz + QStringLiteral("   ") + (nr.isEmpty() ? QString() : nr.rightJustified(4, u'0'));
    if (module2)
        out += QStringLiteral("   ") + (nz.isEmpty() ? QString() : nz.rightJustified(2, u'0'));
    return out;
}

std::optional<QString> ov_journalColumnText(int field, const ovJournalFields &f, bool module2)
{
    switch (field) {
    case OVJ_TAG:
    case OVJ_MONAT:
    case OVJ_JAHR:
        // A date part writes nothing until all three parts are filled. Then "5", "3", "2024" write
        // "05.03.2024".
        if (f[OVJ_TAG].isEmpty() || f[OVJ_MONAT].isEmpty() || f[OVJ_JAHR].isEmpty())
            return std::nullopt;
        return QString::asprintf("%02d.%02d.%04d", value(f[OVJ_TAG]), value(f[OVJ_MONAT]), value(f[OVJ_JAHR]));
    case OVJ_SKONTO:
    case OVJ_SOLL:
    case OVJ_HABEN: {
        const std::optional<std::string> t = ov_journalTypedAmount(f[field].toStdString());
        // When ov_journalTypedAmount yields nothing, the column is cleared (empty text) rather
        // than kept.
        return t ? QString::fromStdString(*t) : QString();
    }
    case OVJ_KONTO_VZ:
    case OVJ_KONTO:
    case OVJ_KONTO_NZ:
        return ov_journalAccountFromFields(f[OVJ_KONTO_VZ], f[OVJ_KONTO], f[OVJ_KONTO_NZ], module2);
    case OVJ_GKONTO_VZ:
    case OVJ_GKONTO:
    case OVJ_GKONTO_NZ:
        return ov_journalAccountFromFields(f[OVJ_GKONTO_VZ], f[OVJ_GKONTO], f[OVJ_GKONTO_NZ], module2);
    default:
        if (field < 0 || field >= OVJ_FIELDS)
            return std::nullopt;
        return f[field];
    }
}

std::optional<std::string> ov_journalTaxKeyFault(const QString &key, const ovJournalFields &f,
                                                 const ovJournalLookups &lookups)
{
    if (key.isEmpty() || key == QLatin1String("0"))
        return std::nullopt;
    char date[32];
    // The date is built from whatever the fields hold; empty parts read as 0.
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", value(f[OVJ_TAG]), value(f[OVJ_MONAT]), value(f[OVJ_JAHR]));
    if (!lookups.steuersatzExists(value(key), date))
        return std::string("Ungültiges Steuerkennzeichen");
    return std::nullopt;
}

int ov_journalFieldMaxLen(int field)
{
    static constexpr int maxLen[OVJ_FIELDS] = {2, 2, 4, 13, 1, 1, 4, 2, 1, 3, 13, 13, 1, 4, 2, 1, 3, 20, 128};
    return field >= 0 && field < OVJ_FIELDS ? maxLen[field] : -1;
}

std::optional<ovJournalFault> ov_journalCheck(const ovJournalFields &f, int field, const ovJournalKind &journal,
                                              const ovJournalLookups &lookups, ovJournalAccountQuestion &question,
                                              const ovJournalFields *stored)
{
    // field < 0 checks the whole line, so runs() passes every check; otherwise only the checks of
    // the named field run. Checks run in a fixed order and the first fault wins, which decides the
    // field blamed.
    const bool line = field < 0;
    auto runs = [&](int named) { return line || field == named; };
    const char *invalid = "Ungültiger Wert";

    // Typed longer than the field holds: the digits or words left after a
    // cut would be stored as if they had been typed. The other fields move
    // on when full, so typing never overfills them.
    for (int i : {int(OVJ_SKONTO), int(OVJ_SOLL), int(OVJ_HABEN), int(OVJ_TEXT)}) {
        const QString &t = f[static_cast<size_t>(i)];
        // A text equal to the stored booking's passes however long it is, so an unchanged longer
        // text does not block the line.
        if (!runs(i) || t.size() <= ov_journalFieldMaxLen(i) || (stored && (*stored)[static_cast<size_t>(i)] == t))
            continue;
        kelqFieldAttrs a;
        a.type = KELQ_FT_UINT;
        a.maxLen = ov_journalFieldMaxLen(i);
        return ovJournalFault{i, kelq_tooLongMessage(a)};
    }

    // "0" and "00" pass this range check but fail the date check below, which QDate makes reject
    // day 0.
    if (runs(OVJ_TAG) && (f[OVJ_TAG].isEmpty() || value(f[OVJ_TAG]) > 31))
        return ovJournalFault{OVJ_TAG, invalid};
    if (runs(OVJ_MONAT) && (f[OVJ_MONAT].isEmpty() || value(f[OVJ_MONAT]) > 12))
        return ovJournalFault{OVJ_MONAT, invalid};
    if (runs(OVJ_JAHR) && f[OVJ_JAHR].isEmpty())
        return ovJournalFault{OVJ_JAHR, invalid};
    const bool datePart = field == OVJ_TAG || field == OVJ_MONAT || field == OVJ_JAHR;
    // Confirming one date part only checks the full date once all three are filled. A line fault
    // blames Tag, a field fault blames the part being confirmed: 31.04.2024 fails on whichever
    // part completed it.
    if (line || (datePart && !f[OVJ_TAG].isEmpty() && !f[OVJ_MONAT].isEmpty() && !f[OVJ_JAHR].isEmpty())) {
        if (!QDate::isValid(value(f[OVJ_JAHR]), value(f[OVJ_MONAT]), value(f[OVJ_TAG])))
            return ovJournalFault{line ? int(OVJ_TAG) : field, "Ungültiges Datum"};
    }
    if (runs(OVJ_KONTO_VZ) && f[OVJ_KONTO_VZ].isEmpty())
        return ovJournalFault{OVJ_KONTO_VZ, invalid};
    if (runs(OVJ_KONTO)) {
        const QString &k = f[OVJ_KONTO];
        if (k.isEmpty())
            return ovJournalFault{OVJ_KONTO, invalid};
        if (value(k) == 0) {
            // A special account typed short ("*EB") counts as it is stored.
            const QString shown = ov_journalFormatField(OVJ_KONTO, k).value_or(k);
            // A Konto reading as 0 must be a special text, either as typed or after formatting.
            if (!ov_journalIsSpecialKonto(k.toStdString()) && !ov_journalIsSpecialKonto(shown.toStdString()))
                return ovJournalFault{OVJ_KONTO, invalid};
        }
        // The question runs only after Konto passed, and only while its flag is clear and a
        // callback is set. A non-zero answer sets the flag so the same question object never asks
        // again.
        if (!question.kontoAsked && question.ask && question.ask(0) != 0)
            question.kontoAsked = true;
    }
    // Soll may be left empty alone; the pair is enforced when Haben is confirmed or the whole line
    // is checked.
    if (runs(OVJ_HABEN) && f[OVJ_SOLL].isEmpty() && f[OVJ_HABEN].isEmpty())
        return ovJournalFault{OVJ_HABEN, "Bitte Soll oder Haben eingeben"};
    if (runs(OVJ_GKONTO_VZ) && f[OVJ_GKONTO_VZ].isEmpty())
        return ovJournalFault{OVJ_GKONTO_VZ, invalid};
    if (runs(OVJ_GKONTO)) {
        // Unlike Konto, GKonto admits no special texts: it must read as a positive number.
        if (f[OVJ_GKONTO].isEmpty() || value(f[OVJ_GKONTO]) <= 0)
            return ovJournalFault{OVJ_GKONTO, invalid};
        if (!question.gkontoAsked && question.ask && question.ask(1) != 0)
            question.gkontoAsked = true;
    }
    // A tax key, the booking's own or its discount's, must name a rate valid
    // on the booking date ("0" is no tax).
    auto taxKeyFault = [&](int named) -> std::optional<ovJournalFault> {
        if (!runs(named))
            return std::nullopt;
        if (std::optional<std::string> message = ov_journalTaxKeyFault(f[named], f, lookups))
            return ovJournalFault{named, std::move(*message)};
        return std::nullopt;
    };
    // The booking's own tax key is checked before the discount's, so its fault is reported first.
    if (auto fault = taxKeyFault(OVJ_STKZ))
        return fault;
    if (auto fault = taxKeyFault(OVJ_SKONTO_U))
        return fault;
    if (line && journal.konto) {
        char a[32], b[32];
        // Only the type digit and the four-digit number are compared; sub-numbers are ignored. VZ
        // "1" with Konto "12" gives "10012" on both sides when GKonto is the same.
        std::snprintf(a, sizeof a, "%01d%04d", value(f[OVJ_KONTO_VZ]), value(f[OVJ_KONTO]));
        std::snprintf(b, sizeof b, "%01d%04d", value(f[OVJ_GKONTO_VZ]), value(f[OVJ_GKONTO]));
        if (std::string_view(a) == b)
            return ovJournalFault{OVJ_GKONTO, "Konto und Gegenkonto sind identisch"};
    }
    // Only the exact text "0" in GKonto-VZ blocks a discount.
    if (line && !f[OVJ_SKONTO].isEmpty() && f[OVJ_GKONTO_VZ] == QLatin1String("0"))
        return ovJournalFault{OVJ_GKONTO_VZ, "Skonto nur bei Kunden oder Lieferanten Gegenkonto erlaubt"};
    // The extra rule runs last, and only when set; its result, fault or not, is the check's
    // result.
    if (const ovJournalExtraRule &rule = journalExtraRule())
        return rule(f, field, journal);
    return std::nullopt;
}

void ov_journalSetExtraRule(ovJournalExtraRule rule)
{
    // Replaces the rule for every later check by every caller; an empty function turns it off
    // again.
    journalExtraRule() = std::move(rule);
}

ovJournalComparison ov_journalCompare(int field, const ovJournalFields &f, const ov_xml_buchung &b)
{
    ovJournalComparison c;
    // A field number out of range compares as empty text.
    const QString typed = field >= 0 && field < OVJ_FIELDS ? f[field] : QString();
    // The Konto fields are compared with the booking's GKONTO and the GKonto fields with its
    // KONTO. Tag and Monat are taken from DATUM at positions 0-1 and 3-4.
    const QString datum = ov_journalQ(b.DATUM);
    const QString gkonto = ov_journalQ(b.GKONTO);
    const QString konto = ov_journalQ(b.KONTO);
    auto asText = [&](const QString &stored, const char *label, int column) {
        c.compared = true;
        // A mismatch message reads "label= stored", for example "Tag= 05"; a match confirms the
        // field's column.
        if (typed != stored)
            c.mismatch = std::string(label) + "= " + stored.toStdString();
        else
            c.confirm.push_back(column);
    };
    auto asNumber = [&](const kel_xml2_str &stored, const char *label, int column) {
        c.compared = true;
        // Compared by value, so a typed "03" matches a stored "3".
        if (!sameNumber(typed, stored))
            c.mismatch = std::string(label) + "= " + stored.value_or("");
        else
            c.confirm.push_back(column);
    };
    // Soll shows the amount of SH "H", Haben that of SH "S". The message
    // names the stored amount as the field takes it (in cents, without the
    // point), so that what it says can be typed.
    auto asAmount = [&](const char *side, const char *label, int column, int other) {
        const bool mine = b.SH && *b.SH == side;
        const QString stored = mine && b.BETRAG ? ov_journalAmountDigits(*b.BETRAG) : QString();
        // An empty Soll on a booking whose amount is not on Soll's side is no comparison at all;
        // the window moves on to Haben.
        if (field == OVJ_SOLL && stored.isEmpty() && typed.isEmpty()) {
            c.toHaben = true;
            return;
        }
        c.compared = true;
        const std::optional<int64_t> cents = b.BETRAG ? kel_cents_read(*b.BETRAG) : std::nullopt;
        // If either side is empty, both must be empty. Otherwise the typed cents must equal the
        // stored amount as kel_cents_read reads it; an unreadable stored amount never matches.
        const bool same = typed.isEmpty() || stored.isEmpty() ? typed.isEmpty() && stored.isEmpty()
                                                              : cents && typed.toLongLong() == *cents;
        if (!same) {
            // For the side the booking does not carry, the message gives "0.00".
            c.mismatch = std::string(label) + "= " + (mine ? stored.toStdString() : std::string("0.00"));
            return;
        }
        c.confirm.push_back(column);
        // A typed amount that matches also confirms the other amount column, whose side the
        // booking leaves empty.
        if (!typed.isEmpty())
            c.confirm.push_back(other);
    };
    switch (field) {
    case OVJ_TAG:
        asText(datum.left(2), "Tag", 0);
        break;
    case OVJ_MONAT:
        asText(datum.mid(3, 2), "Monat", 0);
        break;
    case OVJ_KONTO_VZ:
        asText(gkonto.left(1), "Konto-VZ", 3);
        break;
    case OVJ_KONTO:
        asText(gkonto.mid(1, 4), "Konto", 3);
        break;
    case OVJ_KONTO_NZ:
        asNumber(b.GKONTO_NZ, "Konto-NZ", 3);
        break;
    case OVJ_SOLL:
        asAmount("H", "Soll", 6, 7);
        break;
    case OVJ_HABEN:
        asAmount("S", "Haben", 7, 6);
        break;
    case OVJ_GKONTO_VZ:
        asText(konto.left(1), "GKonto-VZ", 8);
        break;
    case OVJ_GKONTO:
        asText(konto.mid(1, 4), "GKonto", 8);
        break;
    case OVJ_GKONTO_NZ:
        asNumber(b.KONTO_NZ, "GKonto-NZ", 8);
        break;
    case OVJ_STKZ:
        asNumber(b.STKZ2, "Steuerkennzeichen", 9);
        break;
    case OVJ_BELEG:
        asText(QString::fromStdString(b.BELEG.value_or("")), "Beleg", 11);
        break;
    default:
        break;
    }
    return c;
}

int ov_journalCheckRoute(int field, const ovJournalFields &f, bool kontoJournal, bool kontoNzHidden,
                         bool gkontoNzHidden)
{
    // Return in check mode skips Jahr, Skonto, the U and KST fields. A konto journal goes from
    // Monat straight to Soll, an empty Soll goes on to Haben, and Haben returns to Soll while both
    // are empty. Text and any other field are off the route (-1).
    switch (field) {
    case OVJ_TAG:
        return OVJ_MONAT;
    case OVJ_MONAT:
        return kontoJournal ? OVJ_SOLL : OVJ_KONTO_VZ;
    case OVJ_KONTO_VZ:
        return OVJ_KONTO;
    case OVJ_KONTO:
        return kontoNzHidden ? OVJ_SOLL : OVJ_KONTO_NZ;
    case OVJ_KONTO_NZ:
        return OVJ_SOLL;
    case OVJ_SOLL:
        return f[OVJ_SOLL].isEmpty() ? OVJ_HABEN : OVJ_GKONTO_VZ;
    case OVJ_HABEN:
        return f[OVJ_SOLL].isEmpty() && f[OVJ_HABEN].isEmpty() ? OVJ_SOLL : OVJ_GKONTO_VZ;
    case OVJ_GKONTO_VZ:
        return OVJ_GKONTO;
    case OVJ_GKONTO:
        return gkontoNzHidden ? OVJ_STKZ : OVJ_GKONTO_NZ;
    case OVJ_GKONTO_NZ:
        return OVJ_STKZ;
    case OVJ_STKZ:
        return OVJ_BELEG;
    case OVJ_BELEG:
        return OVJ_TEXT;
    default:
        return -1;
    }
}
