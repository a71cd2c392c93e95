// The geometry walk over the exchange's windows at each font size the
// settings offer: no text cut, nothing on top of each other.
#include "exchange/kelq_ov_exchange_timing.h"
#include "exchange/kelq_ov_file_transfer_dialog.h"
#include "support/fake_datacentre.h"
#include "support/kelq_geometry_walk.h"
#include "support/temp_dir.h"

#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ExchangeWalk, EveryWindowFits)
{
    const kelqOVExchangeTiming saved = kelq_ovExchangeTiming();
    kelq_ovExchangeTiming().requestTimeoutMs = 1000;
    ov_test::FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    dc.setFault("", ov_test::FakeFault{std::nullopt, 200, -1});
    ov_test::TempDir tmp;

    // An upload under way: its status shown, the bar part way.
    kelq_test::expectFitsAtEverySize("transfer progress", [&]() -> QWidget * {
        auto *d = new kelqOVFileTransferDialog(nullptr, dc.scriptUrl().c_str(), nullptr, "abr_raw",
                                               "fibu@example.org", 4711, tmp.path().c_str(), 145, nullptr, 0,
                                               nullptr, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([d] { return !d->statusText().isEmpty(); }, 30000));
        d->progressBar()->setValue(42);
        return d;
    });
    kelq_ovExchangeTiming() = saved;
}

} // namespace
