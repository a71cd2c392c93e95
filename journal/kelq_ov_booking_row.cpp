// Rows made from their bookings on demand.
#include "journal/kelq_ov_booking_row.h"

#include "base/kel_slab.h"

#if defined(__SANITIZE_ADDRESS__)
#define OV_ROW_SLAB 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_ROW_SLAB 0
#endif
#endif
#ifndef OV_ROW_SLAB
#define OV_ROW_SLAB 1
#endif

namespace {
// Never destroyed: rows may go on the heap's thread while the program ends.
kel_slab &rowSlab()
{
    static kel_slab *slab = new kel_slab(sizeof(kelqOVBookingRow));
    return *slab;
}
} // namespace

void *kelqOVBookingRow::operator new(size_t size)
{
    if (OV_ROW_SLAB && size == sizeof(kelqOVBookingRow))
        return rowSlab().alloc();
    return ::operator new(size);
}

void kelqOVBookingRow::operator delete(void *row, size_t size)
{
    if (OV_ROW_SLAB && size == sizeof(kelqOVBookingRow))
        rowSlab().free(row);
    else
        ::operator delete(row);
}

kelqOVBookingRow::kelqOVBookingRow(kelQOVListView *view, const kel_xml2_str &partnerStkz2, bool yearKey,
                                   bool korrekturen, bool module2)
    : kelQOVListViewItem(view, std::vector<QString>()), partnerStkz2_(ov_journalQ(partnerStkz2)), yearKey_(yearKey),
      korrekturen_(korrekturen), module2_(module2)
{
}

QString kelqOVBookingRow::derivedText(int column) const
{
    const auto *b = static_cast<const ov_xml_buchung *>(userdata());
    if (!b)
        return QString();
    if (column == OVJ_COL_KONTO_U)
        return partnerStkz2_;
    if (column == OVJ_COL_KEY && yearKey_)
        return ov_journalYearKey(*b);
    return ov_journalRowText(*b, column, nullptr, korrekturen_, module2_);
}
