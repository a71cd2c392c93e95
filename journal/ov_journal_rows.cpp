// Journal rows and booking records: kinds, keys, row texts, filter, order.
#include "journal/ov_journal_rows.h"

#include "base/kel_collate.h"
#include "base/kel_sort.h"
#include "ui/kelq_ov_listview.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

// A missing field equals nothing, not even an empty view.
bool eq(const kel_xml2_str &s, std::string_view v)
{
    return s && *s == v;
}

// A missing field and a present but empty one count alike.
bool empty(const kel_xml2_str &s)
{
    return !s || s->empty();
}

// The first five characters are digits of a non-zero number.
bool fiveDigitNumber(const QString &text)
{
    // Fewer than five characters never qualify, and five zeros give 0 and so false; "12345x" gives
    // true.
    if (text.size() < 5)
        return false;
    int v = 0;
    for (int i = 0; i < 5; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    return v != 0;
}

// The record's field a column shows as it stands (an amount column shows
// none when the amount is on the other side); null for a column whose text
// is made otherwise.
const kel_xml2_str *plainField(const ov_xml_buchung &b, int column)
{
    // One shared missing field for the amount column that the booking's side leaves blank; being
    // static, its address stays valid after the return.
    static const kel_xml2_str none;
    switch (column) {
    case OVJ_COL_DATUM:
        return &b.DATUM;
    case OVJ_COL_SKONTO:
        return &b.SK_BETRAG;
    case OVJ_COL_SKONTO_U:
        return &b.SK_STKZ;
    case OVJ_COL_KONTO_KST:
        return &b.STAT1;
    case OVJ_COL_SOLL:
        // A booking with SH "S" shows its BETRAG under Haben; any other SH, or none, shows it
        // under Soll.
        return eq(b.SH, "S") ? &none : &b.BETRAG;
    case OVJ_COL_HABEN:
        return eq(b.SH, "S") ? &b.BETRAG : &none;
    case OVJ_COL_STKZ:
        return &b.STKZ2;
    case OVJ_COL_KST:
        return &b.STAT2;
    case OVJ_COL_BELEG:
        return &b.BELEG;
    case OVJ_COL_TEXT:
        return &b.TEXT;
    case OVJ_COL_KEY:
        return &b.SEQ;
    // KONTO, KONTO_U, GKONTO, SALDO and any unknown index land here; ov_journalRowText builds the
    // first three itself.
    default:
        return nullptr;
    }
}

} // namespace

std::string ov_journalCompareKey(const ov_xml_buchung &b)
{
    std::string key;
    ov_journalCompareKeyInto(b, key);
    return key;
}

// Fills the caller's string in place, so a loop over many bookings can reuse one buffer.
void ov_journalCompareKeyInto(const ov_xml_buchung &b, std::string &key)
{
    key.assign(b.JID ? std::string_view(*b.JID) : std::string_view());
    const std::string_view d = b.DATUM ? std::string_view(*b.DATUM) : std::string_view();
    // A DATUM shorter than ten characters adds eight blanks after the JID (4 + 2 + 2 from put).
    const bool full = d.size() >= 10;
    // Blanks before a piece shorter than its width.
    const auto put = [&key](std::string_view s, size_t width) {
        if (s.size() < width)
            key.append(width - s.size(), ' ');
        key.append(s);
    };
    put(full ? d.substr(6) : std::string_view(), 4);
    put(full ? d.substr(3) : std::string_view(), 2);
    put(full ? d : std::string_view(), 2);
    // Keys are cut to 127 characters, so ids that agree up to there compare equal.
    if (key.size() > 127)
        key.resize(127);
}

// Only the first character decides; an empty text is never an account journal.
bool ov_journalIsKonto(const QString &journal)
{
    return !journal.isEmpty() && journal[0] == u'0';
}

