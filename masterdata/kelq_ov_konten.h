// The accounts object: the chart of accounts of the current period, loaded
// from the period's "konten.xml" under the company's data key, which every
// form, the journal and the importers ask about accounts (names, opening
// balances, journal accounts, type digits, cash-discount and wage-clearing
// accounts).
// Not the chart form, and not the chart file's schema (datafiles/ov_konten.h).
#pragma once

#include "datafiles/ov_konten.h"

#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct f_xml_firma;
struct kel_el_estack;

// The property bits of ATTR with the labels the chart and the account form
// show, in bit order, ended by {0, nullptr}.
inline constexpr auto kelq_ov_konto_attrs = [] {
    std::array<ov_konto_attr_bit, std::size(ov_konto_attr_bits) + 1> rows{};
    for (std::size_t i = 0; i < std::size(ov_konto_attr_bits); ++i)
        rows[i] = ov_konto_attr_bits[i];
    rows.back() = {0, nullptr};
    return rows;
}();

// Which pair of cash-discount accounts a booking date takes: 2 for a date
// "dd.mm.yyyy" (exactly 10 characters) from 01.07.2020 to 31.12.2020, when
// the reduced VAT rates applied; 1 for every other date and every other
// length (NULL too).
int kelq_ovSkontoVariant(const char *date);

// What the accounts object reads of its owner (the main window's working
// state). The owner outlives the object.
class kelqOVKontenSource {
public:
    virtual ~kelqOVKontenSource() = default;
    // The current period directory; "konten.xml" lies in it.
    virtual std::string kontenPeriodDir() const = 0;
    // DATA_KEY of the current company (32 hexadecimal digits); NULL or empty
    // for plain files.
    virtual const char *kontenDataKey() const = 0;
    // The current company record, NULL while no company is open.
    virtual const f_xml_firma *kontenFirma() const = 0;
    // The application's error stack.
    virtual kel_el_estack *kontenErrorStack() const = 0;
};

// Every query answers from the loaded chart; while none is loaded (before
// the first load, after a failed one) it answers as for an empty chart.
// Accounts are found by TYPE (exact text) and KONTO read as a number, the
// first in file order.
class kelqOVKonten {
public:
    // Nothing is loaded yet. owner is borrowed.
    explicit kelqOVKonten(const kelqOVKontenSource *owner);
    ~kelqOVKonten();
    kelqOVKonten(const kelqOVKonten &) = delete;
    kelqOVKonten &operator=(const kelqOVKonten &) = delete;

    // Drops the loaded chart and reads "konten.xml" of the owner's current
    // period with the company's data key. 0 when loaded; 1 after pushing
    // "%s: ov_xml_konten_read() fails" on top of the reader's messages, and
    // no chart is held then.
    int loadKonten();

    // The loaded chart (owned by this object; others may read it and the
    // journal appends to it), or NULL before the first successful load and
    // after a failed one.
    ov_xml_konten *konten() const { return konten_.get(); }

    const kelqOVKontenSource *owner() const { return owner_; }

    // DESC of the account of that type ("Sachkonto", "Kunde", "Lieferant")
    // and four-digit number: a null text when there is no such account or
    // it has no DESC, an empty (not null) text for an empty DESC.
    QString kontoName(const char *type, int number) const;
    // AB of that account read as a number ("C" notation); 0 when the
    // account or its AB is missing.
    double kontoAB(const char *type, int number) const;

    // The full numbers ("%d%04d" of type digit and number) of the accounts
    // marked "Anzeige in Journal", in chart order, repeats kept. An account
    // whose full number is 0 (general ledger 0000) is left out.
    std::vector<int> journalKonten() const;

    // The type digit: "Sachkonto" 0; "Kunde" the company's VZ_KUNDE (4
    // without one); "Lieferant" its VZ_LIEFERANT (6 without one); anything
    // else, NULL too, 0.
    int typNummer(const char *type) const;
    // The type of a digit: 0 "Sachkonto"; the company's VZ_KUNDE digit
    // "Kunde", its VZ_LIEFERANT digit "Lieferant"; then 4 "Kunde" and 6
    // "Lieferant"; any other digit as decimal text.
    QString typName(int digit) const;
    // Whether a general-ledger account carries VAT: the "Umsatzsteuer" bit
    // of the account when it exists; else 4000-4999 under
    // "Kapitalgesellschaften" and 8000-8999 under "Einzelfirmen".
    bool isUstKonto(int number) const;
    // The full number of the cash-discount account of a customer ("Kunde")
    // or supplier (any other type) booking on that date: the first account
    // marked "Kundenskonti" resp. "Lieferantenskonti" (its full number, one
    // more in variant 2), else the company chart's default pair. 0 when
    // neither gives one (no company, or a chart of its own without a marked
    // account): the callers then book no discount.
    int skontoKonto(const char *type, const char *date) const;
    // The wage-clearing account: 3790 under "Kapitalgesellschaften" and
    // "SKR04", else 1755.
    int lohnVerrechnungsKonto() const;

    // The full number of an account record, as journalKonten gives it.
    int fullNumber(const ov_xml_konto &konto) const;

private:
    const ov_xml_konto *find(const char *type, int number) const;

    const kelqOVKontenSource *owner_;
    std::unique_ptr<ov_xml_konten> konten_;
};
