// The bookings of the older XML booking files; see ov_import_old.h.
#include "import/core/ov_import_old.h"

#include "base/kel_cents.h"
#include "base/kel_format.h"
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_formats.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_number.h"
#include "import/core/ov_import_rules.h"

#include <algorithm>

namespace {

// The field's text, empty when absent; valid while the field is unchanged.
kel_xml2_text text(const kel_xml2_str &s)
{
    return s ? *s : kel_xml2_text("");
}

bool filled(const kel_xml2_str &s) { return s && !s->empty(); }

// The first character of an account read as a number: its class digit.
int classDigit(const kel_xml2_str &konto)
{
    return filled(konto) ? ov_import_atoi(konto->substr(0, 1)) : 0;
}

// The old files hold whole cents. False when a field holds no such number
// (why then names the record and the field).
bool cents(const kel_xml2_str &s, int record, std::string &betrag, std::string &why)
{
    const std::optional<int64_t> c = ov_import_old_cents(text(s));
    if (!c) {
        why = kel_format("Datensatz %d: Ungültiger Betrag '%s'", record, text(s).c_str());
        return false;
    }
    betrag = kel_cents_text(*c);
    return true;
}

bool allDigits(const std::string &s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A record that refuses the file: its reason pushed with location and kept
// among the file's refusals; the reading goes on, so that every such record
// is named.
void refuseRecord(std::string why, const char *location, kel_el_estack *st, std::vector<std::string> &refused)
{
    kel_err_push(st, KEL_ERR_NOCODE, "%s: %s", location, why.c_str());
    refused.push_back(std::move(why));
}

void badDate(int record, const std::string &datum, const char *location, kel_el_estack *st,
             std::vector<std::string> &refused)
{
    refuseRecord(kel_format("Datensatz %d: Ungültiges Datum '%s'", record, datum.c_str()), location, st, refused);
}

// After the last record: 1 with every refusal in *refusal when a record
// refused the file, else 0.
int oldRefused(const std::vector<std::string> &refused, std::string *refusal)
{
    if (refused.empty())
        return 0;
    if (refusal)
        *refusal = ov_import_refusal_text(refused, true);
    return 1;
}

std::unique_ptr<ov_xml_buchung> booking(const char *jid, const std::string &datum)
{
    auto b = ov_xml_buchung_new();
    b->JID = jid;
    b->DATUM = datum;
    b->IMP = "1";
    b->PRF = "1";
    return b;
}

// SH and BETRAG of a record of the earlier version: SOLL books on the
// Haben side of the counter account, HABEN on the Soll side. False when the
// amount is no whole number of cents (why then says so).
bool amountRule(ov_xml_buchung &b, const ov_xml_buchung_old &o, int record, std::string &why)
{
    std::string betrag = "0.00";
    const std::string_view soll = filled(o.F_BUCHUNG_SOLL) ? std::string_view(*o.F_BUCHUNG_SOLL) : std::string_view();
    const ovImportSide side = ov_import_format_side(OV_IMPORT_OV_OLD, ovImportSideText::ofColumns(soll, {})).value_or(ovImportSide{});
    b.SH = side.mark == 'S' ? "H" : "S";
    if (side.fromSoll) {
        if (!cents(o.F_BUCHUNG_SOLL, record, betrag, why))
            return false;
    } else if (filled(o.F_BUCHUNG_HABEN) && !cents(o.F_BUCHUNG_HABEN, record, betrag, why)) {
        return false;
    }
    b.BETRAG = betrag;
    return true;
}

const char *reversed(const kel_xml2_str &sh) { return sh && sh->starts_with('S') ? "H" : "S"; }

void copyTexts(ov_xml_buchung &b, const ov_xml_buchung_old &o)
{
    b.STAT2 = o.F_BUCHUNG_STAT2;
    b.BELEG = o.F_BUCHUNG_BELNR;
    b.TEXT = o.F_BUCHUNG_TEXT;
}

// The two bookings that move a cash discount to its account.
void skontoPair(ovImportOldBooking &out, int account)
{
    const ov_xml_buchung &m = *out.main;
    const std::string disc = kel_format("%05d", account);
    const std::string skText = "Skonto/" + text(m.TEXT);
    auto first = booking("Umbuchungen", text(m.DATUM));
    first->GKONTO = disc;
    first->KONTO = m.KONTO;
    first->SH = m.SH;
    first->BETRAG = m.SK_BETRAG;
    first->STAT2 = m.STAT2;
    first->BELEG = m.BELEG;
    first->TEXT = skText;
    auto second = booking("Umbuchungen", text(m.DATUM));
    second->GKONTO = m.KONTO;
    second->KONTO = disc;
    second->SH = reversed(m.SH);
    second->BETRAG = m.SK_BETRAG;
    second->STKZ2 = m.SK_STKZ;
    second->TEXT = skText;
    out.skonto[0] = std::move(first);
    out.skonto[1] = std::move(second);
}

bool endsWith(const kel_xml2_str &s, std::string_view tail) { return s && s->ends_with(tail); }

} // namespace

std::optional<int64_t> ov_import_old_cents(std::string_view field)
{
    return ov_import_format_amount(OV_IMPORT_OV_OLD, field);
}

int ov_import_faktura_bookings(const ov_xml_buchungen_old &doc, int kunde, std::vector<ovImportOldBooking> &bookings,
                               const char *location, kel_el_estack *st, std::string *refusal,
                               std::vector<int> *passedOver)
{
    bookings.clear();
    std::vector<std::string> refused;
    int record = 0;
    for (const auto &o : doc.F_BUCHUNG_LIST) {
        ++record;
        // DDMMYYYY, eight digits and nothing else.
        std::string_view gebucht = text(o->F_BUCHUNG_GEBUCHT);
        while (!gebucht.empty() && (gebucht.front() == ' ' || gebucht.front() == '\t'))
            gebucht.remove_prefix(1);
        while (!gebucht.empty() && (gebucht.back() == ' ' || gebucht.back() == '\t'))
            gebucht.remove_suffix(1);
        const std::optional<std::string> datum = ov_import_format_date(OV_IMPORT_FAKTURA, gebucht);
        if (!datum) {
            const std::string shown = gebucht.size() == 8 ? kel_format("%.2s.%.2s.%.4s", gebucht.data(),
                                                                       gebucht.data() + 2, gebucht.data() + 4)
                                                          : std::string(gebucht);
            badDate(record, shown, location, st, refused);
            continue;
        }
        // A mark that is neither S nor H says no side: the record books
        // nothing and is named.
        const std::optional<ovImportSide> side =
            ov_import_format_side(OV_IMPORT_FAKTURA, ovImportSideText::ofMark(text(o->F_BUCHUNG_SH)));
        if (!side) {
            if (passedOver)
                passedOver->push_back(record);
            continue;
        }
        std::string betrag, why;
        if (!cents(o->F_BUCHUNG_BETRAG, record, betrag, why)) {
            refuseRecord(why, location, st, refused);
            continue;
        }
        auto b = booking(classDigit(o->F_BUCHUNG_KONTO) == kunde ? "Kunden" : "Umbuchungen", *datum);
        b->PRF.reset();
        b->GKONTO = o->F_BUCHUNG_KONTO;
        b->KONTO = text(o->F_BUCHUNG_GKONTO) == "DIV." ? kel_xml2_str("09980") : o->F_BUCHUNG_GKONTO;
        b->SH = side->mark == 'S' ? "H" : "S";
        b->BETRAG = betrag;
        b->BELEG = o->F_BUCHUNG_BELNR;
        b->TEXT = o->F_BUCHUNG_TEXT;
        ovImportOldBooking one;
        one.place = kel_format("Datensatz %d", record);
        one.main = std::move(b);
        bookings.push_back(std::move(one));
    }
    if (oldRefused(refused, refusal)) {
        bookings.clear();
        if (passedOver)
            passedOver->clear();
        return 1;
    }
    return 0;
}

int ov_import_dizo_old_bookings(const ov_xml_buchungen_old &doc, const ovImportOldAccounts &accounts,
                                ovImportOldResult &out, const char *location, kel_el_estack *st,
                                std::string *refusal)
{
    out = ovImportOldResult();
    const char kundeChar = accounts.vzKunde.empty() ? '4' : accounts.vzKunde[0];
    std::vector<std::string> refused;
    int record = 0;
    for (const auto &o : doc.F_BUCHUNG_LIST) {
        ++record;
        auto passOver = [&] { out.passedOver.push_back(record); };
        if (!o->F_BUCHUNG_KREIS) {
            passOver();
            continue;
        }
        const int kreis = ov_import_atoi(*o->F_BUCHUNG_KREIS);
        if (kreis < 0 || kreis > 3) {
            passOver();
            continue;
        }
        const std::string &gkonto = text(o->F_BUCHUNG_GKONTO);
        const std::string &bText = text(o->F_BUCHUNG_TEXT);
        const int digit = classDigit(o->F_BUCHUNG_KONTO);
        const bool partner = digit == accounts.kunde || digit == accounts.lieferant;
        if (kreis == 3) {
            // Totals and discounts the earlier version wrote beside the
            // records they came from, which the import books itself.
            if ((gkonto == " DIV." && (bText == "EINGANG" || bText == "AUSGANG")) ||
                (endsWith(o->F_BUCHUNG_TEXT, "SKTO") && partner) ||
                (bText == "Skonto" && (gkonto == "4DIV." || gkonto == "6DIV."))) {
                passOver();
                continue;
            }
            if (gkonto == "*TEXT") {
                // A name without an account number names nothing.
                const std::string &konto = text(o->F_BUCHUNG_KONTO);
                if (konto.size() < 2 || !allDigits(konto.substr(1))) {
                    passOver();
                    continue;
                }
                out.names.push_back({accounts.typName ? accounts.typName(digit) : std::string(), konto.substr(1),
                                     o->F_BUCHUNG_TEXT});
                continue;
            }
        }

        // The earlier version wrote day and month without a leading zero at
        // times, and the year with two digits, which the program reads as
        // 20YY.
        const std::string &dd = text(o->F_BUCHUNG_DD), &mm = text(o->F_BUCHUNG_MM), &yy = text(o->F_BUCHUNG_YY);
        const std::optional<std::string> read = ov_import_format_date(OV_IMPORT_OV_OLD, dd + "." + mm + "." + yy);
        if (!read) {
            auto pad2 = [](const std::string &s) { return s.size() == 1 && allDigits(s) ? "0" + s : s; };
            const std::string shown = pad2(dd) + "." + pad2(mm) + "." + (yy.size() == 2 && allDigits(yy) ? "20" + yy : yy);
            badDate(record, shown, location, st, refused);
            continue;
        }
        const std::string &datum = *read;

        // A record whose amount is no whole number of cents refuses the
        // file, as one whose date is no day does.
        std::string why;
        auto refuse = [&] { refuseRecord(why, location, st, refused); };
        ovImportOldBooking one;
        one.place = kel_format("Datensatz %d", record);
        if (kreis == 0) {
            auto m = booking(gkonto.c_str(), datum);
            m->GKONTO = o->F_BUCHUNG_GKONTO;
            m->KONTO = o->F_BUCHUNG_KONTO;
            if (!amountRule(*m, *o, record, why)) {
                refuse();
                continue;
            }
            if (filled(o->F_BUCHUNG_SKONTO)) {
                std::string skonto;
                if (!cents(o->F_BUCHUNG_SKONTO, record, skonto, why)) {
                    refuse();
                    continue;
                }
                m->SK_BETRAG = skonto;
                m->SK_STKZ = o->F_BUCHUNG_SKU;
            }
            m->STKZ2 = o->F_BUCHUNG_STKZ;
            copyTexts(*m, *o);
            auto c = ov_import_counter_booking(*m);
            c->JID = text(o->F_BUCHUNG_KONTO);
            copyTexts(*c, *o);
            c->IMP = "1";
            c->PRF = "1";
            one.main = std::move(m);
            one.counter = std::move(c);
            if (one.main->SK_BETRAG && partner) {
                const bool kunde = filled(o->F_BUCHUNG_KONTO) && (*o->F_BUCHUNG_KONTO)[0] == kundeChar;
                const int account = accounts.skonto ? accounts.skonto(kunde, datum) : 0;
                if (account > 0)
                    skontoPair(one, account);
                else
                    out.noSkontoAccount = true;
            }
        } else {
            const char *jid = kreis == 1 ? "Kunden" : kreis == 2 ? "Lieferanten" : "Umbuchungen";
            auto b = booking(jid, datum);
            b->GKONTO = o->F_BUCHUNG_KONTO;
            if (kreis == 3 && gkonto == " DIV.")
                b->KONTO = kel_format("%05d", accounts.lohn);
            else
                b->KONTO = o->F_BUCHUNG_GKONTO;
            if (!amountRule(*b, *o, record, why)) {
                refuse();
                continue;
            }
            b->STKZ2 = o->F_BUCHUNG_STKZ;
            copyTexts(*b, *o);
            one.main = std::move(b);
        }
        out.bookings.push_back(std::move(one));
    }
    if (oldRefused(refused, refusal)) {
        out = ovImportOldResult();
        return 1;
    }
    return 0;
}

bool ov_import_old_apply_names(ov_xml_konten &chart, const std::vector<ovImportOldName> &names)
{
    for (const ovImportOldName &n : names) {
        if (ov_xml_konto *k = ov_xml_konto_find(&chart, n.type, ov_import_atoi(n.konto))) {
            k->DESC = n.desc;
            continue;
        }
        auto k = ov_xml_konto_new();
        k->TYPE = n.type;
        k->KONTO = n.konto;
        k->KONTO_NZ = "00";
        k->ATTR = "0";
        k->DESC = n.desc;
        chart.KONTEN_LIST.push_back(std::move(k));
    }
    return !names.empty();
}
