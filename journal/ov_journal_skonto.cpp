// Cash-discount rules and the run over a document; see the header.
#include "journal/ov_journal_skonto.h"

#include "base/kel_cents.h"
#include "base/kel_format.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

bool ov_journalIsSkontoSource(const ov_xml_buchung &b)
{
    // An empty amount or a counter account that became a general-ledger
    // account must not make a source: such a pair would be created and
    // marked deleted on alternate runs, using up running numbers. Nor may a
    // text that is no amount: it would be copied into the pair's BETRAG.
    if (!b.SK_BETRAG || !b.KONTO || b.KONTO->empty() || (*b.KONTO)[0] == '0')
        return false;
    const std::optional<int64_t> cents = kel_cents_stored(*b.SK_BETRAG);
    return cents && *cents > 0;
}

namespace {

constexpr const char *umbuchungen = "Umbuchungen";

bool skontoPresent(const kel_xml2_str &s)
{
    return s && !s->empty();
}

// Sets a field and notes whether it differed.
void put(kel_xml2_str &field, const kel_xml2_str &value, bool &changed)
{
    if (field != value) {
        field = value;
        changed = true;
    }
}

struct PairValues {
    kel_xml2_str datum, gkonto, sh, betrag, konto, stkz2, stat2, beleg, text;
};

// The discount as the journal writes amounts; the source is a source only
// with an amount in the stored form.
std::string discount(const ov_xml_buchung &s)
{
    return kel_cents_text(kel_cents_stored(s.SK_BETRAG.value_or("")).value_or(0));
}

PairValues firstHalf(const ov_xml_buchung &s, const std::string &account)
{
    PairValues v;
    v.datum = s.DATUM;
    v.gkonto = s.KONTO;
    v.sh = std::string(s.SH && *s.SH == "S" ? "H" : "S");
    v.betrag = discount(s);
    v.konto = account;
    v.stkz2 = s.SK_STKZ;
    v.stat2 = s.STAT2;
    v.beleg = s.BELEG;
    v.text = "Skonto/" + s.TEXT.value_or("");
    return v;
}

PairValues secondHalf(const ov_xml_buchung &s, const std::string &account)
{
    PairValues v;
    v.datum = s.DATUM;
    v.gkonto = account;
    v.sh = s.SH;
    v.betrag = discount(s);
    v.konto = s.KONTO;
    v.beleg = s.BELEG;
    v.text = "Skonto/" + s.TEXT.value_or("");
    return v;
}

// A five-digit journal key: the journal of an account.
bool accountJid(const kel_xml2_str &jid)
{
    return jid && jid->size() == 5 && std::all_of(jid->begin(), jid->end(), [](char c) { return c >= '0' && c <= '9'; });
}

void apply(ov_xml_buchung &t, const PairValues &v, bool &changed)
{
    put(t.DATUM, v.datum, changed);
    put(t.GKONTO, v.gkonto, changed);
    // A pair filed in an account's journal is listed there by its GKONTO:
    // when the discount account changes (a date across a change of rates),
    // the booking moves with it and keeps its running number.
    if (accountJid(t.JID) && v.gkonto && t.JID != v.gkonto && accountJid(v.gkonto)) {
        const std::string seq = t.SEQ.value_or("");
        put(t.JID, v.gkonto, changed);
        put(t.SEQ, *v.gkonto + "/" + (seq.size() >= 8 ? seq.substr(seq.size() - 8) : seq), changed);
    }
    put(t.SH, v.sh, changed);
    put(t.BETRAG, v.betrag, changed);
    put(t.KONTO, v.konto, changed);
    put(t.STKZ2, v.stkz2, changed);
    put(t.STAT2, v.stat2, changed);
    put(t.BELEG, v.beleg, changed);
    put(t.TEXT, v.text, changed);
}

} // namespace

ovJournalSkontoResult ov_journalSkontoRun(ov_xml_buchungen &doc, int n, const ovJournalSkontoEnv &env)
{
    return ov_journalSkontoRun(doc, [n] { return n; }, env);
}

