// The main window's new period over real data directories: what the new
// period holds and what it carries over, the window afterwards, and that a
// failure at any step leaves neither the period nor its temporary directory
// and gives the window its previous period back.
#include "app/kelq_ov.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr.h"

#include "base/kel_leftovers.h"
#include "base/kel_time.h"
#include "kelq_ov_fakes.h"
#include "kelq_ov_forms_testutil.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

#include <QAction>
#include <gtest/gtest.h>


#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ov_test::FormAnswers;
using ov_test::RecordDialogs;
using ov_test::TestPeriod;
using ov_test::Window;

// 15 June 2016, 12:00 local time.
kel_time_t inJune2016() { return 1466006400; }
// The CREATE and log timestamp the code must write while the clock returns inJune2016.
constexpr const char *kNow = "15.06.2016 18:00:00";

// Returns the directory's entry names, sorted so comparisons do not depend on the order the file
// system lists them. The directory must exist, because directory_iterator throws otherwise.
std::vector<std::string> namesIn(const std::string &dir)
{
    std::vector<std::string> out;
    for (auto &e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Joins each recorded dialog's text and error stack, so a failing assert shows what the user was
// told.
std::string newzrShown(const RecordDialogs &d)
{
    std::string out;
    for (const auto &s : d.seen)
        out += s.text + "\n" + s.stack + "\n";
    return out;
}

// Each test gets its own data directory, fake neighbours, and a scratch error stack for reading
// files directly. key holds the company's key. SetUp pins the clock; TearDown unpins it and clears
// the application's error stack, so no error carries into the next test.
struct NewZR : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};
    ov_test::FakeNeighbours fakes;
    ov_test::Stack scratch;
    std::string key;

    void SetUp() override { kel_time_set_clock(inJune2016); }
    void TearDown() override
    {
        kel_time_set_clock(nullptr);
        kel_err_clear(kelqApp->errorStack());
    }

    // Company 4711 with the final period p as the last one in ov.xml.
    std::string company(TestPeriod p, bool plain = false)
    {
        // key receives what data.company returns and is used to read and write this company's
        // files. The EW tests pass plain, and their new files read back with a null key.
        key = data.company(4711, "Muster GmbH", plain);
        // The period is forced final, so the new-period action has a closed period to follow.
        p.final = true;
        const std::string dir = data.period(4711, p);
        data.user("xj", "004711", ov_test::periodName(p.jahr, p.von, p.bis));
        return dir;
    }

    // The window as the start-up sequence leaves it on that company.
    void open(Window &w)
    {
        // Follows the start-up order: user, keyring, accounts, company, period info, then menus.
        // Each ASSERT stops the test if a step fails, before the window is used.
        kelqOVState &s = w->state();
        ASSERT_EQ(s.readUser("xj"), 0);
        ASSERT_EQ(s.openKeyring(), 0);
        s.createKonten();
        ASSERT_EQ(s.loadFirma(nullptr, nullptr, nullptr), 0) << scratch.text();
        ASSERT_NE(s.firma(), nullptr);
        ASSERT_EQ(s.loadInfo(), 0);
        w->updateMenus();
    }

    // Writes buchungen.xml of dir: one booking, totals and two settings.
    void bookingsWithSettings(const std::string &dir)
    {
        // The totals and the single booking must not reach a new period. The two settings, EID 3
        // then 1, must, and in that order.
        auto b = ov_xml_buchungen_new();
        b->SOLL_TOTAL = "100.00";
        b->HABEN_TOTAL = "100.00";
        auto x = ov_xml_buchung_new();
        x->JID = "Kasse";
        x->BETRAG = "100.00";
        b->BUCHUNGEN_LIST.push_back(std::move(x));
        for (auto [eid, evl] : {std::pair{"3", "1"}, std::pair{"1", "0"}}) {
            auto e = ov_xml_einstellung_new();
            e->EID = eid;
            e->EVL = evl;
            b->EINSTELLUNGEN_LIST.push_back(std::move(e));
        }
        ASSERT_EQ(ov_xml_buchungen_write(b.get(), dir + "/buchungen.xml", key.c_str(), scratch.st), 0);
    }

    // Rewrites konten.xml of dir with an opening balance on every account.
    void openingBalances(const std::string &dir)
    {
        // Gives every account an opening balance of 12.50, so a test can see whether a new period
        // drops or keeps AB.
        auto k = ov_xml_konten_read(dir + "/konten.xml", key.c_str(), scratch.st);
        ASSERT_NE(k, nullptr);
        for (auto &a : k->KONTEN_LIST)
            a->AB = "12.50";
        ASSERT_EQ(ov_xml_konten_write(k.get(), dir + "/konten.xml", key.c_str(), scratch.st), 0);
    }

    // Sets GJ of the company file in dir.
    void businessYear(const std::string &dir, const char *gj)
    {
        auto f = ov_xml_firma_read(dir + "/firma.xml", key.c_str(), scratch.st);
        ASSERT_NE(f, nullptr);
        f->FIRMA->GJ = gj;
        ASSERT_EQ(ov_xml_firma_write(f.get(), dir + "/firma.xml", key.c_str(), scratch.st), 0);
    }

    std::string lastZr()
    {
        auto u = ov_xml_user_read(data.userPath(), "xj", nullptr, scratch.st);
        return u && u->LAST_ZR ? *u->LAST_ZR : "<none>";
    }
};

