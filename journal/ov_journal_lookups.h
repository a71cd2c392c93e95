// What the journal's rules ask of the rest of the program: the chart of
// accounts of the period, the company's type digits and the tax rates.
// The window answers from the main window's working state; tests answer
// from small tables. Not the chart itself (masterdata/kelq_ov_konten.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ov_xml_konto;

class ovJournalLookups {
public:
    virtual ~ovJournalLookups() = default;

    // DESC of the account of that type ("Sachkonto", "Kunde", "Lieferant")
    // and four-digit number; none when the chart has no such account (an
    // empty name is a name).
    virtual std::optional<std::string> kontoName(const std::string &type, int number) const = 0;
    // The account of that type and number, NULL when there is none.
    virtual const ov_xml_konto *konto(const std::string &type, int number) const = 0;
    // The type name of a type digit: "Sachkonto" for 0, "Kunde" or
    // "Lieferant" for the company's digits (4 and 6 without them), else the
    // digit as text.
    virtual std::string typName(int digit) const = 0;
    // Full numbers ("%d%04d" of type digit and number) of the journal
    // accounts of the chart, in chart order.
    virtual std::vector<int> journalKonten() const = 0;
    // First characters of the company's VZ_KUNDE and VZ_LIEFERANT, '\0'
    // when absent.
    virtual char vzKunde() const = 0;
    virtual char vzLieferant() const = 0;
    // Whether a tax rate with that code applies on the date "dd.mm.yyyy".
    virtual bool steuersatzExists(int kz, const std::string &date) const = 0;
};
