// What the account form hands its caller, without a widget: the values the
// user entered, the texts they are stored as (UST, PROP, AUFT, AB), the
// cost-centre split read back from AUFT, and the account record built from
// them. Shared by the chart of accounts and the journal, which both store
// accounts the form accepted.
// Not the form itself (kelq_ov_konten_form.h) and not the chart file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct kel_xml2_cel_adr;
struct ov_xml_konto;
struct ov_xml_kostenstellen;
struct ov_xml_steuer;

// One line of the cost-centre split as the form's split list shows it:
// the centre's number (as typed or read), its name (empty for an unknown
// centre) and the percent (as typed, or "%d" when read from AUFT).
struct kelqOVAuftRow {
    std::string kst;
    std::string name;
    std::string prozent;
    bool operator==(const kelqOVAuftRow &) const = default;
};

// The address form's fields; ANREDE is the salutation's text.
struct kelqOVAdresseValues {
    std::string anrede = "Firma";
    std::string name, name2, str, plz, ort, tel, fax, email;
    std::string bic, iban;
    bool operator==(const kelqOVAdresseValues &) const = default;
};

// Everything the account form returns after "Speichern".
struct kelqOVKontoValues {
    std::string typ;     // "Sachkonto", "Kunde" or "Lieferant"
    int konto = 0;       // four-digit number
    int kontoNZ = 0;     // sub-number, 0 when empty
    std::string desc;
    int attr = 0;        // property sum
    double ab = 0;       // opening balance, negative for "Ausgang"
    std::string ustKZ;   // tax code of the chosen rate; empty: none chosen
    int ustZeile = 0;    // line of the VAT return
    std::string ustId;   // VAT identification number
    std::string spalte = "S", bilanz = "A", auflisten = "T"; // the PROP letters
    std::vector<kelqOVAuftRow> auft;
    kelqOVAdresseValues adresse;
    bool operator==(const kelqOVKontoValues &) const = default;
};

// The parts of a stored UST text, split at its first two blanks: the tax
// code, the VAT-return line as written, and the VAT id (the rest, blanks
// and all). A part the text does not reach is empty: an empty UST has no
// code, no line and no id.
struct kelqOVUstParts {
    std::string kz, zeile, id;
};
kelqOVUstParts kelq_ovUstParts(std::string_view ust);

// One entry of the account form's tax-rate choice: a code and its text.
struct kelqOVTaxChoice {
    std::string kz;
    std::string text;
};
// The tax codes of rates (may be NULL), one entry each, by code: "%s (%s
// %s)" of the code, the description and the percentage valid in the period
// from the first of monthFrom to the last of monthTo of year; where the
// rate changes within the period the percentages follow each other in
// date order, joined by "/". A code with no rate yet in the period shows
// its description alone. Rates without a code are left out; a rate whose
// VALID_FROM is no date "DD.MM.YYYY" counts for no period.
std::vector<kelqOVTaxChoice> kelq_ovTaxChoices(const ov_xml_steuer *rates, int year, int monthFrom, int monthTo);

// " %03d/%03d" of each row's centre and percent (each read like atoi),
// joined without separator; empty without rows.
std::string kelq_ovAuftText(const std::vector<kelqOVAuftRow> &rows);

// The rows of an AUFT text. Pairs are "number/percent" ended by a blank or
// by the end of the text; a pair lacking either part (no slash, two blanks)
// makes no row. The percent is shown "%d". The name is the DESC of the
// centre of centres (may be NULL) whose KST read as a number equals the
// number, or for the last pair of the text the one whose KST equals it
// ignoring case; empty when none.
std::vector<kelqOVAuftRow> kelq_ovAuftRows(std::string_view auft, const ov_xml_kostenstellen *centres);

// "%s %03d %s": tax code, VAT-return line, VAT id; empty when all three
// are (an account without tax data stores none).
std::string kelq_ovUstText(const std::string &kz, int zeile, const std::string &id);
// "%s %s %s" of the three PROP letters.
std::string kelq_ovPropText(const kelqOVKontoValues &v);
// "%.2f" of the opening balance ("0.00", never "-0.00").
std::string kelq_ovAbText(double ab);

// The address record of the fields (ANREDE, NAME, NAME2, STR, PLZ, ORT, TEL,
// FAX, EMAIL; empty fields left out), or NULL when Name is empty: without
// a name an account has no address.
std::unique_ptr<kel_xml2_cel_adr> kelq_ovAdresseRecord(const kelqOVAdresseValues &a);

// Writes what the form edits into rec and leaves every other field as it
// was (KONTO_NZ too: each caller has its own rule for it): TYPE, KONTO
// "%04d", DESC, ATTR, AB, UST (absent when empty), PROP, AUFT (absent
// without rows); with a name the address, which keeps the stored LKZ,
// LKZ_LANG and change hint, and BIC and IBAN (absent when empty); without
// one no ADR, BIC or IBAN.
// shown (may be NULL): the values the form showed when it opened on rec.
// A part the user left as shown keeps its stored text byte for byte: TYPE,
// KONTO, DESC, ATTR, AB, UST (code, line and id), PROP (its three letters),
// AUFT, and the address with BIC and IBAN.
void kelq_ovStoreKonto(ov_xml_konto &rec, const kelqOVKontoValues &v, const kelqOVKontoValues *shown = nullptr);
