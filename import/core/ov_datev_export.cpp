// Writing the DATEV booking batch into memory; see ov_datev_export.h.
#include "import/core/ov_datev_export.h"

#include "base/kel_latin1.h"
#include "import/core/ov_import_number.h"
#include "import/core/ov_import_ov2.h"

#include <array>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

// The number of columns in a booking line: bookingLine fills f[1] to f[94] and joins them, and a
// field left unset leaves nothing between its semicolons.
constexpr int kBookingFields = 94;

// The titles are held as UTF-8 here and leave as ISO-8859-1.
const char *const kTitlesHead[] = {
    "Umsatz (ohne Soll/Haben-Kz)", "Soll/Haben-Kennzeichen", "WKZ Umsatz", "Kurs", "Basis-Umsatz",
    "WKZ Basis-Umsatz", "Konto", "Gegenkonto (ohne BU-Schlüssel)", "BU-Schlüssel", "Belegdatum",
    "Belegfeld 1", "Belegfeld 2", "Skonto", "Buchungstext", "Postensperre", "Diverse Adressnummer",
    "Geschäftspartnerbank", "Sachverhalt", "Zinssperre", "Beleglink",
};
const char *const kTitlesMiddle[] = {
    "KOST1 - Kostenstelle", "KOST2 - Kostenstelle", "Kost-Menge", "EU-Land u. UStID", "EU-Steuersatz",
    "Abw. Versteuerungsart", "Sachverhalt L+L", "Funktionsergänzung L+L", "BU 49 Hauptfunktionstyp",
    "BU 49 Hauptfunktionsnummer", "BU 49 Funktionsergänzung",
};
const char *const kTitlesTail[] = {
    "Stück", "Gewicht", "Zahlweise", "Forderungsart", "Veranlagungsjahr", "Zugeordnete Fälligkeit",
};

// Builds the titles from the fixed lists plus the numbered Beleginfo pairs 1 to 8 and
// Zusatzinformation pairs 1 to 20 (the twentieth Inhalt title has no blank before its number),
// joins them with ';' after converting each to ISO-8859-1, and ends the line with CR LF.
std::string titleLine()
{
    std::vector<std::string> titles(std::begin(kTitlesHead), std::end(kTitlesHead));
    for (int i = 1; i <= 8; ++i) {
        titles.push_back("Beleginfo - Art " + std::to_string(i));
        titles.push_back("Beleginfo - Inhalt " + std::to_string(i));
    }
    titles.insert(titles.end(), std::begin(kTitlesMiddle), std::end(kTitlesMiddle));
    for (int i = 1; i <= 20; ++i) {
        titles.push_back("Zusatzinformation - Art " + std::to_string(i));
        titles.push_back(i < 20 ? "Zusatzinformation- Inhalt " + std::to_string(i) : "Zusatzinformation- Inhalt20");
    }
    titles.insert(titles.end(), std::begin(kTitlesTail), std::end(kTitlesTail));
    std::string line;
    for (size_t i = 0; i < titles.size(); ++i) {
        if (i)
            line += ';';
        std::string latin1;
        kel_utf8_to_latin1(titles[i], latin1);
        line += latin1;
    }
    return line + "\r\n";
}