// The two named journals always qualify. With shown set, the text must also have a '/' at index 5
// before its first character is matched against the customer or supplier prefix. A prefix of 0
// matches nothing.
bool ov_journalIsPersonen(const QString &journal, bool shown, char vzKunde, char vzLieferant)
{
    if (journal == QLatin1String(OVJ_KUNDEN) || journal == QLatin1String(OVJ_LIEFERANTEN))
        return true;
    if (journal.isEmpty())
        return false;
    if (shown && (journal.size() < 6 || journal[5] != u'/'))
        return false;
    const QChar c = journal[0];
    return (vzKunde && c == QLatin1Char(vzKunde)) || (vzLieferant && c == QLatin1Char(vzLieferant));
}

bool ov_journalIsUmbuchungen(const QString &journal)
{
    return journal == QLatin1String(OVJ_UMBUCHUNGEN);
}

bool ov_journalIsNamedJid(std::string_view jid)
{
    return jid == OVJ_KUNDEN || jid == OVJ_LIEFERANTEN || jid == OVJ_UMBUCHUNGEN;
}

// Account journals and texts opening with a non-zero five-digit number are keyed by their first
// five characters; any other text is its own key.
QString ov_journalKey(const QString &journal)
{
    if (ov_journalIsKonto(journal) || fiveDigitNumber(journal))
        return journal.left(5);
    return journal;
}

// toInt gives 0 for a prefix that is not wholly a number, so only keys opening with a non-zero
// number count.
bool ov_journalHasSeq(const QString &key)
{
    return key.left(5).toInt() != 0;
}

ovJournalKind ovJournalKind::of(const QString &chooserText, char vzKunde, char vzLieferant)
{
    ovJournalKind k;
    k.text = chooserText;
    k.key = ov_journalKey(chooserText);
    k.konto = ov_journalIsKonto(chooserText);
    // Uses the shown form, so a person journal needs the '/' at index 5 unless it is one of the
    // two named journals.
    k.personen = ov_journalIsPersonen(chooserText, true, vzKunde, vzLieferant);
    k.korrekturen = chooserText == QLatin1String(OVJ_KORREKTUREN);
    return k;
}

bool ovJournalKind::mirrorsIntoAccount() const
{
    // The two named person journals stand for all persons and are left out; single person journals
    // and account journals qualify.
    return konto ||
           (personen && text != QLatin1String(OVJ_KUNDEN) && text != QLatin1String(OVJ_LIEFERANTEN));
}

QString ov_journalAccountText(const kel_xml2_str &konto, const kel_xml2_str &nz, bool module2)
{
    if (!konto)
        return QString();
    const QString k = QString::fromStdString(*konto);
    // Example: konto "12345" gives "1   2345"; with module2, three more blanks and the NZ text
    // follow.
    QString out = k.left(1) + QStringLiteral("   ") + k.mid(1, 4);
    if (module2)
        out += QStringLiteral("   ") + ov_journalQ(nz);
    return out;
}

QString ov_journalRowText(const ov_xml_buchung &b, int column, const kel_xml2_str *partnerStkz2, bool korrekturen,
                          bool module2)
{
    switch (column) {
    case OVJ_COL_KONTO:
        // The KONTO column shows the booking's GKONTO and the GKONTO column its KONTO.
        return korrekturen ? QString::fromLatin1(OVJ_KORREKTUREN_KONTO)
                           : ov_journalAccountText(b.GKONTO, b.GKONTO_NZ, module2);
    case OVJ_COL_KONTO_U:
        // Filled only when the caller passes a field; otherwise the column is empty.
        return partnerStkz2 ? ov_journalQ(*partnerStkz2) : QString();
    case OVJ_COL_GKONTO:
        return ov_journalAccountText(b.KONTO, b.KONTO_NZ, module2);
    default: {
        const kel_xml2_str *f = plainField(b, column);
        return f ? ov_journalQ(*f) : QString();
    }
    }
}