// Answers the period dialog with the given fields.
// Types the period and accepts; a form opened again after a failure is
// left (what it shows then goes to reopened).
FormAnswers<kelqOVZR> answer(const char *von, const char *bis, const char *jahr, std::string *proposed = nullptr,
                             std::string *reopened = nullptr)
{
    // The counter is shared through a pointer because the lambda is not mutable and captures by
    // value. The first run types and accepts; every later run records what the form shows and
    // rejects.
    auto runs = std::make_shared<int>(0);
    return FormAnswers<kelqOVZR>([=](kelqOVZR &f) {
        // The form's contents as "von|bis|jahr", for example "04|06|2015". An empty bis gives
        // "05||2015".
        const std::string shows =
            (f.vonField()->fieldVal() + "|" + f.bisField()->fieldVal() + "|" + f.jahrField()->fieldVal())
                .toStdString();
        if (++*runs > 1) {
            if (reopened)
                *reopened = shows;
            return int(QDialog::Rejected);
        }
        if (proposed)
            *proposed = shows;
        f.vonField()->setFieldVal(von);
        f.bisField()->setFieldVal(bis);
        f.jahrField()->setFieldVal(jahr);
        return int(QDialog::Accepted);
    });
}

TEST_F(NewZR, NewPeriodCarriesTheCompanyOverAndBecomesCurrent)
{
    // The old period is 01-03/2015, final, with cost centres and texts. Its bookings file carries
    // totals, one booking and two settings.
    TestPeriod p = ov_test::testPeriod(2015, 1, 3);
    p.kostenstellen = true;
    p.texts = {{"Kasse", "Miete"}};
    const std::string old = company(p);
    bookingsWithSettings(old);
    Window w(tmp.path());
    open(w);
    EXPECT_TRUE(w->item(kelqOVItem::NeuZR)->isEnabled());

    RecordDialogs dialogs;
    std::string proposed;
    auto form = answer("04", "06", "2015", &proposed);
    QMetaObject::invokeMethod(w.ov.data(), "onNewZR");
    EXPECT_EQ(form.runs, 1);
    // The proposal follows the old period with the same length: 01-03/2015 leads to 04|06|2015.
    EXPECT_EQ(proposed, "04|06|2015");
    ASSERT_TRUE(dialogs.seen.empty()) << newzrShown(dialogs);

    // A period folder is named by year, then the two-digit start and end months: 2015, 4, 6 gives
    // 20150406.
    const std::string dir = data.periodDir(4711, 2015, 4, 6);
    EXPECT_EQ(namesIn(data.companyDir(4711)), (std::vector<std::string>{"20150103", "20150406"}));
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"buchungen.xml", "firma.xml", "info.xml",
                                                      "konten.xml", "kostenstellen.xml", "text.xml"}));
    auto info = ov_xml_info_read(dir + "/info.xml", key.c_str(), scratch.st);
    ASSERT_NE(info, nullptr) << scratch.text();
    EXPECT_EQ(info->FKN, "004711");
    EXPECT_EQ(info->ZR_JAHR, "2015");
    EXPECT_EQ(info->ZR_VON, "4");
    EXPECT_EQ(info->ZR_BIS, "6");
    EXPECT_EQ(info->CREATE, kNow);
    // A new period is open, not imported, not complete, and has no message flag.
    EXPECT_FALSE(info->IS_FINAL || info->OV_IMPORT || info->COMPLETE || info->KEL_MSG);
    ASSERT_EQ(info->LOG_LIST.size(), 1u);
    EXPECT_EQ(info->LOG_LIST[0]->ACTION, "create");
    EXPECT_EQ(info->LOG_LIST[0]->TIMESTAMP, kNow);
    // Without a key the period state does not open.
    EXPECT_EQ(ov_xml_info_read(dir + "/info.xml", nullptr, scratch.st), nullptr);

    for (const char *f : {"firma.xml", "konten.xml", "kostenstellen.xml", "text.xml"}) {
        SCOPED_TRACE(f);
        // The four files are compared as raw bytes, so they must be copied unchanged, not read and
        // rewritten.
        EXPECT_EQ(tmp.read(fs::relative(dir, tmp.path()).string() + "/" + f),
                  tmp.read(fs::relative(old, tmp.path()).string() + "/" + f));
    }
    auto b = ov_xml_buchungen_read(dir + "/buchungen.xml", key.c_str(), scratch.st);
    ASSERT_NE(b, nullptr);
    // The new bookings file starts empty at zero totals and keeps only the settings, in their old
    // order.
    EXPECT_EQ(b->SOLL_TOTAL, "0.00");
    EXPECT_EQ(b->HABEN_TOTAL, "0.00");
    EXPECT_TRUE(b->BUCHUNGEN_LIST.empty());
    EXPECT_TRUE(b->SUMMEN_LIST.empty());
    EXPECT_FALSE(b->JID);
    ASSERT_EQ(b->EINSTELLUNGEN_LIST.size(), 2u);
    EXPECT_EQ(b->EINSTELLUNGEN_LIST[0]->EID, "3");
    EXPECT_EQ(b->EINSTELLUNGEN_LIST[1]->EID, "1");

    EXPECT_EQ(lastZr(), "20150406");
    EXPECT_EQ(w->zrPath().toStdString(), dir);
    ASSERT_NE(w->info(), nullptr);
    EXPECT_EQ(w->info()->ZR_VON, "4");
    EXPECT_EQ(w->windowTitle(), "k.e.l. Ovanta - 004711 / Muster GmbH 04-06.2015");
    // The new period is open, so a further new period is off until it is closed, while changing
    // periods stays on.
    EXPECT_FALSE(w->item(kelqOVItem::NeuZR)->isEnabled());
    EXPECT_TRUE(w->item(kelqOVItem::ZRWechsel)->isEnabled());
}