// One code point of utf8 at pos, advancing pos; malformed bytes read as
// one unknown character each.
unsigned nextCodePoint(std::string_view s, size_t &pos)
{
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four; a continuation byte or any other lead gives 0, and such a lead or a sequence running
    // past the end consumes one byte only.
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead, masking with 0x1F, 0x0F or 0x07 for two to four bytes;
    // for example, C3 BC gives 3, then (3 << 6) | 0x3C = 0xFC.
    unsigned cp = len == 1 ? c : c & (0x3F >> (len - 1));
    for (int i = 1; i < len; ++i) {
        const unsigned char cc = static_cast<unsigned char>(s[pos + i]);
        // A missing continuation byte also consumes only the lead, so the bytes after it are read
        // again as leads.
        if ((cc & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    pos += len;
    return cp;
}

// Maps only the seven code points listed to single bytes; 0 means no mapping, which
// ov_datev_quote_inner tests as false.
char mappedLetter(unsigned cp)
{
    switch (cp) {
    case 0xDF: return '\xE1';
    case 0xE4: return '\x84';
    case 0xFC: return '\x81';
    case 0xF6: return '\x80';
    case 0xC4: return '\x8E';
    case 0xDC: return '\x9A';
    case 0xD6: return '\x99';
    default: return 0;
    }
}

// A bare field, in ISO-8859-1 as the data files store text, must not carry
// what would end it or the line.
std::string bare(const kel_xml2_str &v)
{
    // An absent value reads as empty; after the conversion, every ';', '"' and byte below 0x20
    // becomes a blank, so the field can neither end early nor break the line.
    std::string s;
    kel_utf8_to_latin1(kel_utf8_to_storable(v.value_or("")), s);
    for (char &c : s)
        if (c == ';' || c == '"' || static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return s;
}

std::string quoted(std::string_view utf8, bool letterMap = false)
{
    return '"' + ov_datev_quote_inner(utf8, letterMap) + '"';
}

std::string bookingLine(const ov_xml_buchung &b, const std::string &bu)
{
    std::array<std::string, kBookingFields + 1> f; // 1-based
    // The amount's decimal point becomes a comma, so 12.50 is written as 12,50.
    std::string betrag = bare(b.BETRAG);
    for (char &c : betrag)
        if (c == '.')
            c = ',';
    const std::string datum = b.DATUM.value_or("");
    // Belegdatum is DDMM taken from characters 0-1 and 3-4 of DATUM, so a DATUM beginning 15.03
    // gives 1503; a part lying wholly past the end of DATUM gives 0.
    const auto part = [&](size_t at) { return at < datum.size() ? ov_import_atoi(datum.substr(at, 2)) : 0; };
    char tm[16];
    std::snprintf(tm, sizeof tm, "%02d%02d", part(0), part(3));

    f[1] = betrag;
    // The mark is the opposite of SH: an SH starting with S writes H, and anything else, an absent
    // SH included, writes S; likewise, the Konto column takes GKONTO and the Gegenkonto column
    // takes KONTO.
    f[2] = b.SH.value_or("").starts_with('S') ? "\"H\"" : "\"S\"";
    f[7] = bare(b.GKONTO);
    f[8] = bare(b.KONTO);
    f[9] = quoted(bu);
    f[10] = tm;
    f[11] = quoted(b.BELEG.value_or(""));
    f[14] = quoted(b.TEXT.value_or(""), true);
    // Index 37 comes right after the 20 head titles and the 16 Beleginfo titles, under KOST1 in
    // the title order.
    f[37] = quoted(b.STAT2.value_or(""));
    // The listed columns carry an empty quoted string, while columns never assigned stay wholly
    // empty.
    const auto emptyQuotes = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            f[i] = "\"\"";
    };
    emptyQuotes(3, 3);
    emptyQuotes(6, 6);
    emptyQuotes(12, 12);
    emptyQuotes(16, 16);
    emptyQuotes(20, 36);
    emptyQuotes(38, 39);
    emptyQuotes(41, 41);
    emptyQuotes(43, 43);
    emptyQuotes(49, 88);
    emptyQuotes(92, 92);

    std::string line;
    for (int i = 1; i <= kBookingFields; ++i) {
        if (i > 1)
            line += ';';
        line += f[i];
    }
    return line + "\r\n";
}

// Both an absent value and an empty one count as not present.
bool present(const kel_xml2_str &v) { return v && !v->empty(); }

} // namespace

std::string ov_datev_export_name(std::string_view datHome, int firma, int year, int monthFrom, int monthTo)
{
    char tail[64];
    // For example, firma 12, year 2024 and months 1 to 3 give /export_000012_2024_01-03.csv after
    // datHome.
    if (monthTo > 0)
        std::snprintf(tail, sizeof tail, "/export_%06d_%04d_%02d-%02d.csv", firma, year, monthFrom, monthTo);
    else
        std::snprintf(tail, sizeof tail, "/export_%06d_%04d_%02d.csv", firma, year, monthFrom);
    return std::string(datHome) + tail;
}

int ov_datev_last_day(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1-12 answers 28 rather than indexing past days.
    if (month < 1 || month > 12)
        return 28;
    // Gregorian rule: 1900 is not a leap year, while 2000 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::string ov_datev_fiscal_start(std::string_view gj, int year, int monthFrom, int monthTo)
{
    // An empty GJ, or one that does not begin with a month 1-12, falls back to January, whose
    // fiscal year is always the period's year.
    int g = ov_import_atoi(gj.substr(0, 2));
    if (g < 1 || g > 12)
        g = 1;
    const int m = monthTo > 0 ? monthTo : monthFrom;
    // When g lies after the period's last month, the fiscal year began the year before: with GJ
    // "07" and a period ending in month 3, y is year - 1; ending in month 9, y is year.
    const int y = g == 1 ? year : m < g ? year - 1 : year;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d01", y, g);
    return buf;
}

std::string ov_datev_quote_inner(std::string_view text, bool letterMap)
{
    // Only what the data files store leaves, so no byte 0x7F-0x9F but the
    // letter table's ever stands in the file, and a text reads back as the
    // importers store it.
    const std::string utf8 = kel_utf8_to_storable(text);
    std::string out;
    out.reserve(utf8.size());
    // Walks by code point, so that a multi-byte character is judged as one character rather than
    // by its bytes.
    for (size_t pos = 0; pos < utf8.size();) {
        const unsigned cp = nextCodePoint(utf8, pos);
        if (cp == '"') {
            out += "\"\"";
        } else if (cp == '\r' || cp == '\n' || cp == '\t') {
            out += ' ';
        } else if (char m = letterMap ? mappedLetter(cp) : 0) {
            out += m;
        } else if (cp < 0x20) {
            out += ' ';
        } else {
            // Every other code point is written as the single byte of its value.
            out += static_cast<char>(cp);
        }
    }
    return out;
}

std::string ov_datev_export_text(const ovDatevExportHead &head, const kel_xml2_list<ov_xml_buchung> &bookings,
                                 int *lines)
{
    // The header's period runs from the first of monthFrom to the last day of monthTo, or of
    // monthFrom for a single month; for example, monthTo 2 in 2024 ends on day 29.
    const int m = head.monthTo > 0 ? head.monthTo : head.monthFrom;
    char tail[256];
    std::snprintf(tail, sizeof tail, ";\"\";9;9;%s;4;%04d%02d01;%04d%02d%02d;\"\";\"\";1;0;;\"EUR\";;;;\r\n",
                  ov_datev_fiscal_start(head.gj, head.year, head.monthFrom, head.monthTo).c_str(), head.year,
                  head.monthFrom, head.year, m, ov_datev_last_day(head.year, m));
    // The stamp gets three zeros appended, and the company name is quoted without the letter
    // table.
    std::string text = "\"EXTF\";300;21;\"Buchungsstapel\";2;" + head.stamp + "000;;\"SV\";" + quoted(head.name) + tail;
    text += titleLine();

    // The first two bookings carrying each GID, so that a partner is found
    // without a pass over the whole period per booking.
    std::unordered_map<std::string_view, std::array<size_t, 2>> byGid;
    // The keys view the bookings' own GID strings, which stay unchanged while the map lives; only
    // the first two indices per GID are kept, so a third or later holder is never found as a
    // partner.
    for (size_t i = 0; i < bookings.size(); ++i) {
        const auto &g = bookings[i]->GID;
        if (!present(g) || ov_import_deleted(*bookings[i]))
            continue;
        auto [it, fresh] = byGid.try_emplace(*g, std::array<size_t, 2>{i, SIZE_MAX});
        if (!fresh && it->second[1] == SIZE_MAX)
            it->second[1] = i;
    }

    // The two halves of an automatic discount posting carry no GID: they
    // are tied by the SID of their source. Both state the same posting, so
    // each two of one SID, in file order, are a pair like a counter-booking.
    std::vector<size_t> skontoPartner(bookings.size(), SIZE_MAX);
    std::unordered_map<std::string_view, size_t> halfWaiting;
    // For example, SIDs A, A, A, A in file order pair 0 with 1 and 2 with 3, while A, A, A leaves
    // the third unpaired, since the erase starts the next pair afresh.
    for (size_t i = 0; i < bookings.size(); ++i) {
        const auto &sid = bookings[i]->SID;
        if (!present(sid) || ov_import_deleted(*bookings[i]))
            continue;
        auto [it, fresh] = halfWaiting.try_emplace(*sid, i);
        if (fresh)
            continue;
        skontoPartner[it->second] = i;
        skontoPartner[i] = it->second;
        halfWaiting.erase(it);
    }

    std::vector<bool> passedOver(bookings.size(), false);
    int written = 0;
    for (size_t i = 0; i < bookings.size(); ++i) {
        const ov_xml_buchung &b = *bookings[i];
        if (ov_import_deleted(b))
            continue;
        std::string bu;
        // BID names a GID: of that GID's first two holders, the partner is the one that is not
        // this booking; so with bookings 0 and 1 sharing a GID, booking 0 carrying that BID marks
        // 1 as passed over and takes 1's STKZ2 as its key.
        if (present(b.BID)) {
            if (auto it = byGid.find(*b.BID); it != byGid.end()) {
                const size_t p = it->second[0] != i ? it->second[0] : it->second[1];
                if (p != SIZE_MAX) {
                    passedOver[p] = true;
                    if (present(bookings[p]->STKZ2))
                        bu = *bookings[p]->STKZ2;
                }
            }
        }
        // A booking marked by an earlier partner, or one with PRF 9, writes no line; its own
        // partner lookup above has already run even so.
        if (passedOver[i] || b.PRF.value_or("") == "9")
            continue;
        // A discount half takes its other half's key only when no counter-booking gave one, and it
        // marks that half so the half writes no line.
        if (const size_t p = skontoPartner[i]; p != SIZE_MAX && !passedOver[p]) {
            passedOver[p] = true;
            if (bu.empty() && present(bookings[p]->STKZ2))
                bu = *bookings[p]->STKZ2;
        }
        // The booking's own STKZ2 overrides any partner's key, and a key found either way is
        // rewritten through ov_import_atoi and std::to_string.
        if (present(b.STKZ2))
            bu = *b.STKZ2;
        if (!bu.empty())
            bu = std::to_string(ov_import_atoi(bu));
        text += bookingLine(b, bu);
        ++written;
    }
    // lines may be null; it counts only booking lines, not the header or the titles.
    if (lines)
        *lines = written;
    return text;
}
