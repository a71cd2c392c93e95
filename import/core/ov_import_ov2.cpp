// Copying the bookings of a plain bookings file; see ov_import_ov2.h.
#include "import/core/ov_import_ov2.h"

#include "base/kel_format.h"
#include "import/core/ov_import_formats.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_rules.h"

// A DEL that is present but empty counts as not deleted.
bool ov_import_deleted(const ov_xml_buchung &b)
{
    return b.DEL && !b.DEL->empty();
}

// The reserve covers every record, deleted ones too, so the vector never grows while copying.
std::vector<std::unique_ptr<ov_xml_buchung>> ov_import_ov2_bookings(const ov_xml_buchungen &doc)
{
    std::vector<std::unique_ptr<ov_xml_buchung>> out;
    out.reserve(doc.BUCHUNGEN_LIST.size());
    for (const auto &b : doc.BUCHUNGEN_LIST) {
        if (ov_import_deleted(*b))
            continue;
        auto copy = ov_xml_buchung_new();
        *copy = *b;
        copy->IMP = "1";
        copy->PRF = "1";
        out.push_back(std::move(copy));
    }
    return out;
}

int ov_import_ov2_read_bookings(const ov_xml_buchungen &doc, std::vector<std::unique_ptr<ov_xml_buchung>> &out,
                                const char *location, kel_el_estack *st, std::string *refusal,
                                std::vector<int> *passedOver)
{
    out.clear();
    if (passedOver)
        passedOver->clear();
    // The copies come in file order with deleted bookings skipped, so copy advances only past
    // records not deleted and copies[copy] stays paired with b.
    std::vector<std::unique_ptr<ov_xml_buchung>> copies = ov_import_ov2_bookings(doc);
    std::vector<std::string> refused;
    size_t copy = 0;
    // The deleted records are counted too, so a Datensatz number is the record's place in the
    // file.
    int record = 0;
    for (const auto &b : doc.BUCHUNGEN_LIST) {
        ++record;
        if (ov_import_deleted(*b))
            continue;
        std::unique_ptr<ov_xml_buchung> &c = copies[copy++];
        // A missing DATUM is checked as an empty text.
        const std::string written = b->DATUM ? *b->DATUM : std::string();
        std::optional<std::string> datum = ov_import_format_date(OV_IMPORT_OV2, written);
        if (!datum) {
            // Every booking that refuses the file is named.
            std::string why = kel_format("Datensatz %d: Ungültiges Datum '%s'", record, written.c_str());
            kel_err_push(st, KEL_ERR_NOCODE, "%s: %s", location, why.c_str());
            refused.push_back(std::move(why));
            // Checking goes on after a bad date, so every refused record is pushed and named in
            // one pass.
            continue;
        }
        // A booking on no side would count in no total: it is not taken.
        const std::optional<ovImportSide> side =
            ov_import_format_side(OV_IMPORT_OV2, ovImportSideText::ofMark(b->SH ? std::string_view(*b->SH) : std::string_view()));
        if (!side) {
            if (passedOver)
                passedOver->push_back(record);
            continue;
        }
        c->DATUM = std::move(*datum);
        // Only the side's mark is kept, so SH is written back as "S" or "H" in the form it is
        // later compared with.
        c->SH = side->mark == 'S' ? "S" : "H";
        out.push_back(std::move(c));
    }
    // One bad date refuses the whole file: the bookings already taken and the records passed over
    // are dropped.
    if (!refused.empty()) {
        if (refusal)
            *refusal = ov_import_refusal_text(refused, true);
        out.clear();
        if (passedOver)
            passedOver->clear();
        return 1;
    }
    return 0;
}