// Typed with both months, a one-month period keeps them in its state file
// and is named as a restart names it.
TEST_F(NewZR, OneMonthPeriodTypedWithBothMonthsKeepsThemInStateAndIsNamedAsOneMonth)
{
    // The old period is the single month 04/2015 (bis 0). The proposal is then the next single
    // month, shown with an empty bis.
    company(ov_test::testPeriod(2015, 4, 0));
    Window w(tmp.path());
    open(w);
    RecordDialogs dialogs;
    std::string proposed;
    auto form = answer("05", "05", "2015", &proposed);
    QMetaObject::invokeMethod(w.ov.data(), "onNewZR");
    EXPECT_EQ(proposed, "05||2015");
    ASSERT_TRUE(dialogs.seen.empty()) << newzrShown(dialogs);
    const std::string dir = data.periodDir(4711, 2015, 5, 0);
    auto info = ov_xml_info_read(dir + "/info.xml", key.c_str(), scratch.st);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ZR_VON, "5");
    EXPECT_EQ(info->ZR_BIS, "5");
    // Although the state file keeps 5 and 5, the folder is 20150500, zrBis is 0 and the title is
    // "05.2015", as for a period typed with one month.
    EXPECT_EQ(lastZr(), "20150500");
    EXPECT_EQ(w->windowTitle(), "k.e.l. Ovanta - 004711 / Muster GmbH 05.2015");
    EXPECT_EQ(w->zrBis(), 0);
    // No text or cost-centre file to carry over, and no readable bookings:
    // a bookings file without settings.
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"buchungen.xml", "firma.xml", "info.xml", "konten.xml"}));
    auto b = ov_xml_buchungen_read(dir + "/buchungen.xml", key.c_str(), scratch.st);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->EINSTELLUNGEN_LIST.empty());
}