namespace {

std::string_view field(const kel_xml2_str &s)
{
    // A missing field reads as an empty view.
    return s ? std::string_view(*s) : std::string_view();
}

// Pieces are cut by byte offsets, which match QString character places only for ASCII text.
bool ascii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The pieces of ov_journalAccountText.
std::optional<ovJournalTextPieces> accountPieces(const kel_xml2_str &konto, const kel_xml2_str &nz, bool module2)
{
    ovJournalTextPieces p;
    // A missing account returns the default pieces unchanged, as the text version gives a null
    // string.
    if (!konto)
        return p;
    // The text takes characters by their place in the account.
    const std::string_view k = *konto;
    if (!ascii(k))
        return std::nullopt;
    // substr throws when its start is past the end, so min lets an empty account start at 0. All
    // five pieces are filled, and count decides whether the NZ pair is used.
    p.pieces = {k.substr(0, 1), "   ", k.substr(std::min<size_t>(1, k.size()), 4), "   ", field(nz)};
    p.count = module2 ? 5 : 3;
    return p;
}

} // namespace

// Gives the texts of ov_journalRowText as views into the booking's strings, with no QString. It
// gives nullopt where a field is not ASCII or the column has no plain field (KONTO_U among them),
// and the caller must then use ov_journalRowText. The views live only as long as the booking's
// strings.
std::optional<ovJournalTextPieces> ov_journalRowPieces(const ov_xml_buchung &b, int column, bool korrekturen,
                                                       bool module2)
{
    // As ov_journalRowText.
    switch (column) {
    case OVJ_COL_KONTO:
        if (korrekturen)
            return ovJournalTextPieces{{OVJ_KORREKTUREN_KONTO}, 1};
        return accountPieces(b.GKONTO, b.GKONTO_NZ, module2);
    case OVJ_COL_GKONTO:
        return accountPieces(b.KONTO, b.KONTO_NZ, module2);
    case OVJ_COL_SALDO:
        // The balance column has no text of its own.
        return ovJournalTextPieces{};
    default:
        break;
    }
    const kel_xml2_str *f = plainField(b, column);
    if (!f || !ascii(field(*f)))
        return std::nullopt;
    return ovJournalTextPieces{{field(*f)}, 1};
}

ovJournalRow ov_journalRowTexts(const ov_xml_buchung &b, const kel_xml2_str *partnerStkz2, bool korrekturen,
                                bool module2)
{
    ovJournalRow r;
    // Every one of the OVJ_COLUMNS texts comes from ov_journalRowText.
    for (int c = 0; c < OVJ_COLUMNS; ++c)
        r[static_cast<size_t>(c)] = ov_journalRowText(b, c, partnerStkz2, korrekturen, module2);
    return r;
}

// Gives list indices in order of date, then SEQ key. An empty result means either keep the list as
// it is or the order could not be made: fewer than two bookings, a non-ASCII or multi-piece field,
// or an unreadable date.
std::vector<uint32_t> ov_journalDateOrder(const std::vector<const ov_xml_buchung *> &bookings, bool korrekturen,
                                          bool module2, size_t twoFrom)
{
    struct Key {
        int date;
        uint32_t at;
        // The key's first bytes, the first highest, copied: most compares
        // end there, without a jump into the booking.
        std::array<uint64_t, 3> head;
        std::string_view key;
    };
    const auto less = [](const Key &a, const Key &b) {
        if (a.date != b.date)
            return a.date < b.date;
        if (a.head != b.head)
            return a.head < b.head;
        return a.key < b.key;
    };
    const size_t n = bookings.size();
    // Places are kept in 32 bits, so longer lists are refused.
    if (n < 2 || n > UINT32_MAX)
        return {};
    kel_huge_buffer<Key> keys(n);
    bool inOrder = true;
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n) {
            // Only the two fields read: the rest of the booking is not wanted
            // here.
            __builtin_prefetch(&bookings[i + 8]->DATUM);
            __builtin_prefetch(&bookings[i + 8]->SEQ);
        }
        const ov_xml_buchung &b = *bookings[i];
        const auto date = ov_journalRowPieces(b, OVJ_COL_DATUM, korrekturen, module2);
        // The key is only asked for when the date is a single piece.
        const auto key =
            date && date->count == 1 ? ov_journalRowPieces(b, OVJ_COL_KEY, korrekturen, module2) : std::nullopt;
        if (!key || key->count > 1)
            return {};
        Key &k = keys[i];
        k.date = kelq_plainDateNumber(date->pieces[0]);
        // A negative number marks a date that cannot be read, and one such date gives up the whole
        // order.
        if (k.date < 0)
            return {};
        k.at = static_cast<uint32_t>(i);
        k.key = key->count ? key->pieces[0] : std::string_view();
        // Packs the first 24 key bytes big-endian into three words, padded with zero bytes, so the
        // words compare as the bytes do. "AB" gives head[0] = 0x4142000000000000. Equal heads fall
        // back to the full key.
        for (size_t w = 0; w < k.head.size(); ++w) {
            uint64_t v = 0;
            for (size_t j = w * 8; j < w * 8 + 8; ++j)
                v = v << 8 | (j < k.key.size() ? static_cast<unsigned char>(k.key[j]) : 0u);
            k.head[w] = v;
        }
        // When no booking sorts before its predecessor, the list is already in order and nothing
        // is sorted.
        inOrder = inOrder && (i == 0 || !less(k, keys[i - 1]));
    }
    if (inOrder)
        return {};
    kel_stable_sort_two(keys, less, twoFrom);
    std::vector<uint32_t> order(n);
    // order[i] is the list index of the booking now at place i.
    for (size_t i = 0; i < n; ++i)
        order[i] = keys[i].at;
    return order;
}

