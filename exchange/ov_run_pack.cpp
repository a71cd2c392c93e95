// Building the period pack from a period directory. Every file is read with
// the company key; the period's own files are never written.
#include "exchange/ov_run_pack.h"

#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_dirs.h"
#include "base/kel_datadir.h"
#include "base/kel_format.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "xml/kel_xml2_diff.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The location that every error pushed in this file names.
#define PACK_LOC KEL_LOC_FN("kelqOV::onRunOut")

// Bookings of these journals are paired in pass 1 and turned to the data centre's side in pass 2;
// a match must be exact, case included.
const char *const kPartnerJournals[] = {"Umbuchungen", "Kunden", "Lieferanten"};

bool isPartner(const kel_xml2_str &jid)
{
    if (!jid)
        return false;
    return std::any_of(std::begin(kPartnerJournals), std::end(kPartnerJournals),
                       [&](const char *j) { return *jid == j; });
}

// Present and not empty: what the writer would write.
bool has(const kel_xml2_str &s)
{
    return s && !s->empty();
}

// Two absent texts are equal; an absent one differs from any present one.
bool same(const kel_xml2_str &a, const kel_xml2_str &b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

const char *packText(const kel_xml2_str &s)
{
    return s ? s->c_str() : "";
}

// The chart template of a KPLAN value, NULL for none.
const char *chartTemplate(const kel_xml2_str &kplan)
{
    if (!kplan)
        return nullptr;
    // KEL_DD_CHART_OWN is compared as a pointer; for it, as for an absent KPLAN, there is no
    // template, and without a previous period ov_runPackBuild sends the accounts whole.
    const char *file = ov_konten_templateOf(*kplan);
    return file == KEL_DD_CHART_OWN ? nullptr : file;
}

// Copies field by field through the descriptor table into a new record; the source is left as it
// is.
template <class R> std::unique_ptr<R> copyOf(const R &source, const kel_xml2_el_desc *table)
{
    auto c = std::make_unique<R>();
    kel_xml2_el_desc_el_copy(c.get(), &source, table, 0);
    return c;
}

// A text of a few fields in which absent and empty differ, for lookups.
std::string keyOf(std::initializer_list<const kel_xml2_str *> fields)
{
    // Each field adds \x02 and its text when present or \x01 when absent, then a NUL: absent gives
    // "\x01\0", empty gives "\x02\0", and ("ab","c") differs from ("a","bc").
    std::string k;
    for (const kel_xml2_str *f : fields) {
        if (*f) {
            k += '\x02';
            k += **f;
        } else {
            k += '\x01';
        }
        k += '\0';
    }
    return k;
}

// Pass 1: each unlinked partner booking is linked with the first unlinked
// booking of its journal that mirrors it (accounts crossed, other side).
void linkPairs(kel_xml2_list<ov_xml_buchung> &list)
{
    // Partner bookings by journal, date, accounts, amount and text, in file
    // order: a period holds bookings by the hundred thousand.
    std::unordered_map<std::string, std::vector<ov_xml_buchung *>> byKey;
    // The index puts GKONTO before KONTO and the lookup below puts KONTO first, so a booking on
    // 1000 against 2000 finds those on 2000 against 1000.
    for (auto &b : list)
        if (isPartner(b->JID))
            byKey[keyOf({&b->JID, &b->DATUM, &b->GKONTO, &b->KONTO, &b->BETRAG, &b->TEXT})].push_back(b.get());
    for (auto &a : list) {
        // An empty GID counts as unlinked.
        if (!isPartner(a->JID) || has(a->GID))
            continue;
        auto it = byKey.find(keyOf({&a->JID, &a->DATUM, &a->KONTO, &a->GKONTO, &a->BETRAG, &a->TEXT}));
        if (it == byKey.end())
            continue;
        for (ov_xml_buchung *b : it->second) {
            // A booking never takes itself, as its SH equals its own; a booking linked earlier in
            // this loop already has a GID and is passed over.
            if (has(b->GID) || same(b->SH, a->SH))
                continue;
            a->GID = b->BID;
            b->GID = a->BID;
            break;
        }
    }
}

// B's first field takes A's second, A's first takes B's second; both second
// fields are emptied.
void handOver(ov_xml_buchung &a, ov_xml_buchung &b, kel_xml2_str ov_xml_buchung::*first,
              kel_xml2_str ov_xml_buchung::*second)
{
    // Both second fields are read before any first field is written: with STKZ2 "x" on a and "y"
    // on b, b gets STKZ "x" and a gets STKZ "y".
    kel_xml2_str fromA = a.*second;
    kel_xml2_str fromB = b.*second;
    b.*first = std::move(fromA);
    a.*first = std::move(fromB);
    (a.*second).reset();
    (b.*second).reset();
}

} // namespace

