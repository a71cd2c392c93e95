// The update's downloads when their answers do not arrive whole: cut short,
// reset or out of time, the index and each file fail with the dialog's own
// words for a failed download and its cause, the transport's account in the
// details, and nothing is installed.
#include "exchange/kelq_ov_update.h"
#include "exchange/kelq_ov_update_testutil.h"
#include "ui/kelq_label.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using ov_test::UpdateSite;
using ov_test::writeAll;

std::string errorLines(const kel_el_estack *st)
{
    return kel_err_format(st, "\n").value_or("");
}

TEST(UpdateBrokeOff, ADownloadThatBreaksOffFailsAndInstallsNothing)
{
    // One that stands still is told as a time-out, not as a broken line.
    const std::string broke = "Die Verbindung wurde unterbrochen.";
    struct Mode {
        const char *what;
        ov_test::FakeFault fault;
        std::string cause;
    } const modes[] = {
        {"cut", {std::nullopt, 200, 0, true}, broke},
        {"reset", {std::nullopt, 200, 0, false, true}, broke},
        {"timeout", {std::nullopt, 200, -1}, "Zeitüberschreitung: Die Verbindung zum Rechenzentrum stand zu lange still."},
    };
    for (const Mode &m : modes) {
        for (bool index : {true, false}) {
            SCOPED_TRACE(std::string(m.what) + (index ? " index" : " file"));
            UpdateSite s;
            writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
            // Large enough that half of it is never a whole file.
            s.index("2.0.88", {s.publish("data/etc/Konten_SK03.xml", "new chart " + std::string(5000, 'n'))});
            kelqOVUpdate d(true);
            s.params(d, false, 700);
            if (index) {
                s.dc.setFault("", m.fault);
                UpdateSite::check(d);
                EXPECT_EQ(d.resultLabel()->text().toStdString(), "Fehler beim Download der Aktualisierungsdatei: " + m.cause);
            } else {
                UpdateSite::check(d);
                s.dc.setFault("", m.fault);
                UpdateSite::install(d);
                EXPECT_EQ(d.resultLabel()->text().toStdString(), "Fehler beim Laden der Aktualisierungen: " + m.cause);
            }
            EXPECT_EQ(d.status(), kelqOVUpdate::StatusResult);
            EXPECT_NE(errorLines(d.errorStack()).find("curl error "), std::string::npos)
                << errorLines(d.errorStack());
            EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml"), "old chart");
            s.dc.clearFaults();
            ASSERT_TRUE(s.dc.waitIdle(10000));
        }
    }
}

} // namespace
