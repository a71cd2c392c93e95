// Entries of the journal chooser.
#include "journal/ov_journal_chooser.h"

#include "base/kel_string.h"
#include "journal/ov_journal_lookups.h"
#include "journal/ov_journal_rows.h"

#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace {

// Five digits of a number above 0: the text of an account.
bool accountNumber(const std::string &text, int *out)
{
    if (text.size() != 5)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    *out = std::atoi(text.c_str());
    return *out > 0;
}

} // namespace

QStringList ov_journalChooserEntries(const ov_xml_buchungen *doc, int checkMode, const ovJournalLookups &lookups)
{
    std::vector<int> accounts;
    std::unordered_set<int> seen;
    auto add = [&](int n) {
        if (seen.insert(n).second)
            accounts.push_back(n);
    };
    for (int n : lookups.journalKonten())
        add(n);
    bool div = false;
    if (doc) {
        for (const auto &b : doc->BUCHUNGEN_LIST) {
            if (ov_journalDeleted(*b))
                continue;
            if (b->GKONTO && *b->GKONTO == OVJ_DIV)
                div = true;
            if (checkMode == 1) {
                const int jid = b->JID ? std::atoi(b->JID->c_str()) : 0;
                const bool prf = !b->PRF || *b->PRF == "0" || *b->PRF == "2";
                if (jid > 0 && prf)
                    add(jid);
            } else {
                int n = 0;
                if (b->GKONTO && accountNumber(*b->GKONTO, &n))
                    add(n);
            }
        }
    }
    QStringList out;
    if (checkMode == 0)
        out << QString::fromLatin1(OVJ_ALLE_MONAT) << QString::fromLatin1(OVJ_ALLE_JAHR);
    for (int n : accounts) {
        QString text = QString::asprintf("%05d", n);
        const std::optional<std::string> name =
            lookups.kontoName(lookups.typName(text.left(1).toInt()), text.right(4).toInt());
        if (name)
            text += u'/' + QString::fromStdString(*name);
        out << text;
    }
    out << QString::fromLatin1(OVJ_KUNDEN) << QString::fromLatin1(OVJ_LIEFERANTEN)
        << QString::fromLatin1(OVJ_UMBUCHUNGEN);
    if (div)
        out << QString::fromLatin1(OVJ_KORREKTUREN);
    return out;
}

int ov_journalFindEntry(const QStringList &entries, const QString &text)
{
    const std::string needle = text.toStdString();
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].startsWith(text))
            return i;
        if (kel_strcasestr(entries[i].toStdString().c_str(), needle.c_str()))
            return i;
    }
    return -1;
}
