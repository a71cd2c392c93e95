// Journals made at random of the bookings the journal makes, for the DATEV
// batch's tests: payments in the bank's and the cash journal, some with a
// discount, and bookings of the customer, supplier and transfer journals,
// each with or without its counter-booking, then the discount run, changes
// a user makes (a discount changed or taken away, a counter account made a
// general-ledger account, a booking deleted with what it takes along) and
// the run again, saved or not.
#pragma once

#include "base/kel_cents.h"
#include "base/kel_format.h"
#include "datafiles/ov_buchungen.h"
#include "journal/ov_journal_gegen.h"
#include "journal/ov_journal_rows.h"
#include "journal/ov_journal_skonto.h"

#include <map>
#include <random>
#include <string>
#include <vector>

namespace ov_test {

// What the journal's discount run needs: the SKR03 discount accounts,
// suppliers beginning with 7, ids "{n}".
struct SkontoEnv {
    int ids = 0;
    ovJournalSkontoEnv env()
    {
        ovJournalSkontoEnv e;
        e.vzLieferant = '7';
        e.skontoKonto = [](const char *type, const char *) { return std::string(type) == "Kunde" ? 8730 : 3730; };
        e.newBid = [this] { return newBid(); };
        return e;
    }
    std::string newBid() { return kel_format("{%d}", ++ids); }
};

// The tax keys a generated journal gives: a discount's, a booking's of the
// customer, supplier and transfer journals, and a counter-booking's typed
// in the journal's dialog (an int, -1 for none).
struct JournalKeys {
    std::vector<const char *> discount{"3", "9"};
    std::vector<const char *> booking{"9", "5"};
    std::vector<int> counter{3};
};

struct GeneratedJournal {
    std::unique_ptr<ov_xml_buchungen> doc;
    // The journal's balances in cents (Soll positive), accounts at 0 left
    // out: every booking entered that stands, KONTO on its side and GKONTO
    // on the other, and the discount of every payment that still carries
    // one between the customer or supplier and the discount account.
    std::map<std::string, int64_t> balances;
    int postings = 0; // each of them one posting
};

inline GeneratedJournal generateJournal(unsigned seed, const JournalKeys &keys = {})
{
    using B = ov_xml_buchung;
    const char *const banks[] = {"01200", "01000"};
    const char *const persons[] = {"40001", "40002", "40017", "70001", "70020"};
    const char *const ledger[] = {"08400", "04930", "01800", "03400"};
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto cents = [&] { return kel_cents_text(1 + pick(500000)); };
    auto pickOf = [&](const auto &v) { return v[pick(static_cast<int>(v.size()))]; };
    SkontoEnv ids;
    GeneratedJournal out;
    out.doc = ov_xml_buchungen_new();
    ov_xml_buchungen &doc = *out.doc;
    auto &list = doc.BUCHUNGEN_LIST;
    // What the user entered, each one posting: the bank and cash
    // journals' payments, and the first booking of every pair.
    std::vector<std::string> entered;
    std::vector<std::string> payments;
    const auto seq = [&](const std::string &jid) { return kel_format("%s/%08d", jid.c_str(), ov_journalNextSeq(doc)); };
    const auto day = [&] { return kel_format("%02d.03.2015", 1 + pick(31)); };

    const int count = 5 + pick(25);
    for (int i = 0; i < count; ++i) {
        auto b = ov_xml_buchung_new();
        b->BID = ids.newBid();
        b->DATUM = day();
        b->BETRAG = cents();
        b->SH = pick(2) ? "S" : "H";
        b->TEXT = kel_format("Buchung %d", i);
        b->BELEG = kel_format("B%d", i);
        const int kind = pick(4);
        if (kind < 2) {
            const std::string bank = banks[pick(2)];
            b->JID = bank;
            b->GKONTO = bank;
            b->KONTO = pick(3) ? persons[pick(5)] : ledger[pick(4)];
            if (pick(3)) {
                b->SK_BETRAG = kel_cents_text(1 + pick(5000));
                if (pick(2))
                    b->SK_STKZ = pickOf(keys.discount);
            }
            payments.push_back(*b->BID);
        } else {
            const std::string person = persons[pick(5)];
            b->JID = kind == 2 ? (person[0] == '4' ? "Kunden" : "Lieferanten") : "Umbuchungen";
            b->GKONTO = kind == 2 ? person : ledger[pick(4)];
            b->KONTO = ledger[pick(4)];
            if (pick(3))
                b->STKZ2 = pickOf(keys.booking);
        }
        b->SEQ = seq(*b->JID);
        entered.push_back(*b->BID);
        const bool counter = pick(4) > 0;
        if (counter)
            b->GID = ids.newBid();
        const B &stored = *b;
        list.push_back(std::move(b));
        // Made at once, or later from the journal's button: appended.
        // A payment's counter-booking stands in its counter account's
        // journal and carries no discount.
        if (counter) {
            auto c = ov_journalCounterOf(stored, ov_journalNextSeq(doc), pick(2) ? pickOf(keys.counter) : -1, -1);
            if (kind < 2) {
                c->JID = *stored.KONTO;
                c->SEQ = seq(*stored.KONTO);
            }
            list.push_back(std::move(c));
        }
    }

    const auto find = [&](const std::string &bid) -> B * {
        for (auto &b : list)
            if (b->BID && *b->BID == bid)
                return b.get();
        return nullptr;
    };
    const int runs = 1 + pick(3);
    for (int r = 0; r < runs; ++r) {
        ov_journalSkontoRun(doc, [&] { return ov_journalNextSeq(doc); }, ids.env());
        if (r + 1 == runs)
            break;
        // A change between runs; a discount or source once taken away
        // stays away, as a pair marked deleted stays so until the save.
        for (int c = pick(4); c > 0; --c) {
            B *s = find(payments[pick(static_cast<int>(payments.size()))]);
            switch (pick(4)) {
            case 0:
                if (s->SK_BETRAG && !s->DEL)
                    s->SK_BETRAG = kel_cents_text(1 + pick(5000));
                break;
            case 1: s->SK_BETRAG.reset(); break;
            case 2: {
                // The journal's save mirrors the change in the partner.
                s->KONTO = ledger[pick(4)];
                for (auto &b : list)
                    if (ov_journalIsPartner(*b, *s))
                        b->GKONTO = s->KONTO;
                break;
            }
            case 3: {
                const B cur = *s;
                for (auto &b : list)
                    if (ov_journalTiedTo(*b, cur))
                        b->DEL = "1";
                break;
            }
            }
        }
    }
    if (pick(2)) // saved: the bookings marked deleted leave the file
        std::erase_if(list, [](const auto &b) { return ov_journalDeleted(*b); });

    for (const std::string &bid : entered) {
        const B *b = find(bid);
        if (!b || ov_journalDeleted(*b))
            continue;
        const int64_t amount = *kel_cents_stored(*b->BETRAG) * (*b->SH == "S" ? 1 : -1);
        out.balances[*b->KONTO] += amount;
        out.balances[*b->GKONTO] -= amount;
        ++out.postings;
        if (ov_journalIsSkontoSource(*b)) {
            const int64_t discount = *kel_cents_stored(*b->SK_BETRAG) * (*b->SH == "S" ? 1 : -1);
            out.balances[*b->KONTO] += discount;
            out.balances[(*b->KONTO)[0] == '7' ? "03730" : "08730"] -= discount;
            ++out.postings;
        }
    }
    std::erase_if(out.balances, [](const auto &kv) { return kv.second == 0; });
    return out;
}

} // namespace ov_test
