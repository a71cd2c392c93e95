// The stored forms of the account form's values, and the split read back.
#include "masterdata/kelq_ov_konto_values.h"

#include "app/kelq_ov_zr_check.h" // kelq_ovReadInt
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "datafiles/ov_steuer.h"
#include "base/kel_time.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// The name of the centre found by number (blank-ended pairs) or by text
// (the last pair); empty when there is none.
std::string centreName(const ov_xml_kostenstellen *centres, const std::string &number, bool byText)
{
    // Without a centre list every number has no name, so a split read back without centres shows
    // empty names only.
    if (!centres)
        return std::string();
    for (const auto &c : centres->KOSTENSTELLE_LIST) {
        // By number both sides are read as integers, so KST "7" matches "007" and a centre without
        // KST never matches; by text the stored KST and the typed number must be equal apart from
        // case.
        const bool match = byText ? kel_strcasecmp(c->KST ? c->KST->c_str() : nullptr, number.c_str()) == 0
                                  : c->KST && kelq_ovReadInt(*c->KST) == kelq_ovReadInt(number);
        if (match)
            return c->DESC.value_or(std::string());
    }
    return std::string();
}

// An empty text becomes the empty value, so the field is left out of the record instead of being
// stored as "".
kel_xml2_str nonEmpty(const std::string &text)
{
    return text.empty() ? kel_xml2_str() : kel_xml2_str(text);
}

// A stored date "DD.MM.YYYY" as yyyymmdd, -1 for any other text.
int valuesDateNumber(const std::string &date)
{
    // "05.03.2024" gives 2024*10000 + 3*100 + 5 = 20240305; numbers built this way compare in date
    // order, and the -1 of a bad date sorts before every real one.
    if (!kel_date_text_valid(date))
        return -1;
    return kelq_ovReadInt(date.substr(6, 4)) * 10000 + kelq_ovReadInt(date.substr(3, 2)) * 100 +
           kelq_ovReadInt(date.substr(0, 2));
}

} // namespace

// "U19 081 DE 1 2" splits into kz "U19", zeile "081" and id "DE 1 2"; "U19 081" leaves id empty,
// and text without a blank is all kz.
kelqOVUstParts kelq_ovUstParts(std::string_view ust)
{
    kelqOVUstParts p;
    const size_t first = ust.find(' ');
    p.kz = std::string(ust.substr(0, first));
    if (first == std::string_view::npos)
        return p;
    const size_t second = ust.find(' ', first + 1);
    p.zeile = std::string(ust.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                 : second - first - 1));
    if (second != std::string_view::npos)
        p.id = std::string(ust.substr(second + 1));
    return p;
}

