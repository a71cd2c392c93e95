// Counter-booking pairs and tied bookings by their ids.
#include "journal/ov_journal_gegen.h"

#include "journal/ov_journal_document.h"

#include <QString>

bool ov_journalIsPartner(const ov_xml_buchung &p, const ov_xml_buchung &q)
{
    return ov_journalIdEqual(p.GID, q.BID) || ov_journalIdEqual(q.GID, p.BID);
}

std::unique_ptr<ov_xml_buchung> ov_journalCounterOf(const ov_xml_buchung &s, int seq, int stkz, int kst)
{
    // The mirror a commit makes of a new row, with the dialog's keys; a
    // stored booking's keeps its own STKZ in every journal, and is nobody's
    // discount pair nor deleted.
    std::unique_ptr<ov_xml_buchung> n = ov_journalMirror(s, false, stkz, kst);
    n->STKZ = s.STKZ;
    n->SID.reset();
    n->DEL.reset();
    n->BID = s.GID;
    n->GID = s.BID;
    n->JID = s.JID;
    n->SEQ = QString::asprintf("%s/%08d", s.JID.value_or("").c_str(), seq).toStdString();
    return n;
}

bool ov_journalTiedTo(const ov_xml_buchung &b, const ov_xml_buchung &cur)
{
    return ov_journalIdEqual(b.BID, cur.BID) || ov_journalIdEqual(b.GID, cur.BID) ||
           ov_journalIdEqual(b.BID, cur.GID) || ov_journalIdEqual(b.SID, cur.BID) ||
           ov_journalIdEqual(b.SID, cur.GID);
}

std::vector<const ov_xml_buchung *> ov_journalTurnSides(ov_xml_buchungen &doc, const ov_xml_buchung &rec)
{
    // The ids first: rec may be one of the bookings turned.
    const kel_xml2_str bid = rec.BID, gid = rec.GID;
    std::vector<const ov_xml_buchung *> turned;
    for (auto &b : doc.BUCHUNGEN_LIST) {
        if (ov_journalIdEqual(b->BID, bid) || ov_journalIdEqual(b->GID, bid) || ov_journalIdEqual(b->SID, bid) ||
            ov_journalIdEqual(b->SID, gid)) {
            b->SH = b->SH && *b->SH == "S" ? "H" : "S";
            turned.push_back(b.get());
        }
    }
    return turned;
}

bool ov_journalRowEmptyForDelete(const ovJournalRow &row, bool accountJournal)
{
    for (int c : {0, 1, 2, 3, 5, 6, 7, 8, 4, 9, 10, 11, 12}) {
        if (c == 3 && accountJournal)
            continue;
        if (!row[static_cast<size_t>(c)].isEmpty())
            return false;
    }
    return true;
}
