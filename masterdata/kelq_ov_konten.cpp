// The accounts object: loading the period's chart and the queries on it.
#include "masterdata/kelq_ov_konten.h"

#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "datafiles/ov_firma.h"
#include "ui/kelq_lined_fmt.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

namespace {

// A text read as atoi reads it (leading blanks, sign, digits), saturated to
// the int range; absent reads 0.
int readInt(const kel_xml2_str &text)
{
    if (!text)
        return 0;
    // kelq_atol's long result is clamped, so an out-of-range text reads as INT_MIN or INT_MAX.
    return static_cast<int>(std::clamp<long>(kelq_atol(*text), INT_MIN, INT_MAX));
}

bool hasBit(const ov_xml_konto &k, int bit)
{
    // ATTR is read as a decimal number and the bit is tested on it; a missing ATTR has no bits.
    return (readInt(k.ATTR) & bit) != 0;
}

bool isChart(const f_xml_firma *firma, const char *chart)
{
    // The chart name must match exactly; without a company no chart matches.
    return firma && firma->KPLAN && *firma->KPLAN == chart;
}

// The default cash-discount accounts of a chart: customers, then suppliers,
// each for variants 1 and 2.
struct SkontoDefault {
    const char *chart;
    int kunde[2];
    int lieferant[2];
};
// Indexed by variant − 1, so variant 2 takes the second number of each pair.
constexpr SkontoDefault skontoDefaults[] = {
    {"Einzelfirmen", {8800, 8801}, {3800, 3801}},
    {"Kapitalgesellschaften", {4800, 4801}, {5800, 5801}},
    {"SKR03", {8730, 8735}, {3730, 3737}},
    {"SKR04", {4730, 4735}, {5730, 5737}},
};

} // namespace

int kelq_ovSkontoVariant(const char *date)
{
    // Any other length, or NULL, skips parsing and gives variant 1.
    if (!date || std::strlen(date) != 10)
        return 1;
    // dd.mm.yyyy rearranged to yyyymmdd
    const std::string ymd = kel_format("%s%.2s%.2s", date + 6, date + 3, date);
    const long long n = kel_atoll(ymd);
    // The rearranged digits compare as a number, so the range test follows calendar order.
    return n >= 20200701 && n <= 20201231 ? 2 : 1;
}

kelqOVKonten::kelqOVKonten(const kelqOVKontenSource *owner) : owner_(owner) {}

kelqOVKonten::~kelqOVKonten() = default;

int kelqOVKonten::loadKonten()
{
    // Dropped before reading, so a failed read never leaves an older chart answering queries.
    konten_.reset();
    kel_el_estack *st = owner_->kontenErrorStack();
    const std::string path = owner_->kontenPeriodDir() + "/" + OV_KONTEN_FILE;
    konten_ = ov_xml_konten_read(path, owner_->kontenDataKey(), st);
    if (!konten_) {
        // Pushed after whatever the reader pushed, so it sits on top of the stack.
        kel_err_push(st, -1, "%s: ov_xml_konten_read() fails",
                     kel_err_location("kelqOVKonten::loadKonten", __LINE__, "kelq_ov_konten.cpp").c_str());
        return 1;
    }
    return 0;
}

const ov_xml_konto *kelqOVKonten::find(const char *type, int number) const
{
    // A null type or an unloaded chart finds nothing.
    if (!konten_ || !type)
        return nullptr;
    return ov_xml_konto_find(konten_.get(), type, number);
}

QString kelqOVKonten::kontoName(const char *type, int number) const
{
    const ov_xml_konto *k = find(type, number);
    if (!k || !k->DESC)
        return QString();
    // An empty DESC gives a non-null empty text, so callers can tell it from a missing account or
    // a missing DESC.
    return k->DESC->empty() ? QStringLiteral("") : QString::fromStdString(*k->DESC);
}

double kelqOVKonten::kontoAB(const char *type, int number) const
{
    const ov_xml_konto *k = find(type, number);
    if (!k || !k->AB)
        return 0.0;
    // The AB text is read with kelq_atof.
    return kelq_atof(*k->AB);
}