// A deleted booking is never listed. A named journal lists only its own JID. Other journals list
// their own JID and the named-journal bookings whose GKONTO is the journal id. An Umbuchungen
// booking against OVJ_DIV appears only under Korrekturen.
bool ov_journalListed(const ov_xml_buchung &b, std::string_view jid)
{
    if (ov_journalDeleted(b))
        return false;
    const bool named = ov_journalIsNamedJid(jid);
    const bool korrekturen = jid == OVJ_KORREKTUREN;
    const bool divUmbuchung = eq(b.JID, OVJ_UMBUCHUNGEN) && eq(b.GKONTO, OVJ_DIV);
    // Exclusions first: they win over every inclusion.
    if (divUmbuchung && !korrekturen)
        return false;
    if (named && !eq(b.JID, jid))
        return false;
    if (eq(b.JID, jid))
        return true;
    if (korrekturen && divUmbuchung)
        return true;
    return b.JID && ov_journalIsNamedJid(*b.JID) && eq(b.GKONTO, jid);
}

QString ov_journalYearKey(const ov_xml_buchung &b)
{
    const QString d = ov_journalQ(b.DATUM);
    const QString seq = ov_journalQ(b.SEQ);
    // The DATUM "dd.MM.yyyy" is reordered to yyyyMMdd between slashes, after the JID and before
    // the last eight characters of SEQ.
    return ov_journalQ(b.JID) + u'/' + d.mid(6, 4) + d.mid(3, 2) + d.mid(0, 2) + u'/' + seq.right(8);
}

// Byte version of ov_journalYearKey, with ASCII letters upper-cased. A non-ASCII field gives false
// and leaves out untouched.
bool ov_journalYearSortKey(const ov_xml_buchung &b, std::string &out)
{
    const std::string_view jid = field(b.JID), d = field(b.DATUM), seq = field(b.SEQ);
    if (!ascii(jid) || !ascii(d) || !ascii(seq))
        return false;
    // As QString::mid and right: a piece past the end is empty or cut short.
    const auto mid = [](std::string_view s, size_t at, size_t n) {
        return at >= s.size() ? std::string_view() : s.substr(at, n);
    };
    out.clear();
    out.append(jid).append(1, '/');
    out.append(mid(d, 6, 4)).append(mid(d, 3, 2)).append(mid(d, 0, 2)).append(1, '/');
    // A SEQ of up to eight characters is kept whole.
    out.append(seq.substr(seq.size() > 8 ? seq.size() - 8 : 0));
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    return true;
}