ovJournalSkontoResult ov_journalSkontoRun(ov_xml_buchungen &doc, const std::function<int()> &firstSeq,
                                          const ovJournalSkontoEnv &env)
{
    ovJournalSkontoResult r;
    auto &list = doc.BUCHUNGEN_LIST;

    // One pass over the period (the run follows every commit): how many
    // sources each id has, the bookings that carry an id in SID, and those
    // with a discount amount, of which the sources are. Only present ids
    // tie: a booking without BID is nobody's source.
    std::unordered_map<std::string_view, int> sources;
    std::vector<size_t> carriers, withDiscount;
    for (size_t i = 0; i < list.size(); ++i) {
        const ov_xml_buchung &b = *list[i];
        if (b.SK_BETRAG) {
            withDiscount.push_back(i);
            if (skontoPresent(b.BID) && ov_journalIsSkontoSource(b))
                ++sources[*b.BID];
        }
        if (skontoPresent(b.SID))
            carriers.push_back(i);
    }
    // Orphans: a pair booking whose SID names no source.
    for (const size_t i : carriers) {
        ov_xml_buchung *x = list[i].get();
        const auto it = sources.find(*x->SID);
        // Another booking than x itself must be the source.
        const int others = it == sources.end() ? 0 : it->second - (x->BID == x->SID && ov_journalIsSkontoSource(*x));
        if (others <= 0)
            put(x->DEL, std::string("1"), r.changed);
    }

    // The pair bookings of each source id in document order, kept up to
    // date as bookings are appended; the walk looks each source up once
    // instead of searching the whole document.
    std::unordered_map<std::string, std::vector<size_t>> pairs;
    for (const size_t i : carriers)
        pairs[*list[i]->SID].push_back(i);

    std::optional<int> n;
    // A new pair booking with its values; its running number and id are
    // given when it is appended.
    auto fresh = [](const std::string &sid, const PairValues &v) {
        auto t = ov_xml_buchung_new();
        t->JID = std::string(umbuchungen);
        t->SID = sid;
        bool unused = false;
        apply(*t, v, unused);
        t->PRF = std::string("1");
        return t;
    };
    auto append = [&](const std::string &sid, const PairValues &v) {
        auto t = fresh(sid, v);
        if (!n)
            n = firstSeq();
        t->SEQ = kel_format("%s/%08d", umbuchungen, (*n)++);
        t->BID = env.newBid();
        pairs[sid].push_back(list.size());
        list.push_back(std::move(t));
        r.changed = true;
    };
    // The half at found[k] (or a new one) as it would be stored with v:
    // its fault, if it has one.
    auto refusal = [&](const ov_xml_buchung &source, const std::vector<size_t> &found, size_t k,
                       const std::string &sid, const PairValues &v) -> std::optional<std::string> {
        if (!env.check)
            return std::nullopt;
        if (k >= found.size())
            return env.check(*fresh(sid, v), source);
        ov_xml_buchung t(*list[found[k]]);
        bool unused = false;
        apply(t, v, unused);
        return env.check(t, source);
    };

    // Bookings appended during the walk are never sources. Nothing the
    // walk does gives a booking a discount amount: the sources are among
    // those that had one, each told as the walk comes to it.
    for (const size_t i : withDiscount) {
        const ov_xml_buchung &s = *list[i];
        if (!ov_journalIsSkontoSource(s) || !skontoPresent(s.BID))
            continue;
        const bool supplier = env.vzLieferant != '\0' && (*s.KONTO)[0] == env.vzLieferant;
        const int account = env.skontoKonto ? env.skontoKonto(supplier ? "Lieferant" : "Kunde",
                                                               s.DATUM ? s.DATUM->c_str() : nullptr)
                                            : 0;
        if (account == 0) {
            ++r.withoutAccount;
            continue;
        }
        const std::string a = kel_format("%05d", account);
        const std::string sid = *s.BID;
        // A deleted source takes its pair along and never gets a new one.
        const bool deleted = skontoPresent(s.DEL);
        // Copies: appending may move the vector of this source's pair.
        const std::vector<size_t> found = pairs[sid];
        const PairValues first = firstHalf(s, a), second = secondHalf(s, a);
        // A pair that leaves the document (its source deleted) is not
        // booked again; any other is stored only as the journal's check
        // lets a booking be stored, both halves or neither.
        if (!deleted) {
            std::optional<std::string> fault = refusal(s, found, 0, sid, first);
            if (!fault)
                fault = refusal(s, found, 1, sid, second);
            if (fault) {
                if (r.refused++ == 0)
                    r.refusal = std::move(*fault);
                continue;
            }
        }
        if (!found.empty()) {
            apply(*list[found[0]], first, r.changed);
        } else if (!deleted) {
            append(sid, first);
        }
        if (found.size() >= 2) {
            apply(*list[found[1]], second, r.changed);
        } else if (!deleted) {
            // A new first half always brings a new second half.
            append(sid, second);
        }
        r.booked = true;
    }
    return r;
}
