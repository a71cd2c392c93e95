// Taking in a period pack: recognition, checks, the account merge, the
// bookings copy and the new period's files.
#include "import/ov_pack_import.h"

#include "base/kel_collate.h"
#include "base/kel_cp.h"
#include "base/kel_datadir.h"
#include "base/kel_format.h"
#include "base/kel_hex.h"
#include "base/kel_sha256.h"
#include "base/kel_string.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_parse.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// The location text that each failure message of ov_pack_writePeriod carries in its leading %s.
#define IMPORT_LOC KEL_LOC_FN("kelqOV::onDatenImport")

// A value counts as filled only when it is present and not empty. A missing element and an empty
// one are treated alike, both by the pack check and by the account merge.
bool packFilled(const kel_xml2_str &s)
{
    return s && !s->empty();
}

// A month text: one or two digits.
std::optional<int> monthOf(const std::string &s)
{
    // Refuses an empty text, a text of three characters or more, and any non-digit, so no sign or
    // blank ever reaches kel_atoll. "7" and "07" both give 7 and "00" gives 0; the callers check
    // the range.
    if (s.empty() || s.size() > 2 || !kel_str_isdigit(s))
        return std::nullopt;
    return static_cast<int>(kel_atoll(s));
}

// atof of the C library, without the process locale: leading blanks, an
// optional sign and the longest number; 0 when there is none.
double readNumber(const kel_xml2_str &s)
{
    if (!s)
        return 0.0;
    const char *p = s->c_str();
    const char *end = p + s->size();
    // std::from_chars takes neither leading blanks nor a '+', so both are skipped here first. "
    // +12.5" gives 12.5, "abc" gives 0, and "12,5" gives 12 whatever the locale.
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (p < end && *p == '+')
        ++p;
    double v = 0.0;
    if (std::from_chars(p, end, v).ec != std::errc())
        return 0.0;
    return v;
}

// Two optional texts as kel_strcmp compares them: two missing ones are equal.
bool sameText(const kel_xml2_str &a, const kel_xml2_str &b)
{
    // One present and one missing text are unequal. kel_strcmp decides only when both exist.
    if (!a || !b)
        return !a && !b;
    return kel_strcmp(*a, *b) == 0;
}

long long numberOf(const kel_xml2_str &s)
{
    // A missing value counts as 0. An account without KONTO_NZ therefore matches one whose
    // KONTO_NZ reads "0" or "00".
    return s ? kel_atoll(*s) : 0;
}

