// What the journal chooser costs a commit at 10,000, 100,000 and 300,000
// bookings (the period of bench_period.h): counting every booking again, as
// each commit did, against bringing the kept count up to date from the two
// bookings a commit of a new row adds. The entries' texts are made from
// either the same way and are left out.
#include "bench_period.h"

#include "journal/ov_journal_chooser.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// The period before and after a commit of one row with its counter-booking.
struct ChooserPeriod {
    std::unique_ptr<ov_xml_buchungen> before, after;
};

const ChooserPeriod &chooserPeriod(int n)
{
    static std::map<int, ChooserPeriod> made;
    ChooserPeriod &p = made[n];
    if (!p.before) {
        p.before = ov_bench::periodBookings(n);
        p.after = ov_xml_buchungen_new();
        for (const auto &b : p.before->BUCHUNGEN_LIST)
            p.after->BUCHUNGEN_LIST.push_back(std::make_unique<ov_xml_buchung>(*b));
        auto row = ov_xml_buchung_new();
        row->JID = "01200";
        row->GKONTO = "01200";
        row->KONTO = "40001";
        auto counter = ov_xml_buchung_new();
        counter->JID = "40001";
        counter->GKONTO = "40001";
        counter->KONTO = "01200";
        p.after->BUCHUNGEN_LIST.push_back(std::move(row));
        p.after->BUCHUNGEN_LIST.push_back(std::move(counter));
    }
    return p;
}

void BM_ChooserCountEveryBooking(benchmark::State &state)
{
    const ChooserPeriod &p = chooserPeriod(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ovJournalChooserTally t = ov_journalChooserTally(p.after.get(), 0);
        benchmark::DoNotOptimize(t.accounts.size());
    }
}

void BM_ChooserKeptByTheCommit(benchmark::State &state)
{
    const ChooserPeriod &p = chooserPeriod(static_cast<int>(state.range(0)));
    const ovJournalChooserTally counted = ov_journalChooserTally(p.before.get(), 0);
    for (auto _ : state) {
        state.PauseTiming();
        ovJournalChooserTally t = counted;
        t.marks.reserve(t.marks.size() + 1024); // as the count leaves it
        state.ResumeTiming();
        const bool kept = ov_journalChooserApply(t, p.before.get(), *p.after, {});
        benchmark::DoNotOptimize(kept);
        state.PauseTiming();
        t = {};
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ChooserCountEveryBooking)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);
// A few hundred commits: each untimed copy of the count takes milliseconds.
BENCHMARK(BM_ChooserKeptByTheCommit)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);
