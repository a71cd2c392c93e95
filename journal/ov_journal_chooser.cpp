// Entries of the journal chooser.
#include "journal/ov_journal_chooser.h"

#include "base/kel_string.h"
#include "journal/ov_journal_lookups.h"
#include "journal/ov_journal_rows.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <unordered_set>
#include <vector>

namespace {

// Five digits of a number above 0: the text of an account.
bool accountNumber(const std::string &text, int *out)
{
    // Exactly five ASCII digits; "00000" passes the digit test but is rejected below, since an
    // account must be above 0.
    if (text.size() != 5)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    *out = std::atoi(text.c_str());
    return *out > 0;
}

} // namespace

ovJournalChooserMark ov_journalChooserMark(const ov_xml_buchung &b, int checkMode)
{
    ovJournalChooserMark m;
    // A deleted booking gives the empty mark, so it counts neither as an account nor as a
    // correction.
    if (ov_journalDeleted(b))
        return m;
    // A correction is recognised by its counter account in every check mode.
    m.div = b.GKONTO && *b.GKONTO == OVJ_DIV;
    if (checkMode == 1) {
        // In check mode the account comes from JID; a JID that atoi cannot read gives 0 and so no
        // account.
        const int jid = b.JID ? std::atoi(b.JID->c_str()) : 0;
        // Only bookings still to check qualify: PRF absent, "0" or "2".
        const bool prf = !b.PRF || *b.PRF == "0" || *b.PRF == "2";
        if (jid > 0 && prf)
            m.account = jid;
    } else if (int n = 0; b.GKONTO && accountNumber(*b.GKONTO, &n)) {
        m.account = n;
    }
    return m;
}

namespace {

void chooserCountIn(ovJournalChooserTally &t, const ovJournalChooserMark &m, size_t at)
{
    t.div += m.div ? 1 : 0;
    if (m.account > 0) {
        // A new account starts at count 0 with `at` as its first booking; an existing one keeps
        // its entry, and min keeps the earliest place, e.g. first 7 and `at` 3 gives 3.
        auto [it, fresh] = t.accounts.try_emplace(m.account, ovJournalChooserTally::Account{0, at});
        ++it->second.count;
        it->second.first = std::min(it->second.first, at);
    }
}

} // namespace

ovJournalChooserTally ov_journalChooserTally(const ov_xml_buchungen *doc, int checkMode)
{
    ovJournalChooserTally t;
    t.checkMode = checkMode;
    t.doc = doc;
    if (!doc)
        return t;
    // Room for the bookings of many commits: adding one never copies the
    // marks of the whole period.
    t.marks.reserve(doc->BUCHUNGEN_LIST.size() + 1024);
    for (size_t i = 0; i < doc->BUCHUNGEN_LIST.size(); ++i) {
        t.marks.push_back(ov_journalChooserMark(*doc->BUCHUNGEN_LIST[i], checkMode));
        chooserCountIn(t, t.marks.back(), i);
    }
    return t;
}

bool ov_journalChooserApply(ovJournalChooserTally &t, const ov_xml_buchungen *from, const ov_xml_buchungen &to,
                            const std::vector<size_t> &written)
{
    const size_t before = from ? from->BUCHUNGEN_LIST.size() : 0;
    const size_t after = to.BUCHUNGEN_LIST.size();
    // The tally must have been counted over `from`, with one mark per booking, and a write may
    // only keep or add bookings, never take any away.
    if (t.doc != from || t.marks.size() != before || after < before)
        return false;
    // Out before in: an account that one booking leaves and another brings
    // stays counted right. Where the first booking of an account leaves it
    // and others still bring it, the next first is not known without
    // reading them.
    std::vector<std::pair<size_t, ovJournalChooserMark>> in;
    for (size_t at : written) {
        // Places at or past `before` are new bookings; the loop below counts them.
        if (at >= before)
            continue;
        const ovJournalChooserMark now = ov_journalChooserMark(*to.BUCHUNGEN_LIST[at], t.checkMode);
        const ovJournalChooserMark was = t.marks[at];
        if (now == was)
            continue;
        t.div -= was.div ? 1 : 0;
        if (was.account > 0) {
            auto it = t.accounts.find(was.account);
            // The tally disagrees with its own marks, so it cannot be patched.
            if (it == t.accounts.end() || it->second.count == 0)
                return false;
            if (--it->second.count == 0)
                t.accounts.erase(it);
            else if (it->second.first == at)
                return false;
        }
        t.marks[at] = now;
        in.emplace_back(at, now);
    }
    // The new marks are counted only after every old mark is out, so a changed first place is
    // taken from all of them.
    for (const auto &[at, m] : in)
        chooserCountIn(t, m, at);
    for (size_t at = before; at < after; ++at) {
        t.marks.push_back(ov_journalChooserMark(*to.BUCHUNGEN_LIST[at], t.checkMode));
        chooserCountIn(t, t.marks.back(), at);
    }
    // From here on the tally belongs to `to`, so the next write must pass `to` as its `from`.
    t.doc = &to;
    return true;
}

QStringList ov_journalChooserEntries(const ovJournalChooserTally &t, const ovJournalLookups &lookups)
{
    std::vector<int> accounts;
    std::unordered_set<int> seen;
    // The chart's accounts come first, in the chart's order, each only once.
    for (int n : lookups.journalKonten())
        if (seen.insert(n).second)
            accounts.push_back(n);
    // The bookings' accounts after the chart's, in the order the file
    // brings them first.
    std::vector<std::pair<size_t, int>> booked;
    booked.reserve(t.accounts.size());
    for (const auto &[n, a] : t.accounts)
        if (!seen.count(n))
            booked.emplace_back(a.first, n);
    // Pairs sort by the first booking's place; no two accounts can share one, since each booking
    // brings at most one account.
    std::sort(booked.begin(), booked.end());
    for (const auto &[first, n] : booked)
        accounts.push_back(n);
    QStringList out;
    // The two views appear only in normal entry, not in either check mode.
    if (t.checkMode == 0)
        out << QString::fromLatin1(OVJ_ALLE_MONAT) << QString::fromLatin1(OVJ_ALLE_JAHR);
    for (int n : accounts) {
        // Zero-padded to five digits; the first digit picks the type and the last four the account
        // number, e.g. 12345 gives type 1 and 2345.
        QString text = QString::asprintf("%05d", n);
        const std::optional<std::string> name =
            lookups.kontoName(lookups.typName(text.left(1).toInt()), text.right(4).toInt());
        if (name)
            text += u'/' + QString::fromStdString(*name);
        out << text;
    }
    out << QString::fromLatin1(OVJ_KUNDEN) << QString::fromLatin1(OVJ_LIEFERANTEN)
        << QString::fromLatin1(OVJ_UMBUCHUNGEN);
    // The corrections entry appears only when at least one booking is a correction.
    if (t.div > 0)
        out << QString::fromLatin1(OVJ_KORREKTUREN);
    return out;
}

QStringList ov_journalChooserEntries(const ov_xml_buchungen *doc, int checkMode, const ovJournalLookups &lookups)
{
    return ov_journalChooserEntries(ov_journalChooserTally(doc, checkMode), lookups);
}

int ov_journalFindEntry(const QStringList &entries, const QString &text)
{
    const std::string needle = text.toStdString();
    for (int i = 0; i < entries.size(); ++i) {
        // Each entry is tested for a prefix and then for a case-insensitive substring before
        // moving on, so an earlier substring match beats a later prefix match.
        if (entries[i].startsWith(text))
            return i;
        if (kel_strcasestr(entries[i].toStdString().c_str(), needle.c_str()))
            return i;
    }
    return -1;
}
