// The journal's look-ups answered from the main window's working state: the
// loaded chart of accounts, the company record and the tax rates.
// Not the chart's own queries (masterdata/kelq_ov_konten.h): this adapter
// only reads them for the journal.
#pragma once

#include "journal/ov_journal_lookups.h"

class kelqOV;

class ovJournalMainLookups : public ovJournalLookups {
public:
    explicit ovJournalMainLookups(kelqOV *ov) : ov_(ov) {}

    std::optional<std::string> kontoName(const std::string &type, int number) const override;
    const ov_xml_konto *konto(const std::string &type, int number) const override;
    std::string typName(int digit) const override;
    std::vector<int> journalKonten() const override;
    char vzKunde() const override;
    char vzLieferant() const override;
    bool steuersatzExists(int kz, const std::string &date) const override;

private:
    kelqOV *ov_;
};