// The company's business year is 04-03. A new period starting in April, whether 04-06 or the
// single month 04, drops AB from every account. Periods starting at 07 or 01 keep konten.xml byte
// for byte. Each case builds its own directory from the same old period 01-03/2014.
TEST_F(NewZR, OpeningBalancesGoOnlyAtTheStartOfTheBusinessYear)
{
    struct Case {
        const char *von, *bis;
        bool dropped;
    } cases[] = {{"04", "06", true}, {"07", "09", false}, {"04", "", true}, {"01", "03", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.von) + "-" + c.bis);
        ov_test::TempDir t2;
        ov_test::DataDirBuilder d2(t2.path());
        // key is reset per case, so the fixture helpers openingBalances and businessYear use this
        // company's key.
        key = d2.company(4711);
        TestPeriod p = ov_test::testPeriod(2014, 1, 3);
        p.final = true;
        const std::string old = d2.period(4711, p);
        d2.user("xj", "004711", "20140103");
        openingBalances(old);
        businessYear(old, "04-03");
        Window w(t2.path());
        open(w);
        // Guards the premise: the old balances are loaded before the new period is made.
        ASSERT_EQ(w->konten()->konten()->KONTEN_LIST[0]->AB, "12.50");
        RecordDialogs dialogs;
        auto form = answer(c.von, c.bis, "2015");
        QMetaObject::invokeMethod(w.ov.data(), "onNewZR");
        ASSERT_TRUE(dialogs.seen.empty()) << newzrShown(dialogs);
        const std::string dir = w->zrPath().toStdString();
        auto k = ov_xml_konten_read(dir + "/konten.xml", key.c_str(), scratch.st);
        ASSERT_NE(k, nullptr);
        ASSERT_EQ(k->KONTEN_LIST.size(), 2u);
        for (const auto &a : k->KONTEN_LIST)
            EXPECT_EQ(a->AB.has_value(), !c.dropped);
        if (!c.dropped) {
            EXPECT_EQ(t2.read(fs::relative(dir, t2.path()).string() + "/konten.xml"),
                      t2.read(fs::relative(old, t2.path()).string() + "/konten.xml"));
        }
        // The accounts in memory are those of the new period.
        EXPECT_EQ(w->konten()->konten()->KONTEN_LIST[0]->AB.has_value(), !c.dropped);
    }
}

TEST_F(NewZR, CancelledDialogChangesNothing)
{
    company(ov_test::testPeriod(2015, 1, 3));
    Window w(tmp.path());
    open(w);
    const std::string user = tmp.read("etc/user/ov.xml");
    RecordDialogs dialogs;
    // A rejected form must leave everything as it was: no folder, the same ov.xml and the old
    // period open, with no message shown.
    FormAnswers<kelqOVZR> form([](kelqOVZR &) { return QDialog::Rejected; });
    QMetaObject::invokeMethod(w.ov.data(), "onNewZR");
    EXPECT_EQ(form.runs, 1);
    EXPECT_TRUE(dialogs.seen.empty());
    EXPECT_EQ(namesIn(data.companyDir(4711)), std::vector<std::string>{"20150103"});
    EXPECT_EQ(tmp.read("etc/user/ov.xml"), user);
    EXPECT_EQ(w->zrPath().toStdString(), data.periodDir(4711, 2015, 1, 3));
}

