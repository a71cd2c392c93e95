// The journal's look-ups over the main window.
#include "journal/ov_journal_main_lookups.h"

#include "app/kelq_ov.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_steuer.h"
#include "masterdata/kelq_ov_konten.h"
#include "ui/kelq_application.h"

#include <cstdlib>

namespace {

const ov_xml_konten *chart(kelqOV *ov)
{
    return ov && ov->konten() ? ov->konten()->konten() : nullptr;
}

// A company prefix read as a number, or the fallback when the company has none; text that does not
// start with digits reads as 0.
int typeDigit(const kel_xml2_str &vz, int fallback)
{
    return vz ? std::atoi(vz->c_str()) : fallback;
}

} // namespace

// An account without DESC gives an empty name, which is still a name and so differs from none for
// an account the chart lacks.
std::optional<std::string> ovJournalMainLookups::kontoName(const std::string &type, int number) const
{
    const ov_xml_konto *k = konto(type, number);
    if (!k)
        return std::nullopt;
    return k->DESC.value_or("");
}

const ov_xml_konto *ovJournalMainLookups::konto(const std::string &type, int number) const
{
    // With no main window or no loaded chart every account is absent.
    const ov_xml_konten *c = chart(ov_);
    return c ? ov_xml_konto_find(c, type, number) : nullptr;
}

// The company's prefixes are tried before 4 and 6, so a company whose VZ_KUNDE is "6" gets "Kunde"
// for 6.
std::string ovJournalMainLookups::typName(int digit) const
{
    if (digit == 0)
        return "Sachkonto";
    const f_xml_firma *f = ov_ ? ov_->firma() : nullptr;
    if (f && f->VZ_KUNDE && digit == std::atoi(f->VZ_KUNDE->c_str()))
        return "Kunde";
    if (f && f->VZ_LIEFERANT && digit == std::atoi(f->VZ_LIEFERANT->c_str()))
        return "Lieferant";
    if (digit == 4)
        return "Kunde";
    if (digit == 6)
        return "Lieferant";
    return std::to_string(digit);
}

std::vector<int> ovJournalMainLookups::journalKonten() const
{
    std::vector<int> out;
    const ov_xml_konten *c = chart(ov_);
    if (!c)
        return out;
    const f_xml_firma *f = ov_->firma();
    for (const auto &k : c->KONTEN_LIST) {
        // Bit 1 of ATTR marks a journal account: ATTR "3" is kept, "2" is skipped, and a missing
        // ATTR counts as 0.
        const int attr = k->ATTR ? std::atoi(k->ATTR->c_str()) : 0;
        if (!(attr & 1))
            continue;
        int digit = 0;
        // A Kunde account whose company has VZ_KUNDE "4" and whose KONTO is "1200" gives 4 * 10000
        // + 1200 = 41200.
        if (k->TYPE && *k->TYPE == "Kunde")
            digit = typeDigit(f ? f->VZ_KUNDE : kel_xml2_str(), 4);
        else if (k->TYPE && *k->TYPE == "Lieferant")
            digit = typeDigit(f ? f->VZ_LIEFERANT : kel_xml2_str(), 6);
        // "%d%04d" of type digit and number, read back as a number.
        const int full = digit * 10000 + std::atoi(k->KONTO.value_or("0").c_str());
        // A full number of 0 ends the list, as the chart's own table does.
        if (full == 0)
            break;
        out.push_back(full);
    }
    return out;
}

char ovJournalMainLookups::vzKunde() const
{
    const f_xml_firma *f = ov_ ? ov_->firma() : nullptr;
    return f && f->VZ_KUNDE && !f->VZ_KUNDE->empty() ? (*f->VZ_KUNDE)[0] : '\0';
}

char ovJournalMainLookups::vzLieferant() const
{
    const f_xml_firma *f = ov_ ? ov_->firma() : nullptr;
    return f && f->VZ_LIEFERANT && !f->VZ_LIEFERANT->empty() ? (*f->VZ_LIEFERANT)[0] : '\0';
}

bool ovJournalMainLookups::steuersatzExists(int kz, const std::string &date) const
{
    // The mark lets any entries the look-up pushes onto the application's error stack be removed
    // again, so that asking leaves the stack as it was.
    kel_el_estack *st = kelqApp->errorStack();
    const int mark = st ? st->n : 0;
    // Without a main window or loaded tax rates the look-up is not made and the answer is false.
    const bool found = ov_ && ov_->steuer() && ov_xml_steuersatz_lookup(ov_->steuer(), kz, date, st);
    // An unreadable date or rate is a rate that does not apply here.
    if (st)
        kel_err_pop_to(st, mark);
    return found;
}