// The document element alone, with its attributes.
struct main_only {
    // Nothing below the document element is described. With KEL_XML2_PARSE_FL_IGN_UNKNOWN in
    // ov_pack_form_of, the rest of the document is passed over.
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
const kel_xml2_el_desc main_only_desc[] = {
    kel_xml2_d_struct<&main_only::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

// The deleter of the unique_ptr in ov_pack_file_read, which closes the file on every return.
struct file_closer {
    void operator()(FILE *fp) const { std::fclose(fp); }
};

// Frees each scratch error stack when its owner leaves scope, so no error pushed while reading or
// hashing reaches a caller's stack.
struct stack_free {
    void operator()(kel_el_estack *st) const { kel_err_free(st); }
};
using stack_ptr = std::unique_ptr<kel_el_estack, stack_free>;

} // namespace

std::optional<ov_pack_period> ov_pack_check(const ov_xml_pack &pack)
{
    const ov_xml_info *info = pack.INFO.get();
    const f_xml_firma *firma = pack.FIRMA.get();
    // A missing INFO or FIRMA refuses the pack before any of their fields is read. Each required
    // value must be both present and non-empty.
    if (!info || !firma || !packFilled(info->OV_IMPORT) || !packFilled(info->ZR_VON) || !packFilled(info->ZR_JAHR) ||
        !packFilled(firma->FKN))
        return std::nullopt;
    const std::string &fkn = *firma->FKN;
    // The FKN has at most six digits and nothing else: no sign, blank or separator. It therefore
    // always fits the int it is read into below.
    if (fkn.size() > 6 || !kel_str_isdigit(fkn))
        return std::nullopt;
    // The year has exactly four digits. "0999" passes and is read as 999, while jahrText keeps
    // "0999".
    if (info->ZR_JAHR->size() != 4 || !kel_str_isdigit(*info->ZR_JAHR))
        return std::nullopt;
    const std::optional<int> von = monthOf(*info->ZR_VON);
    if (!von || *von < 1 || *von > 12)
        return std::nullopt;
    ov_pack_period p;
    // ZR_BIS, when present, must also be one or two digits. 0 means no last month; any other value
    // must lie between ZR_VON and 12. With von 3, bis values 0 and 3 to 12 pass, while 2 and 13
    // refuse the pack. A present but empty ZR_BIS fails monthOf and is refused.
    if (info->ZR_BIS) {
        const std::optional<int> bis = monthOf(*info->ZR_BIS);
        if (!bis || (*bis != 0 && (*bis < *von || *bis > 12)))
            return std::nullopt;
        p.bis = *bis;
        p.bisPresent = true;
    }
    // The checks above leave only digit runs here, so each kel_atoll reads a plain number.
    p.fkn = static_cast<int>(kel_atoll(fkn));
    p.von = *von;
    p.jahr = static_cast<int>(kel_atoll(*info->ZR_JAHR));
    // The FKN and year are kept as the pack wrote them, leading zeros included, beside their
    // numbers.
    p.fknText = fkn;
    p.jahrText = *info->ZR_JAHR;
    // A FIRMA without ADR, or an ADR without NAME, leaves name empty.
    if (firma->ADR && firma->ADR->NAME)
        p.name = *firma->ADR->NAME;
    return p;
}

std::string ov_pack_periodText(const ov_pack_period &p, bool zeroBis)
{
    // zeroBis decides whether a present bis of 0 is still shown. For von 3, bis 0 and jahrText
    // "1234", zeroBis gives "03-00/1234"; without it the text is "03/1234". An absent ZR_BIS never
    // shows.
    if (p.bisPresent && (zeroBis || p.bis != 0))
        return kel_format("%02d-%02d/%s", p.von, p.bis, p.jahrText.c_str());
    return kel_format("%02d/%s", p.von, p.jahrText.c_str());
}

ov_pack_zr ov_pack_parsePeriodText(std::string_view text)
{
    // Reads n characters from pos, or 0 when pos lies beyond the text. substr clips at the end, so
    // a short tail reads whatever remains.
    auto number = [&](size_t pos, size_t n) {
        return pos < text.size() ? static_cast<int>(kel_atoll(text.substr(pos, n))) : 0;
    };
    ov_pack_zr zr;
    zr.von = number(0, 2);
    // Only texts of 8 characters or more carry a last month, at positions 3 and 4. "03-05/1234"
    // (10 characters) gives von 3, bis 5 and jahr 1234. "03/1234" (7 characters) gives von 3, bis
    // 0 and jahr 1234.
    if (text.size() >= 8)
        zr.bis = number(3, 2);
    // A text shorter than 4 characters reads its year from position 0, so the same digits serve as
    // both first month and year.
    zr.jahr = number(text.size() >= 4 ? text.size() - 4 : 0, 4);
    return zr;
}

ov_pack_file ov_pack_file_read(const std::string &path)
{
    ov_pack_file f;
    f.path = path;
    std::unique_ptr<FILE, file_closer> fp(std::fopen(path.c_str(), "rb"));
    // A file that cannot be opened returns with read false and empty bytes. Its path is still set
    // for messages.
    if (!fp)
        return f;
    char buf[65536];
    size_t n;
    // fread returning 0 ends the loop both at end of file and on an error. ferror below tells the
    // two apart.
    while ((n = std::fread(buf, 1, sizeof buf, fp.get())) > 0)
        f.bytes.append(buf, n);
    // A read error keeps no partial bytes, and read stays false.
    if (std::ferror(fp.get())) {
        f.bytes.clear();
        return f;
    }
    stack_ptr st(kel_err_new());
    kel_sha256_ptr sha(kel_sha256_new(st.get()));
    unsigned char digest[KEL_SHA256_DIGESTSIZE];
    // Any failure of the hash leaves the file unread. A digest is therefore never set without
    // read, and no bytes remain without a digest.
    if (!sha || kel_sha256_update(sha.get(), f.bytes.data(), f.bytes.size()) ||
        kel_sha256_final(sha.get(), digest, nullptr)) {
        f.bytes.clear();
        return f;
    }
    // The 32 bytes of SHA-256 become 64 lower-case hexadecimal characters. Callers compare two
    // reads of a pack by this text.
    f.digest = kel_hex_lower(digest, sizeof digest);
    f.read = true;
    return f;
}

ov_pack_form ov_pack_form_of(const ov_pack_file &file)
{
    // Only a file that was read and begins with the XML declaration is parsed. Everything else is
    // none at once.
    if (!file.read || !file.bytes.starts_with("<?xml"))
        return ov_pack_form::none;
    main_only doc;
    stack_ptr st(kel_err_new());
    // No key is given and the NO_CRYPT flag is set, so a keyed pack is still recognised. A parse
    // failure, or a document without KEL_XML2_MAIN, is none.
    if (kel_xml2_parse_buf(file.bytes.data(), file.bytes.size(), &doc, main_only_desc,
                           KEL_XML2_PARSE_FL_IGN_UNKNOWN | KEL_XML2_PARSE_FL_NO_CRYPT, 0, st.get()) ||
        !doc.KEL_XML2_MAIN)
        return ov_pack_form::none;
    // Only CRYPTINFO on the main element decides between keyed and plain.
    return doc.KEL_XML2_MAIN->CRYPTINFO ? ov_pack_form::keyed : ov_pack_form::plain;
}

ov_pack_form ov_pack_form_of(const std::string &path)
{
    // Reads the file anew on each call. Code that must compare what it showed with what it takes
    // uses the ov_pack_file overload on a single read.
    return ov_pack_form_of(ov_pack_file_read(path));
}

ov_pack_try ov_pack_try_read(const ov_pack_file &file, const char *key, ov_pack_period *period,
                             std::unique_ptr<ov_xml_pack> *pack)
{
    // A key that is no key (not 32 hexadecimal digits) fits no pack.
    if (key && *key && (std::strlen(key) != 32 || !std::all_of(key, key + 32, [](char c) {
                            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                        })))
        return ov_pack_try::wrongKey;
    if (!file.read)
        return ov_pack_try::refused;
    // A scratch stack, so nothing the read pushes reaches the caller.
    stack_ptr st(kel_err_new());
    std::unique_ptr<ov_xml_pack> rec = ov_xml_pack_read_bytes(file.bytes, file.path.c_str(), key, st.get());
    if (!rec)
        return kel_err_has_code(st.get(), 78) ? ov_pack_try::wrongKey : ov_pack_try::refused;
    std::optional<ov_pack_period> p = ov_pack_check(*rec);
    // A pack that reads but fails ov_pack_check is refused, and neither output is touched.
    if (!p)
        return ov_pack_try::refused;
    // Outputs are written only when the pack is taken, and each of them may be null.
    if (period)
        *period = *p;
    if (pack)
        *pack = std::move(rec);
    return ov_pack_try::taken;
}

ov_pack_try ov_pack_try_read(const std::string &path, const char *key, ov_pack_period *period,
                             std::unique_ptr<ov_xml_pack> *pack)
{
    return ov_pack_try_read(ov_pack_file_read(path), key, period, pack);
}

const char *ov_pack_chartTemplate(const kel_xml2_str &kplan)
{
    // A missing KPLAN gives the company's own chart template; a present one is mapped by
    // ov_konten_templateOf.
    return kplan ? ov_konten_templateOf(*kplan) : KEL_DD_CHART_OWN;
}

void ov_pack_mergeKonten(ov_xml_konten &chart, const ov_xml_pack &pack, bool fromTemplate)
{
    // Each pack account is found by a linear scan of the whole chart, including accounts appended
    // for earlier pack entries. A duplicate later in the pack therefore matches the copy appended
    // for its first occurrence and only updates it.
    for (const auto &k : pack.KONTEN_LIST) {
        ov_xml_konto *found = nullptr;
        for (const auto &c : chart.KONTEN_LIST) {
            // Matches on the TYPE text and on numeric KONTO and KONTO_NZ. "0042" matches "42", and
            // a missing KONTO_NZ matches "00".
            if (sameText(c->TYPE, k->TYPE) && numberOf(c->KONTO) == numberOf(k->KONTO) &&
                numberOf(c->KONTO_NZ) == numberOf(k->KONTO_NZ)) {
                found = c.get();
                break;
            }
        }
        if (found) {
            // A missing or empty pack value never overwrites the chart's value.
            if (packFilled(k->DESC))
                found->DESC = k->DESC;
            // Opening balances come from the pack only into a chart just copied from a template,
            // that is, a first period. A chart copied from the earlier period keeps its own AB.
            if (packFilled(k->AB) && fromTemplate)
                found->AB = k->AB;
            continue;
        }
        auto added = ov_xml_konto_new();
        // The new account starts as a full copy of the pack's. The fixed values below then replace
        // whatever the pack carried in those fields, its own KONTO_NZ included, and the change
        // hint is dropped.
        kel_xml2_el_desc_el_copy(added.get(), k.get(), ov_xml_konto_desc, 0);
        added->KONTO_NZ = "00";
        added->ATTR = "0";
        added->AB = "0.00";
        added->UST = "9 000 ";
        added->PROP = "S A T";
        added->I_DML_HINT.reset();
        chart.KONTEN_LIST.push_back(std::move(added));
    }
}

std::unique_ptr<ov_xml_buchungen> ov_pack_buchungen(const ov_xml_pack &pack)
{
    auto doc = ov_xml_buchungen_new();
    // The grand totals run unrounded in double. Each per-journal sum is formatted to cents after
    // every addition, so the two can differ. Two Soll bookings of 0.004 leave the journal sum at
    // "0.00" but give a SOLL_TOTAL of "0.01".
    double soll = 0.0, haben = 0.0;
    for (const auto &b : pack.BUCHUNGEN_LIST) {
        auto copy = ov_xml_buchung_new();
        kel_xml2_el_desc_el_copy(copy.get(), b.get(), ov_xml_buchung_desc, 0);
        doc->BUCHUNGEN_LIST.push_back(std::move(copy));

        // A booking without JID is summed under the empty key.
        const std::string jid = b->JID.value_or("");
        // A journal's SUMME is created at its first booking, before that booking's amount is
        // checked. A JID whose bookings all lack BETRAG or SH still gets a sum of 0.00 and 0.00.
        ov_xml_summe *sum = ov_xml_summe_find(doc->SUMMEN_LIST, jid);
        if (!sum) {
            auto s = ov_xml_summe_new();
            s->KONTO = jid;
            s->SOLL = "0.00";
            s->HABEN = "0.00";
            sum = s.get();
            doc->SUMMEN_LIST.push_back(std::move(s));
        }
        // Bookings without an amount or without a side are copied but not summed.
        if (!b->BETRAG || !b->SH)
            continue;
        const double betrag = readNumber(b->BETRAG);
        // Only the first character of SH counts: 'S' goes to Soll and 'H' to Haben. Any other side
        // adds to neither the journal sum nor the totals.
        if (b->SH->starts_with('S')) {
            sum->SOLL = kel_format("%.2f", readNumber(sum->SOLL) + betrag);
            soll += betrag;
        } else if (b->SH->starts_with('H')) {
            sum->HABEN = kel_format("%.2f", readNumber(sum->HABEN) + betrag);
            haben += betrag;
        }
    }
    doc->SOLL_TOTAL = kel_format("%.2f", soll);
    doc->HABEN_TOTAL = kel_format("%.2f", haben);
    return doc;
}

int ov_pack_writePeriod(const ov_xml_pack &pack, const ov_pack_target &t, kel_el_estack *st)
{
    // Each step stops at its first failure with 1. The files of the steps before it stay in t.dir.
    if (ov_xml_info_write(pack.INFO.get(), t.dir + "/" + KEL_DD_INFO, t.key, st)) {
        kel_err_push(st, -1, "%s: ov_xml_info_write() fails", IMPORT_LOC);
        return 1;
    }
    auto firma = ov_xml_firma_new();
    // The company file wraps a copy of the pack's FIRMA in a new ov_xml_firma document.
    firma->FIRMA = f_xml_firma_new();
    kel_xml2_el_desc_el_copy(firma->FIRMA.get(), pack.FIRMA.get(), f_xml_firma_desc, 0);
    if (ov_xml_firma_write(firma.get(), t.dir + "/" + KEL_DD_FIRMA, t.key, st)) {
        kel_err_push(st, -1, "%s: ov_xml_firma_write() fails", IMPORT_LOC);
        return 1;
    }

    // A later period has cost centres only when its earlier one has them
    // (a new period copies them when present); a first period starts from
    // the template.
    const bool first = t.earlier.empty();
    const std::string kst = first ? t.etc + "/" + KEL_DD_KST_TEMPLATE : t.earlier + "/" + KEL_DD_KOSTENSTELLEN;
    struct stat sb;
    // stat failing with ENOENT means the earlier period has no cost-centre file, and the copy is
    // skipped. Any other stat failure still tries the copy, whose own failure is then reported. A
    // first period always copies the template.
    const bool none = !first && stat(kst.c_str(), &sb) != 0 && errno == ENOENT;
    if (!none && kel_cp(kst.c_str(), (t.dir + "/" + KEL_DD_KOSTENSTELLEN).c_str(), st, 0600)) {
        kel_err_push(st, -1, "%s: kel_cp() fails", IMPORT_LOC);
        return 1;
    }

    const std::string chartFile = t.dir + "/" + KEL_DD_KONTEN;
    // The template is chosen by the pack's KPLAN only for a first period. A later period always
    // continues its earlier period's chart.
    const std::string chartSource =
        first ? t.etc + "/" + ov_pack_chartTemplate(pack.FIRMA->KPLAN) : t.earlier + "/" + KEL_DD_KONTEN;
    if (kel_cp(chartSource.c_str(), chartFile.c_str(), st, 0600)) {
        kel_err_push(st, -1, "%s: kel_cp() fails", IMPORT_LOC);
        return 1;
    }
    // The copied chart is read back with the company key, merged and written over itself. first is
    // passed as fromTemplate, so the pack's opening balances are taken only into a template chart.
    std::unique_ptr<ov_xml_konten> chart = ov_xml_konten_read(chartFile, t.key, st);
    if (!chart) {
        kel_err_push(st, -1, "%s: ov_xml_konten_read() fails", IMPORT_LOC);
        return 1;
    }
    ov_pack_mergeKonten(*chart, pack, first);
    if (ov_xml_konten_write(chart.get(), chartFile, t.key, st)) {
        kel_err_push(st, -1, "%s: ov_xml_konten_write() fails", IMPORT_LOC);
        return 1;
    }

    // The bookings document is built from the pack alone; no earlier period's bookings enter it.
    std::unique_ptr<ov_xml_buchungen> bookings = ov_pack_buchungen(pack);
    if (ov_xml_buchungen_write(bookings.get(), t.dir + "/" + KEL_DD_BUCHUNGEN, t.key, st)) {
        kel_err_push(st, -1, "%s: ov_xml_buchungen_write() fails", IMPORT_LOC);
        return 1;
    }
    return 0;
}