std::string ov_runPackUserdata(int fkn, int jahr, int von, int bis, const std::string &versandart)
{
    // fkn 42, jahr 123, von 4, bis 4 and versandart "X" give "000042;0123;04;00;X".
    return kel_format("%06d;%04d;%02d;%02d;%s", fkn, jahr, von, bis == von ? 0 : bis, versandart.c_str());
}

std::optional<std::string> ov_runPreviousPeriod(const std::string &datHome, int fkn, int jahr, int von, int bis)
{
    // The previous period is the name just before the current one in the order kelq_ov_zrDirs
    // gives; there is none when the current one is not listed or comes first.
    const std::vector<std::string> names = kelq_ov_zrDirs(datHome, fkn);
    const std::string current = kelq_ov_periodName(jahr, von, bis);
    auto at = std::find(names.begin(), names.end(), current);
    if (at == names.end() || at == names.begin())
        return std::nullopt;
    return *(at - 1);
}

int ov_runPackBookings(kel_xml2_list<ov_xml_buchung> &source, kel_xml2_list<ov_xml_buchung> &pack, FILE *debug)
{
    // The links are written into source, so the copies made below carry them.
    linkPairs(source);

    // Pass 2: the copy, partner journals seen from the data centre's side.
    std::unordered_set<std::string> gids;
    // Only the debug line below uses these: it prints a non-partner booking whose BID no GID
    // names, or one without a BID when every booking has a GID.
    bool someWithoutGid = false;
    for (const auto &b : source) {
        if (b->GID)
            gids.insert(*b->GID);
        else
            someWithoutGid = true;
    }
    for (const auto &b : source) {
        auto c = copyOf(*b, ov_xml_buchung_desc);
        if (isPartner(b->JID)) {
            // A partner booking without both accounts stops the copy; pack keeps the bookings
            // copied before it, and ov_runPackBuild returns no pack.
            if (!has(b->KONTO) || !has(b->GKONTO))
                return OV_RUN_PACK_NO_ACCOUNT;
            std::swap(c->KONTO, c->GKONTO);
            // SH "S" becomes "H"; "H", any other text and an absent SH become "S".
            c->SH = (b->SH && *b->SH == "S") ? "H" : "S";
        } else if (debug) {
            const bool named = b->BID ? gids.count(*b->BID) > 0 : someWithoutGid;
            if (!named)
                std::fprintf(debug, "DEBUG: %s %s %s\n", packText(b->GKONTO), packText(b->KONTO), packText(b->BETRAG));
        }
        pack.push_back(std::move(c));
    }

    // Pass 3: tax keys and cost centres go to the partner booking.
    std::unordered_map<std::string, ov_xml_buchung *> byBid;
    std::unordered_map<std::string, std::vector<ov_xml_buchung *>> bySid;
    for (auto &b : pack) {
        // emplace keeps the first booking of each BID.
        if (b->BID)
            byBid.emplace(*b->BID, b.get());
        if (b->SID) {
            auto &v = bySid[*b->SID];
            // Only the first two bookings of a SID are kept, which is enough to find one other
            // than a given booking.
            if (v.size() < 2)
                v.push_back(b.get());
        }
    }
    auto partnerOf = [&](const ov_xml_buchung &a) -> ov_xml_buchung * {
        // This is called only after has(a.GID), so GID holds a value here.
        auto it = byBid.find(*a.GID);
        return it == byBid.end() ? nullptr : it->second;
    };
    for (auto &a : pack) {
        if (!isPartner(a->JID))
            continue;
        // The GID hand-over empties a's STKZ2, so the SID hand-over below runs only when this one
        // did not; when the loop later reaches b, its STKZ2 is empty too and nothing goes back.
        if (has(a->GID) && has(a->STKZ2))
            if (ov_xml_buchung *b = partnerOf(*a))
                handOver(*a, *b, &ov_xml_buchung::STKZ, &ov_xml_buchung::STKZ2);
        if (has(a->GID) && has(a->STAT2))
            if (ov_xml_buchung *b = partnerOf(*a))
                handOver(*a, *b, &ov_xml_buchung::STAT1, &ov_xml_buchung::STAT2);
        if (has(a->SID) && has(a->STKZ2)) {
            // When a is not among the two kept, the first of them takes its key.
            for (ov_xml_buchung *b : bySid[*a->SID]) {
                if (b != a.get()) {
                    handOver(*a, *b, &ov_xml_buchung::STKZ, &ov_xml_buchung::STKZ2);
                    break;
                }
            }
        }
    }

    // Pass 4: the partner journals keep their keys in the second fields.
    for (auto &a : pack) {
        if (!isPartner(a->JID))
            continue;
        // has() leaves an empty STKZ or STAT1 where it is; the reset is needed because a
        // moved-from optional still holds a value.
        if (has(a->STKZ)) {
            a->STKZ2 = std::move(a->STKZ);
            a->STKZ.reset();
        }
        if (has(a->STAT1)) {
            a->STAT2 = std::move(a->STAT1);
            a->STAT1.reset();
        }
    }
    return OV_RUN_PACK_OK;
}

