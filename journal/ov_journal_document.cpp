// The bookings document as the journal writes it.
#include "journal/ov_journal_document.h"

#include "base/kel_cents.h"
#include "journal/ov_journal_entry.h"

#include <QUuid>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

ovJournalBidSource &bidSource()
{
    // A single source for the whole process, empty until a test sets one.
    static ovJournalBidSource source;
    return source;
}

bool documentPresent(const kel_xml2_str &s)
{
    return s && !s->empty();
}

} // namespace

std::string ov_journalNewBid()
{
    // An empty function tests false, so without a set source the id is a braced, lower-case system
    // UUID.
    if (const ovJournalBidSource &s = bidSource())
        return s();
    return QUuid::createUuid().toString(QUuid::WithBraces).toLower().toStdString();
}

ovJournalBidSource ov_journalSetBidSource(ovJournalBidSource source)
{
    // The old source is handed back to the caller so a test can put it back afterwards.
    ovJournalBidSource old = std::move(bidSource());
    bidSource() = std::move(source);
    return old;
}

int ov_journalAssignMissingBids(ov_xml_buchungen &doc)
{
    int given = 0;
    for (auto &b : doc.BUCHUNGEN_LIST) {
        // An absent BID and an empty one both count as missing.
        if (!documentPresent(b->BID)) {
            b->BID = ov_journalNewBid();
            ++given;
        }
    }
    return given;
}

std::unique_ptr<ov_xml_buchung> ov_journalMirror(const ov_xml_buchung &rec, bool accountJournal, int gegenStKz,
                                                 int gegenKST)
{
    auto m = std::make_unique<ov_xml_buchung>(rec);
    m->PRF = "1";
    // The counter-booking carries no cash discount.
    m->SK_BETRAG.reset();
    m->SK_STKZ.reset();
    m->KONTO = rec.GKONTO;
    m->KONTO_NZ = rec.GKONTO_NZ;
    m->GKONTO = rec.KONTO;
    m->GKONTO_NZ = rec.KONTO_NZ;
    // Only "H" becomes "S"; "S", any other text and an absent SH all give "H".
    m->SH = rec.SH && *rec.SH == "H" ? "S" : "H";
    if (rec.JID && !rec.JID->empty() && (*rec.JID)[0] == '0') {
        m->STKZ.reset();
        m->STKZ2.reset();
    }
    if (!accountJournal) {
        // -1 from the dialog leaves the field absent; any other value is written as its decimal
        // text.
        m->STKZ2 = gegenStKz == -1 ? kel_xml2_str() : kel_xml2_str(std::to_string(gegenStKz));
        m->STAT2 = gegenKST == -1 ? kel_xml2_str() : kel_xml2_str(std::to_string(gegenKST));
    }
    return m;
}

kel_xml2_str ov_journalMirrorJid(const ov_xml_buchung &mirror, const ov_xml_buchung &rec, bool ownJournal)
{
    return ownJournal ? mirror.GKONTO : rec.JID;
}

void ov_journalMirrorOntoPartner(ov_xml_buchung &mirror, const ov_xml_buchung &partner)
{
    mirror.BID = partner.BID;
    mirror.GID = partner.GID;
    const std::string jid = mirror.JID.value_or("");
    std::string seq = partner.SEQ.value_or("");
    // SEQ is moved to the mirror's journal by keeping what follows the first jid.size() + 1
    // characters, e.g. JID "01200" and SEQ "01000/7" give "01200/7"; an empty SEQ gives "01200/".
    if (seq.compare(0, jid.size(), jid) != 0)
        seq = jid + "/" + (seq.size() > jid.size() + 1 ? seq.substr(jid.size() + 1) : std::string());
    mirror.SEQ = seq;
    mirror.STAT1 = partner.STAT1;
    mirror.STAT2 = partner.STAT2;
    mirror.BELEG = partner.BELEG;
    mirror.TEXT = partner.TEXT;
    // Only a partner whose GKONTO begins with '0' keeps the mirror's own STKZ and STKZ2.
    if (!partner.GKONTO || partner.GKONTO->empty() || (*partner.GKONTO)[0] != '0') {
        mirror.STKZ.reset();
        mirror.STKZ2 = partner.STKZ2;
    }
}

