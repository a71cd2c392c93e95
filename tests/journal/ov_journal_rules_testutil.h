// The journal's look-ups from small tables, for the tests of the rules
// without a window: a chart (type, number, name, attributes), the company's
// type digits and the tax rates that apply; and a booking's fields by name.
#pragma once

#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_konten.h"
#include "journal/ov_journal_lookups.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ov_test {

// The present fields of a booking by name.
inline std::map<std::string, std::string> bookingFields(const ov_xml_buchung &b)
{
    const std::pair<const char *, const kel_xml2_str *> all[] = {
        {"JID", &b.JID},       {"SEQ", &b.SEQ},     {"BID", &b.BID},           {"GID", &b.GID},
        {"SID", &b.SID},       {"DATUM", &b.DATUM}, {"SK_BETRAG", &b.SK_BETRAG}, {"SK_STKZ", &b.SK_STKZ},
        {"GKONTO", &b.GKONTO}, {"GKONTO_NZ", &b.GKONTO_NZ}, {"STAT1", &b.STAT1}, {"SH", &b.SH},
        {"BETRAG", &b.BETRAG}, {"KONTO", &b.KONTO}, {"KONTO_NZ", &b.KONTO_NZ}, {"STKZ", &b.STKZ},
        {"STKZ2", &b.STKZ2},   {"STAT2", &b.STAT2}, {"BELEG", &b.BELEG},       {"TEXT", &b.TEXT},
        {"IMP", &b.IMP},       {"PRF", &b.PRF},     {"DEL", &b.DEL},
    };
    std::map<std::string, std::string> out;
    for (const auto &[name, v] : all)
        if (*v)
            out[name] = **v;
    return out;
}

class TableLookups : public ovJournalLookups {
public:
    // type, number, name, ATTR, PROP
    void add(const std::string &type, int number, const std::string &name, int attr = 0,
             const std::string &prop = std::string())
    {
        auto k = ov_xml_konto_new();
        k->TYPE = type;
        k->KONTO = std::to_string(number);
        k->DESC = name;
        k->ATTR = std::to_string(attr);
        if (!prop.empty())
            k->PROP = prop;
        accounts_.push_back(std::move(k));
    }
    std::set<std::pair<int, std::string>> rates; // (code, date) that apply
    int rateFrom = -1;                           // every code up to this applies on every date
    char kunde = '4', lieferant = '6';

    std::optional<std::string> kontoName(const std::string &type, int number) const override
    {
        const ov_xml_konto *k = konto(type, number);
        return k ? std::optional<std::string>(k->DESC.value_or("")) : std::nullopt;
    }
    const ov_xml_konto *konto(const std::string &type, int number) const override
    {
        for (const auto &k : accounts_)
            if (*k->TYPE == type && std::stoi(*k->KONTO) == number)
                return k.get();
        return nullptr;
    }
    std::string typName(int digit) const override
    {
        if (digit == 0)
            return "Sachkonto";
        if (digit == kunde - '0' || digit == 4)
            return "Kunde";
        if (digit == lieferant - '0' || digit == 6)
            return "Lieferant";
        return std::to_string(digit);
    }
    std::vector<int> journalKonten() const override
    {
        std::vector<int> out;
        for (const auto &k : accounts_) {
            if (!(std::stoi(*k->ATTR) & 1))
                continue;
            const int digit = *k->TYPE == "Kunde" ? kunde - '0' : *k->TYPE == "Lieferant" ? lieferant - '0' : 0;
            out.push_back(digit * 10000 + std::stoi(*k->KONTO));
        }
        return out;
    }
    char vzKunde() const override { return kunde; }
    char vzLieferant() const override { return lieferant; }
    bool steuersatzExists(int kz, const std::string &date) const override
    {
        return kz <= rateFrom || rates.count({kz, date}) > 0;
    }

private:
    std::vector<std::unique_ptr<ov_xml_konto>> accounts_;
};

} // namespace ov_test
