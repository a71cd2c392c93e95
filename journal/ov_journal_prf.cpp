// The route of F7 in check mode. It differs from Return's on purpose: after
// GKonto (suffix hidden) and after the tax code it goes to the text field.
#include "journal/ov_journal_prf.h"

ovJournalAccept ov_journalAccept(int field, const ovJournalFields &f, bool kontoJournal, bool kontoNzHidden,
                                 bool gkontoNzHidden)
{
    ovJournalAccept a;
    // The accepted side's column is always confirmed. If both amount fields are empty, focus moves
    // to the other amount field. Otherwise both columns are confirmed and focus goes to the GKonto
    // type. For example, Soll "1000" with Haben empty confirms 6 and 7, empties 7 and goes to
    // GKONTO_VZ.
    auto amount = [&](int mine, int other, int myColumn, int otherColumn) {
        a.confirm = {myColumn};
        if (f[static_cast<size_t>(mine)].isEmpty() && f[static_cast<size_t>(other)].isEmpty()) {
            a.next = other;
            return;
        }
        a.confirm.push_back(otherColumn);
        // If only the other side holds an amount, no column is emptied, so that amount is kept.
        if (!f[static_cast<size_t>(mine)].isEmpty())
            a.emptyColumn = otherColumn;
        a.next = OVJ_GKONTO_VZ;
    };
    switch (field) {
    case OVJ_TAG:
        a = {{0}, -1, OVJ_MONAT};
        break;
    case OVJ_MONAT:
        // In an account's journal the Konto fields are preset, so Monat goes on to Soll.
        a = {{0}, -1, kontoJournal ? int(OVJ_SOLL) : int(OVJ_KONTO_VZ)};
        break;
    case OVJ_KONTO_VZ:
        a = {{3}, -1, OVJ_KONTO};
        break;
    case OVJ_KONTO:
        a = {{3}, -1, kontoNzHidden ? int(OVJ_SOLL) : int(OVJ_KONTO_NZ)};
        break;
    case OVJ_KONTO_NZ:
        a = {{3}, -1, OVJ_SOLL};
        break;
    case OVJ_SOLL:
        amount(OVJ_SOLL, OVJ_HABEN, 6, 7);
        break;
    case OVJ_HABEN:
        amount(OVJ_HABEN, OVJ_SOLL, 7, 6);
        break;
    case OVJ_GKONTO_VZ:
        a = {{8}, -1, OVJ_GKONTO};
        break;
    case OVJ_GKONTO:
        a = {{8}, -1, gkontoNzHidden ? int(OVJ_TEXT) : int(OVJ_GKONTO_NZ)};
        break;
    case OVJ_GKONTO_NZ:
        a = {{8}, -1, OVJ_STKZ};
        break;
    case OVJ_STKZ:
        a = {{9}, -1, OVJ_TEXT};
        break;
    case OVJ_BELEG:
        a = {{11}, -1, OVJ_TEXT};
        break;
    // Any other field gives nothing to confirm, no column to empty and no focus change.
    default:
        break;
    }
    return a;
}