int kelqOVKonten::fullNumber(const ov_xml_konto &konto) const
{
    const char *type = konto.TYPE ? konto.TYPE->c_str() : nullptr;
    // Type digit and number are joined as text, then read: "Kunde" with digit 4 and KONTO 1000
    // gives "41000"; "Sachkonto" with KONTO 1200 gives "01200", read as 1200.
    const long long n = kel_atoll(kel_format("%d%04d", typNummer(type), readInt(konto.KONTO)));
    // The result is clamped to the int range.
    return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

std::vector<int> kelqOVKonten::journalKonten() const
{
    std::vector<int> out;
    if (!konten_)
        return out;
    for (const auto &k : konten_->KONTEN_LIST) {
        // Only accounts with the journal bit set in ATTR are collected.
        if (!hasBit(*k, OV_KONTO_ATTR_JOURNAL))
            continue;
        // 0 would read as "no account" to every caller.
        if (const int n = fullNumber(*k))
            out.push_back(n);
    }
    return out;
}

int kelqOVKonten::typNummer(const char *type) const
{
    if (!type)
        return 0;
    const f_xml_firma *firma = owner_->kontenFirma();
    const std::string_view t(type);
    if (t == "Kunde")
        return firma && firma->VZ_KUNDE ? readInt(firma->VZ_KUNDE) : 4;
    if (t == "Lieferant")
        return firma && firma->VZ_LIEFERANT ? readInt(firma->VZ_LIEFERANT) : 6;
    return 0;
}

QString kelqOVKonten::typName(int digit) const
{
    const f_xml_firma *firma = owner_->kontenFirma();
    // Digit 0 is tested first, so it is always "Sachkonto", even when a company's VZ field reads
    // 0.
    if (digit == 0)
        return QStringLiteral("Sachkonto");
    // The company's digits come before the defaults: with VZ_KUNDE 6, digit 6 is "Kunde", not
    // "Lieferant".
    if (firma && firma->VZ_KUNDE && digit == readInt(firma->VZ_KUNDE))
        return QStringLiteral("Kunde");
    if (firma && firma->VZ_LIEFERANT && digit == readInt(firma->VZ_LIEFERANT))
        return QStringLiteral("Lieferant");
    if (digit == 4)
        return QStringLiteral("Kunde");
    if (digit == 6)
        return QStringLiteral("Lieferant");
    return QString::number(digit);
}

bool kelqOVKonten::isUstKonto(int number) const
{
    // An existing account's bit decides, even outside the chart's default range.
    if (const ov_xml_konto *k = find("Sachkonto", number))
        return hasBit(*k, OV_KONTO_ATTR_UST);
    const f_xml_firma *firma = owner_->kontenFirma();
    if (isChart(firma, "Kapitalgesellschaften"))
        return number >= 4000 && number <= 4999;
    if (isChart(firma, "Einzelfirmen"))
        return number >= 8000 && number <= 8999;
    return false;
}

int kelqOVKonten::skontoKonto(const char *type, const char *date) const
{
    const int variant = kelq_ovSkontoVariant(date);
    // Every type other than exactly "Kunde", NULL included, is treated as a supplier.
    const bool kunde = type && std::string_view(type) == "Kunde";
    if (konten_) {
        const int bit = kunde ? OV_KONTO_ATTR_KUNDENSKONTI : OV_KONTO_ATTR_LIEFSKONTI;
        for (const auto &k : konten_->KONTEN_LIST)
            if (hasBit(*k, bit))
                return fullNumber(*k) + (variant == 2 ? 1 : 0);
    }
    const f_xml_firma *firma = owner_->kontenFirma();
    // Chart defaults apply whenever no account carries the bit, including when a chart is loaded:
    // a supplier under "SKR03" in variant 2 gets 3737.
    for (const SkontoDefault &d : skontoDefaults)
        if (isChart(firma, d.chart))
            return kunde ? d.kunde[variant - 1] : d.lieferant[variant - 1];
    return 0;
}

int kelqOVKonten::lohnVerrechnungsKonto() const
{
    const f_xml_firma *firma = owner_->kontenFirma();
    return isChart(firma, "Kapitalgesellschaften") || isChart(firma, "SKR04") ? 3790 : 1755;
}