// A clean run first counts the renames that making a period takes. Then each of those renames is
// made to fail in turn, and two cases remove an old file. Each case must leave only the old
// period, an unchanged ov.xml and window, and one box naming the cause.
TEST_F(NewZR, AFailureAtAnyStepLeavesNoPeriodAndTheWindowAsItWas)
{
    // Each file of the period fails by its own step: a safe write of its
    // own (info.xml, buchungen.xml, ov.xml) or a copy (firma.xml,
    // konten.xml, kostenstellen.xml, text.xml), or an old file is missing.
    // A failed write says that the disk failed; every failure says the
    // period was not made, and the details name the step.
    struct World {
        ov_test::TempDir t;
        ov_test::DataDirBuilder d{t.path()};
        std::string old;
        Window w{t.path()};
        World(NewZR &test)
        {
            test.key = d.company(4711);
            TestPeriod p = ov_test::testPeriod(2015, 1, 3);
            p.final = true;
            p.kostenstellen = true;
            p.texts = {{"Kasse", "Miete"}};
            old = d.period(4711, p);
            d.user("xj", "004711", "20150103");
            test.open(w);
        }
    };
    int renames = 0;
    {
        World x(*this);
        RecordDialogs quiet;
        auto form = answer("04", "06", "2015");
        ov_test::IoSteps steps;
        QMetaObject::invokeMethod(x.w.ov.data(), "onNewZR");
        ASSERT_TRUE(quiet.seen.empty()) << newzrShown(quiet);
        // The last is the bookings facts cache in the user's home: no part of
        // the period.
        renames = static_cast<int>(steps.only({"rename"}).size()) - 1;
    }
    // At least seven renames: one for each file step named above.
    ASSERT_GE(renames, 7);
    struct Case {
        std::string what;
        int failingRename; // 0: none injected
        const char *missing; // a file of the old period removed first
    };
    // A missing old file fails with no injected fault, so its message gives the missing-file
    // reason, not the disk reason.
    std::vector<Case> cases = {{"old firma.xml missing", 0, "firma.xml"}, {"old konten.xml missing", 0, "konten.xml"}};
    for (int n = 1; n <= renames; ++n)
        cases.push_back({"rename " + std::to_string(n), n, nullptr});
    // Collects which step names appear in any case's details. All five must appear by the end, so
    // each step is proven to fail somewhere in the cases.
    std::set<std::string> named;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        World x(*this);
        if (c.missing)
            fs::remove(x.old + "/" + c.missing);
        // Snapshots taken before the attempt. The info pointer is compared by identity, so the
        // window must keep the very same object, not a reloaded one.
        const std::string user = x.t.read("etc/user/ov.xml");
        const QString caption = x.w->windowTitle();
        const ov_xml_info *info = x.w->info();

        RecordDialogs dialogs;
        std::string reopened;
        auto form = answer("04", "06", "2015", nullptr, &reopened);
        {
            // The fault lives only for the onNewZR call, so the reads and checks after it run
            // without it.
            std::unique_ptr<ov_test::IoFault> fault;
            if (c.failingRename)
                fault = std::make_unique<ov_test::IoFault>("rename", c.failingRename);
            QMetaObject::invokeMethod(x.w.ov.data(), "onNewZR");
        }
        // After the failure the form opens again with what was typed. The second run rejects it,
        // which ends the action.
        EXPECT_EQ(form.runs, 2);
        EXPECT_EQ(reopened, "04|06|2015") << "the form opens again with what was typed";
        ASSERT_EQ(dialogs.seen.size(), 1u);
        const ov_test::ToldBox told = ov_test::toldBox(dialogs.seen[0].text);
        // The message names the company as 4711, without leading zeros. The reason is a disk error
        // for an injected rename and a missing file otherwise.
        EXPECT_EQ(told.sentence, std::string("Der Buchungszeitraum 04-06/2015 der Firma 4711 wurde nicht angelegt, weil ") +
                                     (c.failingRename ? "der Datenträger einen Lese- oder Schreibfehler gemeldet hat"
                                                      : "eine Datei oder ein Ordner fehlt") +
                                     "; es wurde nichts geändert.");
        EXPECT_NE(told.details.find("kelqOV::onNewZR()"), std::string::npos) << told.details;
        for (const char *step : {"ov_xml_info_write() fails", "kel_cp() fails", "ov_xml_buchungen_write() fails",
                                 "ov_xml_user_write() fails", "kel_run_record.cpp"})
            if (told.details.find(step) != std::string::npos)
                named.insert(step);
        EXPECT_EQ(namesIn(x.d.companyDir(4711)), std::vector<std::string>{"20150103"});
        // No change record may be left behind in the data directory.
        EXPECT_FALSE(fs::exists(x.t.file(KEL_CHANGE_RECORD)));
        EXPECT_EQ(x.t.read("etc/user/ov.xml"), user);
        EXPECT_EQ(x.w->windowTitle(), caption);
        EXPECT_EQ(x.w->zrPath().toStdString(), x.old);
        EXPECT_EQ(x.w->info(), info);
        EXPECT_EQ(x.w->zrVon(), 1);
        EXPECT_EQ(x.w->zrBis(), 3);
        // The error has already been shown, so none may stay pending for the next action.
        EXPECT_EQ(kelq_errPending(), 0);
    }
    EXPECT_EQ(named.size(), 5u);
}

