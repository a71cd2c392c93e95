// The registrations app/main.cpp makes before the main window is built, for
// the test programs and scripted runs that start the same program.
#pragma once

#include "app/kelq_ov_neighbours.h"

#include "exchange/kelq_ov_update_start.h"
#include "exchange/ov_exchange_register.h"
#include "import/ov_import_register.h"
#include "journal/ov_journal_register.h"
#include "masterdata/ov_masterdata_register.h"

namespace ov_test {

inline void registerAll()
{
    ov_masterdataRegister();
    ov_journalRegister();
    ov_exchangeRegister();
    ov_importRegister();
    // No update directory, so that a start without settings stays off the
    // network; a run that updates names its fake's.
    kelq_ovSetUpdateBase(std::string());
}

// For a scripted run with the real parts: registers them in the current
// table for the scope and restores the table it found. Fakes made after it
// (FakeNeighbours, FakeForms) replace their own entries on top of it.
class RealParts {
public:
    RealParts() : old_(kelq_ovNeighbours()) { registerAll(); }
    ~RealParts() { kelq_ovSetNeighbours(std::move(old_)); }
    RealParts(const RealParts &) = delete;
    RealParts &operator=(const RealParts &) = delete;

private:
    kelqOVNeighbours old_;
};

} // namespace ov_test
