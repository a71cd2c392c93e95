// The stored forms of the account form's values, and the split read back.
#include "masterdata/kelq_ov_konto_values.h"

#include "app/kelq_ov_zr_check.h" // kelq_ovReadInt
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"

namespace {

// The name of the centre found by number (blank-ended pairs) or by text
// (the last pair); empty when there is none.
std::string centreName(const ov_xml_kostenstellen *centres, const std::string &number, bool byText)
{
    if (!centres)
        return std::string();
    for (const auto &c : centres->KOSTENSTELLE_LIST) {
        const bool match = byText ? kel_strcasecmp(c->KST ? c->KST->c_str() : nullptr, number.c_str()) == 0
                                  : c->KST && kelq_ovReadInt(*c->KST) == kelq_ovReadInt(number);
        if (match)
            return c->DESC.value_or(std::string());
    }
    return std::string();
}

kel_xml2_str nonEmpty(const std::string &text)
{
    return text.empty() ? kel_xml2_str() : kel_xml2_str(text);
}

} // namespace

std::string kelq_ovAuftText(const std::vector<kelqOVAuftRow> &rows)
{
    std::string out;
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
        rows.push_back({number, centreName(centres, number, byText), kel_format("%d", kelq_ovReadInt(percent))});
    };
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
    add(true);
    return rows;
}

std::string kelq_ovUstText(const std::string &kz, int zeile, const std::string &id)
{
    return kel_format("%s %03d %s", kz.c_str(), zeile, id.c_str());
}

std::string kelq_ovPropText(const kelqOVKontoValues &v)
{
    return kel_format("%s %s %s", v.spalte.c_str(), v.bilanz.c_str(), v.auflisten.c_str());
}

std::string kelq_ovAbText(double ab)
{
    const std::string text = kel_format("%.2f", ab);
    return text == "-0.00" ? std::string("0.00") : text;
}

std::unique_ptr<kel_xml2_cel_adr> kelq_ovAdresseRecord(const kelqOVAdresseValues &a)
{
    if (a.name.empty())
        return nullptr;
    auto adr = kel_xml2_cel_adr_new();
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

void kelq_ovStoreKonto(ov_xml_konto &rec, const kelqOVKontoValues &v)
{
    rec.TYPE = v.typ;
    rec.KONTO = kel_format("%04d", v.konto);
    rec.DESC = v.desc;
    rec.ATTR = kel_format("%d", v.attr);
    rec.AB = kelq_ovAbText(v.ab);
    rec.UST = kelq_ovUstText(v.ustKZ, v.ustZeile, v.ustId);
    rec.PROP = kelq_ovPropText(v);
    rec.AUFT = nonEmpty(kelq_ovAuftText(v.auft));
    std::unique_ptr<kel_xml2_cel_adr> adr = kelq_ovAdresseRecord(v.adresse);
    if (adr && rec.ADR) {
        adr->LKZ = rec.ADR->LKZ;
        adr->LKZ_LANG = rec.ADR->LKZ_LANG;
        adr->i_dml_hint = rec.ADR->i_dml_hint;
    }
    rec.BIC = adr ? nonEmpty(v.adresse.bic) : kel_xml2_str();
    rec.IBAN = adr ? nonEmpty(v.adresse.iban) : kel_xml2_str();
    rec.ADR = std::move(adr);
}
