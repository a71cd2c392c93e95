// The import writer.
#include "import/ov_import_writer.h"

#include "base/kel_cents.h"
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "import/core/ov_import_number.h"
#include "journal/ov_journal_line.h"
#include "journal/ov_journal_lookups.h"

#include <QUuid>

#include <algorithm>
#include <iterator>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace {

// An amount or a sum the file holds, in cents; 0 for none.
int64_t cents(const kel_xml2_str &s)
{
    return s ? kel_cents_read(*s).value_or(0) : 0;
}

// The running number in the last eight characters of a SEQ.
int runningNumber(const kel_xml2_str &seq)
{
    if (!seq)
        return 0;
    const std::string &s = *seq;
    return ov_import_atoi(std::string_view(s).substr(s.size() > 8 ? s.size() - 8 : 0));
}

// Every text of a booking as the data files store it: the importers that
// copy whole records (older XML files, plain bookings files) may bring
// characters the period's file must not hold, such as C1 controls.
void storable(ov_xml_buchung &b)
{
    static constexpr kel_xml2_str ov_xml_buchung::*fields[] = {
        &ov_xml_buchung::JID,    &ov_xml_buchung::SEQ,       &ov_xml_buchung::BID,      &ov_xml_buchung::GID,
        &ov_xml_buchung::SID,    &ov_xml_buchung::DATUM,     &ov_xml_buchung::SK_BETRAG, &ov_xml_buchung::SK_STKZ,
        &ov_xml_buchung::GKONTO, &ov_xml_buchung::GKONTO_NZ, &ov_xml_buchung::STAT1,    &ov_xml_buchung::SH,
        &ov_xml_buchung::BETRAG, &ov_xml_buchung::KONTO,     &ov_xml_buchung::KONTO_NZ, &ov_xml_buchung::STKZ,
        &ov_xml_buchung::STKZ2,  &ov_xml_buchung::STAT2,     &ov_xml_buchung::BELEG,    &ov_xml_buchung::TEXT,
        &ov_xml_buchung::IMP,    &ov_xml_buchung::PRF,       &ov_xml_buchung::DEL,
    };
    static_assert(sizeof(ov_xml_buchung) == std::size(fields) * sizeof(kel_xml2_str), "a field is missing here");
    for (auto field : fields)
        if (kel_xml2_str &v = b.*field; v && !kel_utf8_is_storable(*v))
            v = kel_utf8_to_storable(*v);
}

} // namespace

std::string ov_import_new_bid()
{
    return QUuid::createUuid().toString().toStdString();
}

ovImportWriter::ovImportWriter(const ovJournalLookups &lookups, bool module2) : lookups_(lookups), module2_(module2) {}

int ovImportWriter::open(const std::string &path, const char *key, const char *location, kel_el_estack *st)
{
    path_ = path;
    key_ = key ? key : "";
    // Only a file that is not there starts empty; whatever else stands at
    // the path must read, or the write would replace the period's bookings.
    std::error_code ec;
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
        doc_ = ov_xml_buchungen_read(path, key_.c_str(), st);
        if (!doc_) {
            kel_err_push(st, -1, "%s: ov_xml_buchungen_read() fails", location);
            return 1;
        }
    } else {
        doc_ = ov_xml_buchungen_new();
    }
    seq_ = 0;
    for (const auto &b : doc_->BUCHUNGEN_LIST)
        seq_ = std::max(seq_, runningNumber(b->SEQ));
    soll_ = cents(doc_->SOLL_TOTAL);
    haben_ = cents(doc_->HABEN_TOTAL);
    count_ = 0;
    return 0;
}

bool ovImportWriter::passes(ov_xml_buchung &b, const ov_xml_buchung *source, const std::string &place, int row,
                            bool counter)
{
    // Told the journal the booking is filed in, as the entry line of that
    // journal would be: an account's journal refuses Konto equal to GKonto.
    // What is checked is what would be stored.
    storable(b);
    std::optional<ovJournalFault> fault;
    if (source) {
        fault = ov_journalCheckMade(b, *source, module2_, lookups_);
    } else {
        const ovJournalKind kind =
            ovJournalKind::of(QString::fromStdString(b.JID.value_or("")), lookups_.vzKunde(), lookups_.vzLieferant());
        fault = ov_journalCheckBooking(b, kind, module2_, lookups_);
    }
    if (!fault)
        return true;
    refused_.push_back({place, row, counter, fault->field, std::move(fault->message)});
    return false;
}