void ov_journalComputeSums(ov_xml_buchungen &doc)
{
    struct Sum {
        std::string jid;
        int64_t soll = 0, haben = 0;
    };
    std::vector<Sum> sums;
    // Keyed by the bookings' own texts, which outlive the map: looking a
    // booking's journal up makes no key of its own.
    std::unordered_map<std::string_view, size_t> at;
    int64_t soll = 0, haben = 0;
    for (const auto &b : doc.BUCHUNGEN_LIST) {
        // An absent JID and an empty one both give the empty view, so they share one sum.
        const std::string_view jid = b->JID ? std::string_view(*b->JID) : std::string_view();
        auto it = at.find(jid);
        if (it == at.end()) {
            it = at.emplace(jid, sums.size()).first;
            // The sum is made before SH and BETRAG are checked, so a journal with no countable
            // booking still gets a SUMME of zero.
            sums.push_back({std::string(jid)});
        }
        // Only the first character of SH decides, so "Soll" counts as S.
        const bool s = b->SH && !b->SH->empty() && (*b->SH)[0] == 'S';
        const bool h = b->SH && !b->SH->empty() && (*b->SH)[0] == 'H';
        if (!b->BETRAG || !(s || h))
            continue;
        // An amount kel_cents_read cannot read adds 0 cents.
        const int64_t cents = kel_cents_read(*b->BETRAG).value_or(0);
        int64_t &mine = s ? sums[it->second].soll : sums[it->second].haben;
        mine = kel_cents_add(mine, cents);
        int64_t &total = s ? soll : haben;
        total = kel_cents_add(total, cents);
    }
    // The sums are rebuilt from scratch, so stale journals do not survive.
    doc.SUMMEN_LIST.clear();
    for (const Sum &s : sums) {
        auto r = ov_xml_summe_new();
        r->KONTO = s.jid;
        r->SOLL = kel_cents_text(s.soll);
        r->HABEN = kel_cents_text(s.haben);
        doc.SUMMEN_LIST.push_back(std::move(r));
    }
    doc.SOLL_TOTAL = kel_cents_text(soll);
    doc.HABEN_TOTAL = kel_cents_text(haben);
}

int ov_journalIncompleteField(const ov_xml_buchung &b)
{
    // The checks run in this order and the first failing one is reported, so a booking missing
    // both date and amount blames the date.
    if (!documentPresent(b.DATUM))
        return OVJ_TAG;
    if (!ov_journalNamesAccount(b.GKONTO))
        return OVJ_KONTO;
    if (!ov_journalNamesAccount(b.KONTO))
        return OVJ_GKONTO;
    if (!documentPresent(b.SH) || !documentPresent(b.BETRAG))
        return OVJ_SOLL;
    return -1;
}

int ov_journalUncheckedCount(const ov_xml_buchungen &doc)
{
    int n = 0;
    for (const auto &b : doc.BUCHUNGEN_LIST)
        n += ov_journalUnchecked(*b) && !ov_journalDeleted(*b);
    return n;
}

int ov_journalBookingCount(const ov_xml_buchungen &doc)
{
    int n = 0;
    for (const auto &b : doc.BUCHUNGEN_LIST)
        n += !ov_journalDeleted(*b);
    return n;
}

int ov_journalDropDeleted(ov_xml_buchungen &doc)
{
    auto &list = doc.BUCHUNGEN_LIST;
    const size_t before = list.size();
    // remove_if keeps the remaining bookings in their order.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto &b) { return ov_journalDeleted(*b); }),
               list.end());
    return static_cast<int>(before - list.size());
}

kel_xml2_list<ov_xml_einstellung> ov_journalDefaultSettings()
{
    kel_xml2_list<ov_xml_einstellung> list;
    for (int i = 1; i <= 17; ++i) {
        auto e = ov_xml_einstellung_new();
        e->EID = std::to_string(i);
        e->EVL = "0";
        list.push_back(std::move(e));
    }
    return list;
}

ov_xml_einstellung *ov_journalSetting(kel_xml2_list<ov_xml_einstellung> &list, int eid)
{
    // The first setting whose EID reads as eid wins; an absent EID is skipped, and one atoi cannot
    // read counts as 0.
    for (auto &e : list)
        if (e->EID && std::atoi(e->EID->c_str()) == eid)
            return e.get();
    return nullptr;
}

void ov_journalTakeSettings(kel_xml2_list<ov_xml_einstellung> &window,
                            const kel_xml2_list<ov_xml_einstellung> &stored)
{
    for (const auto &s : stored) {
        if (!s->EID)
            continue;
        // The EVL is copied as it is, an absent one included.
        if (ov_xml_einstellung *w = ov_journalSetting(window, std::atoi(s->EID->c_str())))
            w->EVL = s->EVL;
    }
}
