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
};

// Everything the account form returns after "Speichern".
struct kelqOVKontoValues {
    std::string typ;     // "Sachkonto", "Kunde" or "Lieferant"
    int konto = 0;       // four-digit number
    int kontoNZ = 0;     // sub-number, 0 when empty
    std::string desc;
    int attr = 0;        // property sum
    double ab = 0;       // opening balance, negative for "Ausgang"
    std::string ustKZ;   // tax code: first character of the chosen rate
    int ustZeile = 0;    // line of the VAT return
    std::string ustId;   // VAT identification number
    std::string spalte = "S", bilanz = "A", auflisten = "T"; // the PROP letters
    std::vector<kelqOVAuftRow> auft;
    kelqOVAdresseValues adresse;
};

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

// "%s %03d %s": tax code, VAT-return line, VAT id.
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
// "%04d", DESC, ATTR, AB, UST, PROP, AUFT (absent without rows); with a
// name the address, which keeps the stored LKZ, LKZ_LANG and change hint,
// and BIC and IBAN (absent when empty); without one no ADR, BIC or IBAN.
void kelq_ovStoreKonto(ov_xml_konto &rec, const kelqOVKontoValues &v);