bool ovImportWriter::add(ovImportPair pair)
{
    // A row is named once, by the first of its bookings the check refuses.
    if (!passes(*pair.main, nullptr, pair.place, pair.row, false) ||
        (pair.counter && !passes(*pair.counter, nullptr, pair.place, pair.row, true)))
        return false;
    ov_xml_buchung *main = put(std::move(pair.main));
    if (pair.counter)
        putCounter(*main, std::move(pair.counter));
    return true;
}

bool ovImportWriter::add(ovImportOldBooking one)
{
    if (!passes(*one.main, nullptr, one.place, 0, false) ||
        (one.counter && !passes(*one.counter, nullptr, one.place, 0, true)))
        return false;
    for (const auto &skonto : one.skonto)
        if (skonto && !passes(*skonto, one.main.get(), one.place, 0, false))
            return false;
    ov_xml_buchung *main = put(std::move(one.main));
    if (one.counter)
        putCounter(*main, std::move(one.counter));
    for (auto &skonto : one.skonto) {
        if (!skonto)
            continue;
        skonto->SID = main->BID;
        put(std::move(skonto));
    }
    return true;
}

ov_xml_buchung *ovImportWriter::put(std::unique_ptr<ov_xml_buchung> rec, bool keepBid)
{
    storable(*rec);
    const std::string jid = rec->JID.value_or("");
    rec->SEQ = kel_format("%s/%08d", jid.c_str(), ++seq_);
    if (!keepBid || !rec->BID)
        rec->BID = ov_import_new_bid();
    ov_xml_summe *summe = ov_xml_summe_find(doc_->SUMMEN_LIST, jid);
    if (!summe) {
        auto s = ov_xml_summe_new();
        s->KONTO = jid;
        s->SOLL = "0.00";
        s->HABEN = "0.00";
        summe = s.get();
        doc_->SUMMEN_LIST.push_back(std::move(s));
    }
    const std::string sh = rec->SH.value_or("");
    if (rec->BETRAG && sh.starts_with('S')) {
        const int64_t betrag = cents(rec->BETRAG);
        summe->SOLL = kel_cents_text(kel_cents_add(cents(summe->SOLL), betrag));
        soll_ = kel_cents_add(soll_, betrag);
    } else if (rec->BETRAG && sh.starts_with('H')) {
        const int64_t betrag = cents(rec->BETRAG);
        summe->HABEN = kel_cents_text(kel_cents_add(cents(summe->HABEN), betrag));
        haben_ = kel_cents_add(haben_, betrag);
    }
    ++count_;
    doc_->BUCHUNGEN_LIST.push_back(std::move(rec));
    return doc_->BUCHUNGEN_LIST.back().get();
}

void ovImportWriter::addCopies(std::vector<std::unique_ptr<ov_xml_buchung>> copies)
{
    auto named = [](const kel_xml2_str &id) { return id && !id->empty(); };
    std::unordered_set<std::string> taken;
    for (const auto &b : doc_->BUCHUNGEN_LIST)
        if (named(b->BID))
            taken.insert(*b->BID);
    // Old BID -> new BID, for the first copy of each BID only: a later one
    // of the same BID is a second copy that nothing in the file can name.
    std::unordered_map<std::string, std::string> renamed;
    std::unordered_set<std::string> seen;
    for (auto &b : copies) {
        if (!named(b->BID))
            continue;
        const std::string old = *b->BID;
        const bool first = seen.insert(old).second;
        if (taken.count(old)) {
            b->BID = ov_import_new_bid();
            if (first)
                renamed.emplace(old, *b->BID);
        }
        taken.insert(*b->BID);
    }
    for (auto &b : copies) {
        for (kel_xml2_str *link : {&b->GID, &b->SID})
            if (named(*link))
                if (auto at = renamed.find(**link); at != renamed.end())
                    *link = at->second;
        put(std::move(b), true);
    }
}

ov_xml_buchung *ovImportWriter::putCounter(ov_xml_buchung &main, std::unique_ptr<ov_xml_buchung> counter)
{
    counter->GID = main.BID;
    ov_xml_buchung *c = put(std::move(counter));
    main.GID = c->BID;
    return c;
}

int ovImportWriter::write(const char *location, kel_el_estack *st)
{
    if (!refused_.empty()) {
        kel_err_push(st, -1, "%s: the journal's check refused %zu bookings", location, refused_.size());
        return 1;
    }
    doc_->SOLL_TOTAL = kel_cents_text(soll_);
    doc_->HABEN_TOTAL = kel_cents_text(haben_);
    if (ov_xml_buchungen_write(doc_.get(), path_, key_.c_str(), st)) {
        kel_err_push(st, -1, "%s: ov_xml_buchungen_write() fails", location);
        return 1;
    }
    return 0;
}
