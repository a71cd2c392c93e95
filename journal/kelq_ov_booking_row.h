// A row of a journal or of the "Alle Buchungen" views: it shows the booking
// it carries (the document's own, or one it owns) and makes its texts from
// it once, at the first ask, and keeps them until the booking changes (a
// journal may list a whole year of bookings, and most rows are only looked
// at). Texts set on the row later win, as on any row: what the entry line
// shows of a booking being typed is set there, and never read back.
#pragma once

#include "journal/ov_journal_rows.h"
#include "ui/kelq_ov_listview.h"

#include <atomic>

// A journal list's row's column text as the list shows it, for the passes
// over many rows (the find bar's search, the printout): a booking row's
// from its booking (the kept text where the row has made its texts for the
// list's painting, else made for the ask and not kept: a pass over a whole
// year would otherwise hold every row's texts), any other row's (the entry
// row, headings) as set.
QString kelq_journalRowText(const QTreeWidgetItem *row, int column);

class kelqOVBookingRow : public kelQOVListViewItem {
public:
    // A row of view for the booking the caller attaches as user data, not
    // placed (kelQListView::addRows). partnerStkz2: STKZ2 of the
    // counter-booking for column 4 (absent: none); yearKey: column 14 as
    // ov_journalYearKey, else the booking's SEQ; korrekturen: the journal of
    // corrections (its Konto column); module2: account texts with their
    // sub-numbers.
    kelqOVBookingRow(kelQOVListView *view, const kel_xml2_str &partnerStkz2, bool yearKey, bool korrekturen,
                     bool module2);

    // A journal makes its rows by the ten thousand at once: they come from a
    // slab of their own (base/kel_slab.h), in blocks of huge pages, not from
    // a heap full of the small blocks its reading left behind; the ordinary
    // heap under AddressSanitizer.
    static void *operator new(size_t size);
    static void operator delete(void *row, size_t size);
    ~kelqOVBookingRow() override;

    // The booking changed in place: the row makes its texts anew when next
    // asked, and its view measures and paints it again.
    void recordChanged();
    // The column's text, kept once made.
    QString shownText(int column) const override;

protected:
    QString derivedText(int column) const override;
    // A text made from the record measured from its fields, without making
    // it: a journal's fitted columns measure every row as it comes.
    int measureText(int column, kelqTextWidths &widths) const override;
    // An amount read from the record's field, without the text made.
    std::string textUtf8(int column) const override;
    // The date and the tie from the record's fields: a journal sorts its
    // rows as it opens, and again after every change of view.
    bool plainDateAndTie(int tieColumn, std::string_view &date, std::string_view &tie) const override;
    // The year view's key from the record's fields, without its text made
    // and kept in every row: the view checks its order as it opens.
    bool orderKey(int column, kelqRowOrder &order) const override;
    // The whole record: its texts read fields from all over it.
    void prefetch() const override;

private:
    // The pieces of a text the row derives from its record, where they can
    // stand for it (ov_journalRowPieces).
    std::optional<ovJournalTextPieces> recordPieces(int column) const;

    // The texts made from the booking, all columns at once; published with
    // one store, since a long list's rows may be read on a second thread
    // (measured, printed) while nothing changes them.
    using Texts = std::array<QString, OVJ_COLUMNS>;
    const Texts &texts() const;
    // One column's text made from the booking.
    QString madeText(const ov_xml_buchung &b, int column) const;
    mutable std::atomic<Texts *> texts_{nullptr};

    QString partnerStkz2_;
    bool yearKey_;
    bool korrekturen_;
    bool module2_;
};
