// The automatic cash-discount bookings of the journal: the window runs the
// rules of ov_journal_skonto over its document, saves what they changed and
// says once when the company has no discount account. Not the rules.
#include "journal/kelq_ov_buchungen.h"

#include "app/kelq_ov.h"
#include "app/kelq_ov_change_run.h"
#include "base/kel_err.h"
#include "datafiles/ov_firma.h"
#include "journal/ov_journal_document.h"
#include "journal/ov_journal_line.h"
#include "journal/ov_journal_lookups.h"
#include "journal/ov_journal_rows.h"
#include "journal/ov_journal_skonto.h"
#include "masterdata/kelq_ov_konten.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"

#include <algorithm>
#include <vector>

int kelqOVBuchungen::skontoBuchungen()
{
    if (!isKontoJournal() || !buchungen_)
        return 0;
    const kelqOVKonten *konten = mainWindow_ ? mainWindow_->konten() : nullptr;
    ovJournalSkontoEnv env;
    env.vzLieferant = lookups().vzLieferant();
    env.skontoKonto = [konten](const char *type, const char *date) {
        return konten ? konten->skontoKonto(type, date) : 0;
    };
    env.newBid = ov_journalNewBid;
    // A pair is stored as any booking of its journal is: through the check.
    env.check = [this](const ov_xml_buchung &pair, const ov_xml_buchung &source) -> std::optional<std::string> {
        if (std::optional<ovJournalFault> fault = ov_journalCheckMade(pair, source, module(2), lookups()))
            return std::move(fault->message);
        return std::nullopt;
    };
    const ovJournalSkontoResult r = ov_journalSkontoRun(
        *buchungen_, [this] { return nextSeq(OVJ_UMBUCHUNGEN); }, env);
    if (r.withoutAccount > 0 && !skontoKontoWarned_) {
        skontoKontoWarned_ = true;
        const f_xml_firma *firma = mainWindow_ ? mainWindow_->firma() : nullptr;
        kelq_errorBox("Kein Skontokonto für Kontenrahmen %s",
                      firma && firma->KPLAN ? firma->KPLAN->c_str() : "");
    }
    if (r.refused > 0 && !skontoRefusedWarned_) {
        skontoRefusedWarned_ = true;
        kelq_errorBox("Skontobuchung nicht erstellt: %s", r.refusal.c_str());
    }
    if (!r.booked)
        return 0;
    // A run that changed nothing saves nothing (the journal's own saves
    // write the rest); bookings marked deleted leave the document only with
    // a save, so they still force one.
    const bool marked = std::any_of(buchungen_->BUCHUNGEN_LIST.begin(), buchungen_->BUCHUNGEN_LIST.end(),
                                    [](const auto &b) { return b->DEL && !b->DEL->empty(); });
    if (!r.changed && !marked)
        return 0;
    // The discount bookings changed in place: rows that show them show them
    // anew.
    std::vector<const ov_xml_buchung *> pairs;
    for (const auto &b : buchungen_->BUCHUNGEN_LIST)
        if (b->SID && !b->SID->empty())
            pairs.push_back(b.get());
    refreshRows(pairs);
    if (syncXMLData(nullptr, true)) {
        kelq_errPush("%s: syncXMLData() fails", KEL_LOC_FN("kelqOVBuchungen::skontoBuchungen"));
        if (closingSave_)
            tellCloseSaveFailed(KEL_LOC_FN("kelqOVBuchungen::skontoBuchungen"));
        else
            kelq_ovTellFailed(KEL_LOC_FN("kelqOVBuchungen::skontoBuchungen"),
                              "Die Skontobuchungen wurden nicht gespeichert",
                              "die Buchungsdatei enthält weiter den zuletzt gespeicherten Stand");
        return 1;
    }
    return 0;
}