// A folder at the name an earlier version built periods under is nobody's
// leftover by its name: it stays, and the period is built beside it.
TEST_F(NewZR, AFolderAtAStagingNameNeitherBlocksTheNextTryNorGoes)
{
    company(ov_test::testPeriod(2015, 1, 3));
    // A half-filled folder sits at the staging name of the period about to be made.
    tmp.write("spool/004711/.new-20150406/konten.xml", "half");
    Window w(tmp.path());
    open(w);
    RecordDialogs dialogs;
    auto form = answer("04", "06", "2015");
    QMetaObject::invokeMethod(w.ov.data(), "onNewZR");
    ASSERT_TRUE(dialogs.seen.empty()) << newzrShown(dialogs);
    // The new period is built beside the old folder, and neither removes nor reuses it: its
    // konten.xml still holds "half".
    EXPECT_EQ(namesIn(data.companyDir(4711)), (std::vector<std::string>{".new-20150406", "20150103", "20150406"}));
    EXPECT_NE(tmp.read("spool/004711/20150406/konten.xml"), "half");
    EXPECT_EQ(tmp.read("spool/004711/.new-20150406/konten.xml"), "half");
}

TEST_F(NewZR, EwModusTakesThePeriodOfTheCommandLineWithoutDialogOrUserFile)
{
    const std::string old = company(ov_test::testPeriod(2015, 1, 3), true);
    const std::string user = tmp.read("etc/user/ov.xml");
    // The window is opened with company 4711 and period 4-6/2015 given on the command line.
    Window w(tmp.path(), 1, 0, 0, nullptr, nullptr, 4711, 4, 6, 2015);
    open(w);
    RecordDialogs dialogs;
    FormAnswers<kelqOVZR> form([](kelqOVZR &) { return QDialog::Accepted; });
    QMetaObject::invokeMethod(w.ov.data(), "onNewZR");
    // No period form opens: the period comes from the command line, and the user file stays byte
    // for byte as it was.
    EXPECT_EQ(form.runs, 0);
    ASSERT_TRUE(dialogs.seen.empty()) << newzrShown(dialogs);
    const std::string dir = data.periodDir(4711, 2015, 4, 6);
    // Plain files.
    auto info = ov_xml_info_read(dir + "/info.xml", nullptr, scratch.st);
    ASSERT_NE(info, nullptr) << scratch.text();
    EXPECT_EQ(info->ZR_VON, "4");
    EXPECT_NE(ov_xml_buchungen_read(dir + "/buchungen.xml", nullptr, scratch.st), nullptr);
    EXPECT_EQ(tmp.read("etc/user/ov.xml"), user);
    EXPECT_EQ(w->zrPath().toStdString(), dir);
}

TEST_F(NewZR, EwStartCreatesTheNewerPeriodOfTheCommandLine)
{
    company(ov_test::testPeriod(2015, 1, 3), true);
    const std::string user = tmp.read("etc/user/ov.xml");
    RecordDialogs dialogs;
    FormAnswers<kelqOVZR> form([](kelqOVZR &) { return QDialog::Accepted; });
    Window w(tmp.path(), 1, 0, 0, nullptr, nullptr, 4711, 4, 6, 2015);
    // Start-up alone, with no onNewZR call, creates the command line's period and opens it, with
    // no form and no message.
    w.runInit();
    EXPECT_EQ(form.runs, 0);
    EXPECT_TRUE(dialogs.seen.empty()) << newzrShown(dialogs);
    ASSERT_NE(w->info(), nullptr);
    EXPECT_EQ(w->info()->ZR_VON, "4");
    EXPECT_EQ(w->zrPath().toStdString(), data.periodDir(4711, 2015, 4, 6));
    EXPECT_NE(w->windowTitle().toStdString().find("004711 / Muster GmbH 04-06.2015"), std::string::npos);
    EXPECT_EQ(tmp.read("etc/user/ov.xml"), user);
}

} // namespace
