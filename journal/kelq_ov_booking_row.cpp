// Rows made from their bookings on demand.
#include "journal/kelq_ov_booking_row.h"

#include "base/kel_collate.h"
#include "base/kel_slab.h"

#include <memory>

void *kelqOVBookingRow::operator new(size_t size)
{
    // Rows come from kel_slab_new for this type. The sized operator delete below returns them with
    // the same size.
    return kel_slab_new<kelqOVBookingRow>(size);
}

void kelqOVBookingRow::operator delete(void *row, size_t size)
{
    kel_slab_delete<kelqOVBookingRow>(row, size);
}

// The row starts with no texts set. partnerStkz2 is made into its column text once here by
// ov_journalQ, not at each ask.
kelqOVBookingRow::kelqOVBookingRow(kelQOVListView *view, const kel_xml2_str &partnerStkz2, bool yearKey,
                                   bool korrekturen, bool module2)
    : kelQOVListViewItem(view, std::vector<QString>()), partnerStkz2_(ov_journalQ(partnerStkz2)), yearKey_(yearKey),
      korrekturen_(korrekturen), module2_(module2)
{
}

kelqOVBookingRow::~kelqOVBookingRow()
{
    // Owns the kept texts, if any. Deleting a null pointer does nothing when none were made, and
    // the relaxed load assumes no other thread uses a row being destroyed.
    delete texts_.load(std::memory_order_relaxed);
}

const kelqOVBookingRow::Texts &kelqOVBookingRow::texts() const
{
    // Acquire pairs with the compare-exchange's release below, so a reader on another thread sees
    // the published strings complete.
    if (const Texts *kept = texts_.load(std::memory_order_acquire))
        return *kept;
    // A row without a booking answers with a shared empty set and keeps nothing. A booking
    // attached later still gets its texts made at the next ask.
    static const Texts none;
    const auto *b = static_cast<const ov_xml_buchung *>(userdata());
    if (!b)
        return none;
    auto made = std::make_unique<Texts>();
    for (int c = 0; c < OVJ_COLUMNS; ++c)
        (*made)[static_cast<size_t>(c)] = madeText(*b, c);
    // Two threads may make the texts at the same time. Only the first publishes; the other frees
    // its set through its unique_ptr and returns the published one.
    Texts *expected = nullptr;
    if (texts_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *expected; // made on another thread meanwhile
}

QString kelqOVBookingRow::madeText(const ov_xml_buchung &b, int column) const
{
    // The partner column shows the counter-booking's STKZ2 whatever the booking holds. The key
    // column shows the year key only where yearKey was set.
    if (column == OVJ_COL_KONTO_U)
        return partnerStkz2_;
    if (column == OVJ_COL_KEY && yearKey_)
        return ov_journalYearKey(b);
    return ov_journalRowText(b, column, nullptr, korrekturen_, module2_);
}

QString kelqOVBookingRow::derivedText(int column) const
{
    // A column out of range answers empty without making all the texts.
    if (column < 0 || column >= OVJ_COLUMNS)
        return QString();
    return texts()[static_cast<size_t>(column)];
}

QString kelqOVBookingRow::shownText(int column) const
{
    if (column >= 0 && column < OVJ_COLUMNS && textDerived(column)) {
        // Uses the kept texts when they exist, but never makes and keeps them here. A pass over
        // every row gets a fresh text per ask, and the row's memory does not grow.
        if (const Texts *kept = texts_.load(std::memory_order_acquire))
            return (*kept)[static_cast<size_t>(column)];
        const auto *b = static_cast<const ov_xml_buchung *>(userdata());
        return b ? madeText(*b, column) : QString();
    }
    // Columns out of range and texts that are not derived from the booking come from the base
    // class.
    return kelQOVListViewItem::shownText(column);
}

void kelqOVBookingRow::recordChanged()
{
    // The texts are cleared before derivedTextsChanged, so anything that signal asks for is made
    // from the changed booking.
    delete texts_.exchange(nullptr, std::memory_order_acq_rel);
    derivedTextsChanged();
}

QString kelq_journalRowText(const QTreeWidgetItem *row, int column)
{
    // A journal list row answers with its shown text; any other item answers with its set text,
    // and null answers empty.
    if (const kelQOVListViewItem *r = kelq_ovRow(row))
        return r->shownText(column);
    return row ? row->text(column) : QString();
}

std::optional<ovJournalTextPieces> kelqOVBookingRow::recordPieces(int column) const
{
    const auto *b = static_cast<const ov_xml_buchung *>(userdata());
    // No pieces for the columns that madeText does not build from ov_journalRowText, that is, the
    // partner column and the year key. The same holds for texts that are not derived and for rows
    // without a booking.
    if (!b || !textDerived(column) || column == OVJ_COL_KONTO_U || (column == OVJ_COL_KEY && yearKey_))
        return std::nullopt;
    return ov_journalRowPieces(*b, column, korrekturen_, module2_);
}

int kelqOVBookingRow::measureText(int column, kelqTextWidths &widths) const
{
    // Falls back to measuring the made text when there are no pieces or asciiWidth gives no width.
    if (const auto p = recordPieces(column))
        if (const auto w = widths.asciiWidth(std::span(p->pieces.data(), p->count)))
            return *w;
    return kelQOVListViewItem::measureText(column, widths);
}

std::string kelqOVBookingRow::textUtf8(int column) const
{
    if (const auto p = recordPieces(column)) {
        // Joins the pieces directly, without making the QString text.
        std::string text;
        for (size_t i = 0; i < p->count; ++i)
            text += p->pieces[i];
        return text;
    }
    return kelQOVListViewItem::textUtf8(column);
}

bool kelqOVBookingRow::plainDateAndTie(int tieColumn, std::string_view &date, std::string_view &tie) const
{
    const auto d = recordPieces(OVJ_COL_DATUM);
    // Only a date of exactly one piece and a tie of at most one piece qualify. A tie with no
    // pieces gives an empty view. Otherwise the answer is false and the caller orders the row
    // another way.
    const auto t = d && d->count == 1 ? recordPieces(tieColumn) : std::nullopt;
    if (!t || t->count > 1)
        return false;
    date = d->pieces[0];
    tie = t->count ? t->pieces[0] : std::string_view();
    return true;
}

void kelqOVBookingRow::prefetch() const
{
    ov_journalPrefetch(static_cast<const ov_xml_buchung *>(userdata()));
}

bool kelqOVBookingRow::orderKey(int column, kelqRowOrder &order) const
{
    if (column == OVJ_COL_KEY && yearKey_ && textDerived(column)) {
        if (const auto *b = static_cast<const ov_xml_buchung *>(userdata())) {
            // Kept per thread: no block taken for every row.
            thread_local std::string key;
            // If either step fails, the base class orders the column instead.
            if (ov_journalYearSortKey(*b, key) && kel_str_key_make(key, order.text)) {
                order.kind = kelqRowOrder::Text;
                return true;
            }
        }
    }
    return kelQOVListViewItem::orderKey(column, order);
}
