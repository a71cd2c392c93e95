// The geometry walk over the exchange's windows at each font size the
// settings offer: no text cut, nothing on top of each other.
#include "exchange/kelq_ov_exchange_testutil.h"
#include "app/kelq_ov_transfer_fake.h"
#include "exchange/kelq_ov_exchange_timing.h"
#include "exchange/kelq_ov_file_transfer_dialog.h"
#include "exchange/kelq_ov_listen.h"
#include "exchange/kelq_ov_update.h"
#include "exchange/kelq_ov_update_testutil.h"
#include "exchange/ov_listpack_testutil.h"
#include "support/fake_datacentre.h"
#include "support/kelq_geometry_walk.h"
#include "support/temp_dir.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_label.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

class ListenWalk : public ov_test::ExchangeTest {};

// The lists browser on an import whose texts are the widest each list
// shows: a provisional import, a long title.
TEST_F(ListenWalk, TheListsBrowserFits)
{
    const std::string key = company(4711, 2015, 1, 12);
    const std::string dir = tmp.path() + "/archiv/004711/20150112/0001";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/info.md5") << "d41d8cd98f00b204e9800998ecf8427e\n0\n";
    std::ofstream(dir + "/plain.pdf") << ov_test::fakePdf("plain");
    std::ofstream(dir + "/list.pdf") << ov_test::fakePdf("list");
    ov_test::wrapPack(dir + "/list.pdf", dir + "/XGUV0112.pdf.ov2", key, "Gewinn- und Verlustrechnung");
    std::filesystem::remove(dir + "/list.pdf");
    open("004711", "20150112");
    kelq_test::expectFitsAtEverySize("lists browser", [&]() -> QWidget * {
        auto *b = new kelqOVListen(&ov(), 0, nullptr, 0);
        EXPECT_EQ(b->docList()->topLevelItemCount(), 2);
        return b;
    });
    // While its check runs: the working sign beside the buttons. The check's
    // request never ends here.
    ov_test::FakeTransfers ft;
    kelq_test::expectFitsAtEverySize("lists browser checking", [&]() -> QWidget * {
        auto *b = new kelqOVListen(&ov(), 0, nullptr, 0);
        b->downloadButton()->click();
        EXPECT_FALSE(b->checkingLabel()->isHidden());
        return b;
    });
    for (auto &m : ft.made)
        delete m.object.data();
}

// The geometry walk in every state that shows text.
TEST(UpdateWalk, EveryStateThatShowsTextFits)
{
    ov_test::UpdateSite s;
    ov_test::writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
    ov_test::writeAll(s.prog + "/bin/ovanta2", "old");
    s.index("2.1.0", {s.publish("data/etc/Konten_SK03.xml.gz", "new chart"), s.publish("data/doc/x.pdf", "doc"),
                      s.publish("bin/ovanta2", "new"), s.publish("bin/tool", "new"), {"bin/ovanta2.old", "", "", true}});
    ov_test::writeAll(s.prog + "/bin/ovanta2.old", "x");
    const struct {
        const char *name;
        int status;
        bool details = false; // a result with an entry on the dialog's stack
    } states[] = {{"update summary", kelqOVUpdate::StatusUpdatesFound},
                  {"update installing", kelqOVUpdate::StatusUpdating},
                  {"update updater needed", kelqOVUpdate::StatusUpdaterNeeded},
                  {"update result with details", kelqOVUpdate::StatusResult, true},
                  {"update cancelled", kelqOVUpdate::StatusResult}};
    // Brought up by the silent check, on its summary or its error, it runs
    // under the box guard: the guard's line under the buttons once a key
    // fell on it.
    for (bool down : {false, true}) {
        // The line goes with the box's time under the guard: it lasts
        // until the walk is through.
        std::vector<std::unique_ptr<kelqBoxGuard::Scope>> guarded;
        kelq_test::expectFitsAtEverySize(down ? "update error with the note" : "update summary with the note",
                                         [&]() -> QWidget * {
            auto *d = new kelqOVUpdate(true);
            s.params(*d, true, 1000,
                     down ? "http://127.0.0.1:" + std::to_string(ov_test::fakeClosedPort()) + "/tz/update/ov2/linux"
                          : std::string());
            s.dc.clearFaults();
            ov_test::UpdateSite::check(*d);
            EXPECT_EQ(d->status(), down ? kelqOVUpdate::StatusResult : kelqOVUpdate::StatusUpdatesFound);
            guarded.push_back(std::make_unique<kelqBoxGuard::Scope>(*d));
            d->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
            QCoreApplication::postEvent(d->windowHandle(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7"));
            EXPECT_TRUE(QTest::qWaitFor([d] { return kelqBoxGuard::note(*d) != nullptr; }, 5000));
            return d;
        });
    }
    for (const auto &st : states) {
        kelq_test::expectFitsAtEverySize(st.name, [&]() -> QWidget * {
            auto *d = new kelqOVUpdate(true);
            s.params(*d, false, 1000);
            s.dc.clearFaults();
            d->show();
            ov_test::UpdateSite::check(*d);
            if (st.status == kelqOVUpdate::StatusUpdating || st.status == kelqOVUpdate::StatusUpdaterNeeded) {
                if (st.status == kelqOVUpdate::StatusUpdating)
                    s.dc.setFault("", ov_test::FakeFault{std::nullopt, 200, -1});
                d->on_complete();
                if (st.status == kelqOVUpdate::StatusUpdating) {
                    EXPECT_TRUE(QTest::qWaitFor([&] { return !d->fileStatusLabel()->text().isEmpty(); }, 30000));
                }
                if (st.status == kelqOVUpdate::StatusUpdaterNeeded) {
                    EXPECT_TRUE(QTest::qWaitFor([&] { return d->status() != kelqOVUpdate::StatusUpdating; }, 30000));
                }
            }
            if (st.status == kelqOVUpdate::StatusResult) {
                if (st.details)
                    kel_err_push(d->errorStack(), -1, "%s", "a reason for the details");
                d->on_cancel();
            }
            EXPECT_EQ(d->status(), st.status);
            return d;
        });
    }
    s.dc.clearFaults();
}

} // namespace
