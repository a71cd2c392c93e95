// The chart of accounts: "konten.xml" of a period (with the company's data
// key) and the chart templates in the "etc" folder (plain, same format).
// Schema, reader, writer and the lookup of one account.
// Not the accounts object of the program (the loaded chart with its
// queries) and not the chart form.
#pragma once

#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>
#include <string_view>

inline constexpr const char *OV_KONTEN_FILE = KEL_DD_KONTEN;

// The chart templates: file in the "etc" folder and the chart's name.
struct ov_konten_template {
    const char *file;
    const char *chart;
};
inline constexpr ov_konten_template ov_konten_templates[] = {
    {KEL_DD_CHART_KEL, "Einzelfirmen"}, {KEL_DD_CHART_GMBH, "Kapitalgesellschaften"},
    {KEL_DD_CHART_SK03, "SKR03"},       {KEL_DD_CHART_SK04, "SKR04"},
    {KEL_DD_CHART_OWN, "Eigenen"},
};

// The template of the chart named chart: the user's own (KEL_DD_CHART_OWN)
// for any name but the four given ones.
inline const char *ov_konten_templateOf(std::string_view chart)
{
    for (const ov_konten_template &t : ov_konten_templates)
        if (chart == t.chart)
            return t.file;
    return KEL_DD_CHART_OWN;
}

// Property bits of ATTR (a decimal number) with their labels.
enum : int {
    OV_KONTO_ATTR_JOURNAL = 1,
    OV_KONTO_ATTR_UST = 2,
    OV_KONTO_ATTR_13B = 4,
    OV_KONTO_ATTR_KUNDENSKONTI = 8,
    OV_KONTO_ATTR_LIEFSKONTI = 16,
    OV_KONTO_ATTR_EB = 32,
    OV_KONTO_ATTR_AUFTEILUNG = 64,
};
struct ov_konto_attr_bit {
    int bit;
    const char *label;
};
inline constexpr ov_konto_attr_bit ov_konto_attr_bits[] = {
    {OV_KONTO_ATTR_JOURNAL, "Anzeige in Journal"},   {OV_KONTO_ATTR_UST, "Umsatzsteuer"},
    {OV_KONTO_ATTR_13B, "Automatikkonto für §13b"},  {OV_KONTO_ATTR_KUNDENSKONTI, "Kundenskonti"},
    {OV_KONTO_ATTR_LIEFSKONTI, "Lieferantenskonti"}, {OV_KONTO_ATTR_EB, "EB Konto"},
    {OV_KONTO_ATTR_AUFTEILUNG, "Aufteilung"},
};

// One account (element KONTO). TYPE, KONTO and KONTO_NZ are the key.
struct ov_xml_konto {
    kel_xml2_str TYPE;     // "Sachkonto", "Kunde" or "Lieferant"
    kel_xml2_str KONTO;    // account number, four digits
    kel_xml2_str KONTO_NZ; // two-digit suffix ("00" after reading when absent)
    kel_xml2_str DESC;     // account name
    kel_xml2_str ATTR;     // OV_KONTO_ATTR_* bits as a decimal number
    kel_xml2_str AB;       // opening balance, "%.2f"
    kel_xml2_str UST;      // tax data, as the account form writes it
    kel_xml2_str PROP;     // "S|E A|P T|N"
    kel_xml2_str AUFT;     // cost-centre split: " %03d/%03d" per share
    kel_xml2_ptr<kel_xml2_cel_adr> ADR;
    kel_xml2_str BIC;
    kel_xml2_str IBAN;
    kel_xml2_str I_DML_HINT; // change hint of the record diff (attribute)
};
extern const kel_xml2_el_desc ov_xml_konto_desc[];

// The chart file.
struct ov_xml_konten {
    kel_xml2_list<ov_xml_konto> KONTEN_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_konten_desc[];

// Empty records, owned by the caller; the destructors free the fields and
// the record (NULL is ignored).
std::unique_ptr<ov_xml_konten> ov_xml_konten_new();
void ov_xml_konten_free(ov_xml_konten *rec);
std::unique_ptr<ov_xml_konto> ov_xml_konto_new();
void ov_xml_konto_free(ov_xml_konto *rec);

// Reads the chart at path with key (32 hexadecimal digits; NULL or empty:
// plain). The list stays in file order; every account without KONTO_NZ
// gets "00". NULL after pushing "%s: kel_xml2_parse() fails" on top of the
// reasons (code 78 among them for a wrong key).
std::unique_ptr<ov_xml_konten> ov_xml_konten_read(const std::string &path, const char *key, kel_el_estack *st);

// Writes rec to path, fully encrypted with key, plain without one. 0, or 1
// after pushing "%s: kel_xm2_wr() fails"; the old file stays on failure.
int ov_xml_konten_write(const ov_xml_konten *rec, const std::string &path, const char *key, kel_el_estack *st);

// The first account whose TYPE equals type and whose KONTO read as an
// integer equals konto, or NULL. Borrowed from chart. Every account must
// have TYPE and KONTO (the reader guarantees it).
ov_xml_konto *ov_xml_konto_find(const ov_xml_konten *chart, std::string_view type, int konto);
