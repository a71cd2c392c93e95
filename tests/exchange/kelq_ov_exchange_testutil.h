// A main window over a real data directory with the exchange registered in
// its neighbour table (everything else at its interim default), for the
// tests of the run, the period queries and the document exchange. Dialogs
// are recorded and answered by ov_test::RecordDialogs unless a test installs
// its own hook on top.
#pragma once

#include "app/kelq_ov.h"
#include "app/kelq_ov_fakes.h"
#include "app/kelq_ov_neighbours.h"
#include "app/kelq_ov_state.h"
#include "base/kel_format.h"
#include "base/kel_time.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_info.h"
#include "exchange/kelq_ov_update_start.h"
#include "exchange/ov_exchange_register.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace ov_test {

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fixed clock: 12.03.2015 10:20:30 in Berlin.
inline kel_time_t fixedClock()
{
    return 1426152030;
}

class ExchangeTest : public ::testing::Test {
protected:
    TempDir tmp;
    DataDirBuilder data{tmp.path()};
    std::unique_ptr<Window> w;

    ExchangeTest()
    {
        old_ = kelq_ovSetNeighbours(kelq_ovInterimNeighbours());
        ov_exchangeRegister();
        // No update directory: a start without settings checks nothing.
        kelq_ovSetUpdateBase(std::string());
        kel_time_set_clock(&fixedClock);
        // The chart templates of a new data directory; no settings.
        for (auto &e : std::filesystem::directory_iterator(std::string(OV_SOURCE_DIR) + "/share/data/etc"))
            if (e.path().filename().string().rfind("Konten_", 0) == 0)
                std::filesystem::copy_file(e.path(), tmp.path() + "/etc/" + e.path().filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
    }
    ~ExchangeTest() override
    {
        w.reset();
        kel_time_set_clock(nullptr);
        kelq_ovSetNeighbours(std::move(old_));
        kel_err_clear(kelqApp->errorStack());
    }

    // A company with one period; bookings as given (none: no file).
    std::string company(int fkn, int jahr, int von, int bis, const std::string &name = "Muster GmbH")
    {
        const std::string key = data.company(fkn, name);
        TestPeriod p = testPeriod(jahr, von, bis);
        p.kostenstellen = true;
        data.period(fkn, p);
        return key;
    }

    std::string periodDir(int fkn, int jahr, int von, int bis) const { return data.periodDir(fkn, jahr, von, bis); }

    void writeBookings(int fkn, int jahr, int von, int bis, kel_xml2_list<ov_xml_buchung> list)
    {
        auto b = ov_xml_buchungen_new();
        b->BUCHUNGEN_LIST = std::move(list);
        kel_el_estack *st = kel_err_new();
        EXPECT_EQ(ov_xml_buchungen_write(b.get(), periodDir(fkn, jahr, von, bis) + "/buchungen.xml",
                                         data.keyOf(fkn).c_str(), st),
                  0);
        kel_err_free(st);
    }

    // Writes the user file (last company and period as given) and opens the
    // window on it; check: check mode.
    void open(const std::string &lastFkn, const std::string &lastZr, int check = 0)
    {
        data.user("xj", lastFkn, lastZr);
        w = std::make_unique<Window>(tmp.path(), 0, check);
        w->runInit();
        ASSERT_TRUE((*w)->firma()) << "no company open";
    }

    kelqOV &ov() { return **w; }

    std::unique_ptr<ov_xml_info> readInfo(int fkn, int jahr, int von, int bis)
    {
        kel_el_estack *st = kel_err_new();
        auto info = ov_xml_info_read(periodDir(fkn, jahr, von, bis) + "/info.xml", data.keyOf(fkn).c_str(), st);
        kel_err_free(st);
        return info;
    }

private:
    kelqOVNeighbours old_;
};

// The lists of every pack the fake data centre makes, as a summary line
// names them.
inline constexpr const char kFakePackLists[] = "Gewinn- und Verlustrechnung, Summen- und Saldenliste";

// A download summary as its box shows it: the heading and the lines (each
// ended by "<br>\n"), without a stop.
inline std::string downloadSummary(const std::string &heading, const std::string &lines)
{
    return "<qt><p>" + heading + "<br>\n" + lines + "</p></qt>";
}
// What a box with a sentence and details (kelq_ovTell) shows: the
// sentence's paragraph, then the details' (escaped, as the box has them).
inline std::string toldText(const std::string &sentence, const std::string &detail)
{
    return "<qt><p>" + QString::fromStdString(sentence).toHtmlEscaped().toStdString() +
           "</p><hr><p style=\"white-space:pre-wrap\"><small>Einzelheiten:<br>" +
           QString::fromStdString(detail).toHtmlEscaped().toStdString();
}

inline const std::string kAllFiled = "Folgende Auswertungen wurden heruntergeladen:";
inline const std::string kNoneFiled =
    "Folgende Auswertungen wurden heruntergeladen, konnten aber nicht abgelegt werden:";
inline const std::string kSomeFiled =
    "Folgende Auswertungen wurden heruntergeladen; nicht alle konnten abgelegt werden:";

// A booking with the fields the run and the queries look at.
inline std::unique_ptr<ov_xml_buchung> testBooking(const char *jid, const char *sh, const char *betrag,
                                                   const char *gkonto = "01200", const char *konto = "08400")
{
    auto b = ov_xml_buchung_new();
    b->JID = jid;
    b->DATUM = "05.03.2015";
    b->GKONTO = gkonto;
    b->KONTO = konto;
    if (sh)
        b->SH = sh;
    b->BETRAG = betrag;
    b->TEXT = "RE 1";
    return b;
}

} // namespace ov_test