std::vector<kelqOVTaxChoice> kelq_ovTaxChoices(const ov_xml_steuer *rates, int year, int monthFrom, int monthTo)
{
    std::vector<kelqOVTaxChoice> out;
    if (!rates)
        return out;
    // Walks down from 31 until the day exists, stopping at 28 unchecked: February of a non-leap
    // year tries 31, 30 and 29, then takes 28.
    int lastDay = 31;
    while (lastDay > 28 && !kel_date_valid(year, monthTo, lastDay))
        --lastDay;
    // Year 2024 with months 1 to 3 gives from 20240101 and to 20240331.
    const int from = year * 10000 + monthFrom * 100 + 1;
    const int to = year * 10000 + monthTo * 100 + lastDay;
    struct Code {
        std::string desc;   // of the latest rate up to the period's end, else the first listed
        int descDate = -1;
        std::map<int, std::string> inPeriod; // percentage by VALID_FROM, from the one in force at the start
        int startDate = -1;                  // VALID_FROM of the rate in force at the start
    };
    // By the code's number, codes of equal number by text.
    auto order = [](const std::string &a, const std::string &b) {
        const int na = kelq_ovReadInt(a), nb = kelq_ovReadInt(b);
        return na != nb ? na < nb : a < b;
    };
    // Numeric order puts "9" before "10"; "07" and "7" read alike and are then ordered as text, so
    // they stay two codes.
    std::map<std::string, Code, decltype(order)> codes(order);
    for (const auto &r : rates->STEUER_LIST) {
        if (!r->KZ || r->KZ->empty())
            continue;
        Code &c = codes[*r->KZ];
        const int date = r->VALID_FROM ? valuesDateNumber(*r->VALID_FROM) : -1;
        const std::string desc = r->DESC.value_or("");
        // Until a dated rate is taken, the code's first listed description is kept, so a code with
        // no usable rate still has a text.
        if (c.descDate == -1 && c.desc.empty())
            c.desc = desc;
        // Undated rates and rates starting after the period's last day give neither a percentage
        // nor the latest description.
        if (date < 0 || date > to)
            continue;
        // Of equal dates the last in file order, as the booking's lookup.
        if (date >= c.descDate) {
            c.desc = desc;
            c.descDate = date;
        }
        // Only one rate dated on or before the period's start stays in inPeriod: the latest such
        // date. An earlier one read later is skipped, and a later or equal one replaces the entry.
        // Example for 2024: 01.01.2007 at 19, then 01.07.2020 at 16, then 01.01.2021 at 19 leaves
        // only 20210101 with 19.
        if (date <= from) {
            if (date < c.startDate)
                continue;
            if (c.startDate >= 0)
                c.inPeriod.erase(c.startDate);
            c.startDate = date;
        }
        c.inPeriod[date] = r->PROZ.value_or("");
    }
    for (const auto &[kz, c] : codes) {
        std::string percents;
        std::string previous;
        // Dates ascend, and a percentage equal to the one just shown is dropped: 19, then 16 from
        // 01.02., then 19 from 01.03. shows "19/16/19", while 19 followed by 19 shows "19".
        for (const auto &[date, proz] : c.inPeriod) {
            if (!percents.empty() && proz == previous)
                continue;
            percents += (percents.empty() ? "" : "/") + proz;
            previous = proz;
        }
        out.push_back({kz, percents.empty() ? kel_format("%s (%s)", kz.c_str(), c.desc.c_str())
                                            : kel_format("%s (%s %s)", kz.c_str(), c.desc.c_str(), percents.c_str())});
    }
    return out;
}

std::string kelq_ovAuftText(const std::vector<kelqOVAuftRow> &rows)
{
    std::string out;
    // Rows {"7","50"} and {"12","50"} give " 007/050 012/050", with a blank before each pair; that
    // blank is what kelq_ovAuftRows splits on.
    for (const kelqOVAuftRow &r : rows)
        out += kel_format(" %03d/%03d", kelq_ovReadInt(r.kst), kelq_ovReadInt(r.prozent));
    return out;
}

std::vector<kelqOVAuftRow> kelq_ovAuftRows(std::string_view auft, const ov_xml_kostenstellen *centres)
{
    std::vector<kelqOVAuftRow> rows;
    std::string number, percent;
    bool afterSlash = false;
    auto add = [&](bool byText) {
        if (number.empty() || percent.empty())
            return;
        // The percent is re-printed, so "050" shows as "50", while the number stays as read
        // ("007").
        rows.push_back({number, centreName(centres, number, byText), kel_format("%d", kelq_ovReadInt(percent))});
    };
    // Tracing " 007/050 012/050": the leading blank adds nothing because both parts are empty; the
    // second blank adds "007"/"050"; the end of the text adds "012"/"050" through the call after
    // the loop. A second slash only switches to the percent again.
    for (const char c : auft) {
        if (c == '/') {
            afterSlash = true;
        } else if (c == ' ') {
            add(false);
            number.clear();
            percent.clear();
            afterSlash = false;
        } else {
            (afterSlash ? percent : number) += c;
        }
    }
    // Only this last pair looks up its name by text, so a final "012" finds KST "012" but not KST
    // "12"; earlier pairs match by number.
    add(true);
    return rows;
}