int ov_journalCompareBuchung(const ov_xml_buchung &a, const ov_xml_buchung &b)
{
    // Builds two key strings on every call.
    return kel_strcmp(ov_journalCompareKey(a), ov_journalCompareKey(b));
}

// Only the last eight characters count, and all of them must be digits. A shorter or missing SEQ,
// or any other character there, gives 0; "A00000042" gives 42.
int ov_journalSeqNumber(const kel_xml2_str &seq)
{
    if (!seq || seq->size() < 8)
        return 0;
    int v = 0;
    for (const char c : std::string_view(*seq).substr(seq->size() - 8)) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

int ov_journalNextSeq(const ov_xml_buchungen &doc)
{
    int highest = 0;
    for (const auto &b : doc.BUCHUNGEN_LIST)
        highest = std::max(highest, ov_journalSeqNumber(b->SEQ));
    // An empty list, or one with no readable SEQ, gives 1.
    return highest + 1;
}

// Clears all counts and recounts the whole of doc; a null doc leaves everything empty.
void ovJournalSeqKeep::reset(const ov_xml_buchungen *doc)
{
    *this = ovJournalSeqKeep();
    doc_ = doc;
    if (doc)
        moveTo(*doc, 0);
}

int ovJournalSeqKeep::next(const ov_xml_buchungen &doc)
{
    const auto &list = doc.BUCHUNGEN_LIST;
    // A different document, a shorter list or a stale highest number forces a full recount.
    // Otherwise only bookings appended since the last call are read, so a change to an earlier
    // booking is seen only through gone.
    if (&doc != doc_ || list.size() < counted_ || stale_)
        reset(&doc);
    for (; counted_ < list.size(); ++counted_)
        take(ov_journalSeqNumber(list[counted_]->SEQ));
    return highest_ + 1;
}

void ovJournalSeqKeep::take(int n)
{
    // While stale, the highest number is at most highest_: a number that
    // reaches it settles it.
    if (n > highest_ || (stale_ && n == highest_)) {
        highest_ = n;
        holders_ = 1;
        stale_ = false;
    } else if (n == highest_) {
        ++holders_;
    }
}

// Removing the last holder of the highest marks it stale: the next highest is unknown until a
// recount. Unreadable SEQs (0) are ignored.
void ovJournalSeqKeep::gone(const kel_xml2_str &seq)
{
    const int n = ov_journalSeqNumber(seq);
    if (n > 0 && n == highest_ && !stale_ && --holders_ == 0)
        stale_ = true;
}

void ovJournalSeqKeep::moveTo(const ov_xml_buchungen &doc, size_t fresh)
{
    // doc_ is set before next runs, so next does not call reset again; reset itself calls moveTo.
    doc_ = &doc;
    // The first fresh bookings count as already taken. A stale state throws that away and counting
    // restarts from 0.
    counted_ = std::min(fresh, doc.BUCHUNGEN_LIST.size());
    if (stale_) {
        highest_ = holders_ = 0;
        stale_ = false;
        counted_ = 0;
    }
    next(doc);
}

bool ov_journalIdEqual(const kel_xml2_str &a, const kel_xml2_str &b)
{
    // Missing or empty ids never match, not even each other.
    return !empty(a) && !empty(b) && *a == *b;
}

QString ov_journalStripBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

bool ov_journalUnchecked(const ov_xml_buchung &b)
{
    // A missing PRF counts as unchecked, as does "0"; any other value counts as checked.
    return !b.PRF || *b.PRF == "0";
}

bool ov_journalDeleted(const ov_xml_buchung &b)
{
    return b.DEL && !b.DEL->empty();
}

namespace {

// How many slots ahead are fetched: enough to cover a jump into memory.
constexpr size_t ahead = 8;

size_t idHash(std::string_view id)
{
    return std::hash<std::string_view>()(id);
}

} // namespace

ovJournalBidIndex::ovJournalBidIndex(const kel_xml2_list<ov_xml_buchung> &list) : list_(list)
{
    // A place in the list is kept in 32 bits: four thousand million
    // bookings would not fit in memory anyway.
    if (list.size() >= UINT32_MAX)
        throw std::length_error("ovJournalBidIndex: list too long");
    // At most half full, so that a probe ends soon.
    size_t size = 16;
    while (size < 2 * list.size())
        size *= 2;
    // at holds the list place plus one, so 0 marks an empty slot.
    slots_.assign(size, Slot{0, 0});
    mask_ = size - 1;
    const auto insert = [this](size_t hash, uint32_t at) {
        const std::string_view id = *list_[at - 1]->BID;
        size_t s = place(hash);
        // The first booking of an id is the one found: bookings go in in
        // the list's order.
        for (; slots_[s].at; s = (s + 1) & mask_)
            if (slots_[s].tag == tag(hash) && *list_[slots_[s].at - 1]->BID == id)
                return;
        slots_[s] = Slot{tag(hash), at};
    };
    struct Pending {
        size_t hash;
        uint32_t at;
    };
    std::array<Pending, ahead> pending;
    size_t queued = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        // The ids, too, are asked for before their hashes are wanted.
        if (i + 2 * ahead < list.size())
            __builtin_prefetch(&list[i + 2 * ahead]->BID);
        const kel_xml2_str &bid = list[i]->BID;
        if (empty(bid))
            continue;
        const size_t hash = idHash(*bid);
        __builtin_prefetch(&slots_[place(hash)], 1);
        // Ring of the last eight ids. Each slot is prefetched now and written eight ids later, and
        // the entry being replaced is inserted first, so the list order holds.
        Pending &p = pending[queued++ % ahead];
        if (queued > ahead)
            insert(p.hash, p.at);
        p = Pending{hash, static_cast<uint32_t>(i + 1)};
    }
    // Drains the rest of the ring oldest first: with queued = 11, k runs from 3 to 10.
    for (size_t k = queued > ahead ? queued - ahead : 0; k < queued; ++k)
        insert(pending[k % ahead].hash, pending[k % ahead].at);
}