std::unique_ptr<ov_xml_pack> ov_runPackBuild(const ov_runPackInput &in, int *rc, kel_el_estack *st)
{
    *rc = OV_RUN_PACK_FAILED;
    // rc stays OV_RUN_PACK_FAILED on every read or diff failure; only the bookings step sets
    // OV_RUN_PACK_NO_ACCOUNT.
    const char *key = in.key.c_str();
    const std::string firmaDir = kelq_ov_firmaDir(in.datHome, in.fkn);
    const std::string dir = kelq_ov_zrDir(in.datHome, in.fkn, in.jahr, in.von, in.bis);
    const std::optional<std::string> prevName = ov_runPreviousPeriod(in.datHome, in.fkn, in.jahr, in.von, in.bis);
    // prev is empty without a previous period and is read only when prevName is set.
    const std::string prev = prevName ? firmaDir + "/" + *prevName : std::string();

    auto pack = ov_xml_pack_new();
    pack->OV_VERSION = kelq_ovVersion;
    pack->OV_OS = in.osName;
    // The caller's INFO is copied, not changed; the copy's KEL_XML2_MAIN is dropped, and KEL_MSG
    // is set only for a message that is not empty.
    pack->INFO = in.info ? copyOf(*in.info, ov_xml_info_desc) : ov_xml_info_new();
    pack->INFO->KEL_XML2_MAIN.reset();
    pack->INFO->RETURN_MAIL = in.email;
    pack->INFO->KEL_MSG.reset();
    if (in.message && !in.message->empty())
        pack->INFO->KEL_MSG = in.message;

    // Company.
    auto firma = ov_xml_firma_read(dir + "/" + KEL_DD_FIRMA, key, st);
    if (!firma) {
        kel_err_push(st, -1, "%s: read %s fails", PACK_LOC, KEL_DD_FIRMA);
        return nullptr;
    }
    // With a previous period only what changed in the company goes into the pack; without a change
    // the pack takes no FIRMA.
    if (prevName) {
        auto old = ov_xml_firma_read(prev + "/" + KEL_DD_FIRMA, key, st);
        if (!old) {
            kel_err_push(st, -1, "%s: read %s fails", PACK_LOC, KEL_DD_FIRMA);
            return nullptr;
        }
        auto delta = ov_xml_firma_new();
        int changed = 0;
        if (kel_xml2_diff2(delta.get(), &changed, old.get(), firma.get(), ov_xml_firma_desc, "*", 0, st)) {
            kel_err_push(st, -1, "%s: kel_xml_diff() fails", PACK_LOC);
            return nullptr;
        }
        if (changed && delta->FIRMA)
            pack->FIRMA = std::move(delta->FIRMA);
    } else if (firma->FIRMA) {
        pack->FIRMA = copyOf(*firma->FIRMA, f_xml_firma_desc);
    }
    // KPLAN comes from the current period's company and is absent when it has no FIRMA.
    const kel_xml2_str kplan = firma->FIRMA ? firma->FIRMA->KPLAN : std::nullopt;

    // Accounts: against the previous period, or the chart template.
    auto konten = ov_xml_konten_read(dir + "/" + KEL_DD_KONTEN, key, st);
    if (!konten) {
        kel_err_push(st, -1, "%s: read %s fails", PACK_LOC, KEL_DD_KONTEN);
        return nullptr;
    }
    std::unique_ptr<ov_xml_konten> kontenBase;
    if (prevName) {
        kontenBase = ov_xml_konten_read(prev + "/" + KEL_DD_KONTEN, key, st);
        if (!kontenBase) {
            kel_err_push(st, -1, "%s: read %s fails", PACK_LOC, KEL_DD_KONTEN);
            return nullptr;
        }
    } else if (const char *tpl = chartTemplate(kplan)) {
        const std::string path = kel_dd_path(in.datHome, KEL_DD_ETC, tpl);
        kontenBase = ov_xml_konten_read(path, key, st);
        if (!kontenBase) {
            kel_err_push(st, -1, "%s: read %s fails", PACK_LOC, path.c_str());
            return nullptr;
        }
    }
    // An unchanged chart leaves KONTEN_LIST empty; with no base at all every account goes.
    if (kontenBase) {
        auto delta = ov_xml_konten_new();
        int changed = 0;
        if (kel_xml2_diff2(delta.get(), &changed, kontenBase.get(), konten.get(), ov_xml_konten_desc, "*", 0, st)) {
            kel_err_push(st, -1, "%s: kel_xml_diff() fails", PACK_LOC);
            return nullptr;
        }
        if (changed)
            pack->KONTEN_LIST = std::move(delta->KONTEN_LIST);
    } else {
        pack->KONTEN_LIST = std::move(konten->KONTEN_LIST);
    }

    // Cost centres: against the previous period or an empty list.
    auto kst = ov_xml_kostenstellen_read(dir + "/" + KEL_DD_KOSTENSTELLEN, key, st);
    if (!kst) {
        kel_err_push(st, -1, "%s: read %s fails", PACK_LOC, KEL_DD_KOSTENSTELLEN);
        return nullptr;
    }
    // Without a previous period the diff runs against an empty list.
    auto kstBase = ov_xml_kostenstellen_new();
    if (prevName) {
        kstBase = ov_xml_kostenstellen_read(prev + "/" + KEL_DD_KOSTENSTELLEN, key, st);
        if (!kstBase) {
            kel_err_push(st, -1, "%s: read %s fails", PACK_LOC, KEL_DD_KOSTENSTELLEN);
            return nullptr;
        }
    }
    {
        auto delta = ov_xml_kostenstellen_new();
        int changed = 0;
        if (kel_xml2_diff2(delta.get(), &changed, kstBase.get(), kst.get(), ov_xml_kostenstellen_desc, "*", 0, st)) {
            kel_err_push(st, -1, "%s: kel_xml_diff() fails", PACK_LOC);
            return nullptr;
        }
        // No change leaves KOSTENSTELLEN_LIST as it was.
        if (changed)
            pack->KOSTENSTELLEN_LIST = std::move(delta->KOSTENSTELLE_LIST);
    }

    // Bookings.
    auto buchungen = ov_xml_buchungen_read(dir + "/" + OV_BUCHUNGEN_FILE, key, st);
    if (!buchungen) {
        kel_err_push(st, -1, "%s: ov_xml_buchungen_read() fails", PACK_LOC);
        return nullptr;
    }
    // A partner booking without accounts gives OV_RUN_PACK_NO_ACCOUNT, and the partly filled pack
    // is dropped.
    if (ov_runPackBookings(buchungen->BUCHUNGEN_LIST, pack->BUCHUNGEN_LIST, in.debug) != OV_RUN_PACK_OK) {
        *rc = OV_RUN_PACK_NO_ACCOUNT;
        return nullptr;
    }

    pack->KEL_XML2_MAIN = kel_xml2_cel_main_new();
    // USERDATA goes on the pack's main element, in the form of ov_runPackUserdata.
    pack->KEL_XML2_MAIN->USERDATA = ov_runPackUserdata(in.fkn, in.jahr, in.von, in.bis, in.versandart);
    *rc = OV_RUN_PACK_OK;
    return pack;
}

int ov_runPackWrite(const ov_runPackInput &in, const std::string &outFile, kel_el_estack *st)
{
    int rc = OV_RUN_PACK_FAILED;
    // Build failures return the rc the builder set; a write failure gives OV_RUN_PACK_FAILED.
    auto pack = ov_runPackBuild(in, &rc, st);
    if (!pack)
        return rc;
    if (ov_xml_pack_write(pack.get(), outFile, in.key.c_str(), st))
        return OV_RUN_PACK_FAILED;
    return OV_RUN_PACK_OK;
}