std::string kelq_ovUstText(const std::string &kz, int zeile, const std::string &id)
{
    // With kz empty but a line set, the text starts with a blank: zeile 5 alone gives " 005 ", and
    // kelq_ovUstParts reads that back as kz "", zeile "005", id "".
    if (kz.empty() && zeile == 0 && id.empty())
        return std::string();
    return kel_format("%s %03d %s", kz.c_str(), zeile, id.c_str());
}

std::string kelq_ovPropText(const kelqOVKontoValues &v)
{
    return kel_format("%s %s %s", v.spalte.c_str(), v.bilanz.c_str(), v.auflisten.c_str());
}

std::string kelq_ovAbText(double ab)
{
    const std::string text = kel_format("%.2f", ab);
    // Small negative balances such as -0.004 print as "-0.00" and are stored as "0.00".
    return text == "-0.00" ? std::string("0.00") : text;
}

std::unique_ptr<kel_xml2_cel_adr> kelq_ovAdresseRecord(const kelqOVAdresseValues &a)
{
    if (a.name.empty())
        return nullptr;
    auto adr = kel_xml2_cel_adr_new();
    // ANREDE and NAME are always written; the other fields are written only when they are not
    // empty.
    adr->ANREDE = a.anrede;
    adr->NAME = a.name;
    adr->NAME2 = nonEmpty(a.name2);
    adr->STR = nonEmpty(a.str);
    adr->PLZ = nonEmpty(a.plz);
    adr->ORT = nonEmpty(a.ort);
    adr->TEL = nonEmpty(a.tel);
    adr->FAX = nonEmpty(a.fax);
    adr->EMAIL = nonEmpty(a.email);
    return adr;
}

void kelq_ovStoreKonto(ov_xml_konto &rec, const kelqOVKontoValues &v, const kelqOVKontoValues *shown)
{
    // Changed: a part the user changed, or any part of a new record.
    auto changed = [&v, shown](auto part) { return !shown || part(v) != part(*shown); };
    if (changed([](const kelqOVKontoValues &x) { return x.typ; }))
        rec.TYPE = v.typ;
    if (changed([](const kelqOVKontoValues &x) { return x.konto; }))
        rec.KONTO = kel_format("%04d", v.konto);
    if (changed([](const kelqOVKontoValues &x) { return x.desc; }))
        rec.DESC = v.desc;
    if (changed([](const kelqOVKontoValues &x) { return x.attr; }))
        rec.ATTR = kel_format("%d", v.attr);
    if (changed([](const kelqOVKontoValues &x) { return x.ab; }))
        rec.AB = kelq_ovAbText(v.ab);
    if (changed([](const kelqOVKontoValues &x) { return std::tie(x.ustKZ, x.ustZeile, x.ustId); }))
        rec.UST = nonEmpty(kelq_ovUstText(v.ustKZ, v.ustZeile, v.ustId));
    if (changed([](const kelqOVKontoValues &x) { return std::tie(x.spalte, x.bilanz, x.auflisten); }))
        rec.PROP = kelq_ovPropText(v);
    if (changed([](const kelqOVKontoValues &x) { return x.auft; }))
        rec.AUFT = nonEmpty(kelq_ovAuftText(v.auft));
    // An untouched address returns early, which keeps ADR, BIC and IBAN as stored; this test comes
    // last so that every field above is written first.
    if (!changed([](const kelqOVKontoValues &x) { return x.adresse; }))
        return;
    std::unique_ptr<kel_xml2_cel_adr> adr = kelq_ovAdresseRecord(v.adresse);
    // The form does not edit the country fields or the change hint, so they are carried over from
    // the stored address into the new one.
    if (adr && rec.ADR) {
        adr->LKZ = rec.ADR->LKZ;
        adr->LKZ_LANG = rec.ADR->LKZ_LANG;
        adr->i_dml_hint = rec.ADR->i_dml_hint;
    }
    // Without a name, BIC and IBAN are cleared along with the address.
    rec.BIC = adr ? nonEmpty(v.adresse.bic) : kel_xml2_str();
    rec.IBAN = adr ? nonEmpty(v.adresse.iban) : kel_xml2_str();
    // Moved last, because adr is read by the two lines above.
    rec.ADR = std::move(adr);
}