const ov_xml_buchung *ovJournalBidIndex::lookUp(std::string_view id, size_t hash) const
{
    // The tag test spares most string compares; an empty slot ends the search.
    for (size_t s = place(hash); slots_[s].at; s = (s + 1) & mask_)
        if (slots_[s].tag == tag(hash) && *list_[slots_[s].at - 1]->BID == id)
            return list_[slots_[s].at - 1].get();
    return nullptr;
}

const ov_xml_buchung *ovJournalBidIndex::find(const kel_xml2_str &bid) const
{
    if (empty(bid))
        return nullptr;
    return lookUp(*bid, idHash(*bid));
}

// For each booking, gives the booking whose BID equals its GID, or null, at the same place as in
// the input.
std::vector<const ov_xml_buchung *>
ovJournalBidIndex::partners(const std::vector<const ov_xml_buchung *> &bookings) const
{
    std::vector<const ov_xml_buchung *> out(bookings.size(), nullptr);
    std::array<size_t, ahead> hashes;
    const auto hashOf = [&](size_t i) -> size_t {
        if (i + ahead < bookings.size())
            __builtin_prefetch(&bookings[i + ahead]->GID);
        const kel_xml2_str &gid = bookings[i]->GID;
        // An empty GID gets hash 0, which is never looked up.
        const size_t hash = empty(gid) ? 0 : idHash(*gid);
        if (!empty(gid))
            __builtin_prefetch(&slots_[place(hash)]);
        return hash;
    };
    // Hashes are computed eight bookings ahead in a ring, so each slot's prefetch has time to
    // arrive before lookUp reads it.
    for (size_t i = 0; i < std::min(ahead, bookings.size()); ++i)
        hashes[i] = hashOf(i);
    for (size_t i = 0; i < bookings.size(); ++i) {
        const size_t hash = hashes[i % ahead];
        if (i + ahead < bookings.size())
            hashes[i % ahead] = hashOf(i + ahead);
        if (const kel_xml2_str &gid = bookings[i]->GID; !empty(gid))
            out[i] = lookUp(*gid, hash);
    }
    return out;
}
