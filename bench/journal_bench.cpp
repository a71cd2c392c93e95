// The journal window on large periods, as the user meets it: committing a
// new row of "01200/Bank" in a period of 10,000 bookings (the encrypted
// write, the rebuilt document, the chooser and the list), the window's
// start up to the focus on a period of 100,000 bookings whose opened
// journal lists 10,000, and "Alle Buchungen (Jahr)" over 100,000 bookings.
// The first two also on a period whose journal holds 500 bookings with cash
// discount and their automatic pairs.
// The counter peak_mb is the peak resident memory since the set-up.
// Runs headless in its own application frame.
#include "app/kelq_ov.h"
#include "app/kelq_ov_neighbours.h"
#include "base/kel_format.h"
#include "bench/bench_memory.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_user.h"
#include "journal/kelq_ov_buchungen.h"
#include "journal/ov_journal_document.h"
#include "journal/ov_journal_register.h"
#include "journal/ov_journal_rows.h"
#include "journal/ov_journal_skonto.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_ew_app.h"
#include "ui/kelq_ov_listview.h"

#include <QApplication>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

const char *const KEY = "000102030405060708090a0b0c0d0e0f";
const char *const KEYRING_KEY = "0f0e0d0c0b0a09080706050403020100";

void check(int rc, kel_el_estack *st)
{
    if (rc) {
        kel_err_print(st, stderr);
        std::abort();
    }
}

// A data directory with company 123456 and the period 05/2015 holding
// `bookings` bookings, `own` of them in the journal 01200 (each with its
// counter-booking in 40001), the rest in "Kunden".
std::string dataDir(int bookings, int own)
{
    std::string root = (std::filesystem::temp_directory_path() / "ovbench.XXXXXX").string();
    if (!mkdtemp(root.data()))
        std::abort();
    kel_el_estack *st = kel_err_new();
    const std::string dir = root + "/spool/123456/20150500";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(root + "/etc/user");
    auto u = ov_xml_user_new();
    u->NAME = "xj";
    u->KEYRING_KEY = KEYRING_KEY;
    u->LAST_FKN = "123456";
    u->LAST_ZR = "20150500";
    check(ov_xml_user_write(u.get(), root + "/etc/user/ov.xml", "xj", st), st);
    auto k = ov_xml_keyring_new();
    auto e = ov_xml_key_firma_new();
    e->FKN = "123456";
    e->DATA_KEY = KEY;
    e->NAME = "Bench";
    k->FIRMA_LIST.push_back(std::move(e));
    check(ov_xml_keyring_write(k.get(), root + "/etc/user/keyring.xml", KEYRING_KEY, st), st);
    auto info = ov_xml_info_new();
    info->FKN = "123456";
    info->ZR_JAHR = "2015";
    info->ZR_VON = "05";
    info->ZR_BIS = "05";
    info->CREATE = "01.01.2015 10:00:00";
    check(ov_xml_info_write(info.get(), dir + "/info.xml", KEY, st), st);
    auto f = ov_xml_firma_new();
    f->FIRMA = f_xml_firma_new();
    f->FIRMA->FKN = "123456";
    f->FIRMA->KPLAN = "Einzelfirmen";
    f->FIRMA->VZ_KUNDE = "4";
    f->FIRMA->VZ_LIEFERANT = "6";
    f->FIRMA->GJ = "01-12";
    check(ov_xml_firma_write(f.get(), dir + "/firma.xml", KEY, st), st);
    auto chart = ov_xml_konten_new();
    const struct {
        const char *type, *nr, *desc, *attr;
    } accounts[] = {{"Sachkonto", "1200", "Bank", "1"}, {"Kunde", "0001", "Kunde A", "0"}};
    for (const auto &a : accounts) {
        auto x = ov_xml_konto_new();
        x->TYPE = a.type;
        x->KONTO = a.nr;
        x->KONTO_NZ = "00";
        x->DESC = a.desc;
        x->ATTR = a.attr;
        x->PROP = "S A T";
        chart->KONTEN_LIST.push_back(std::move(x));
    }
    check(ov_xml_konten_write(chart.get(), dir + "/konten.xml", KEY, st), st);
    auto doc = ov_xml_buchungen_new();
    for (int i = 0; i < bookings; ++i) {
        auto b = ov_xml_buchung_new();
        const bool mine = i < 2 * own;
        const bool mirror = mine && i % 2;
        b->JID = !mine ? "Kunden" : mirror ? "40001" : "01200";
        b->SEQ = kel_format("%s/%08d", b->JID->c_str(), i + 1);
        b->BID = kel_format("{6f1c2a9e-0b5d-4c1e-9a7f-%012d}", i);
        if (mine)
            b->GID = kel_format("{6f1c2a9e-0b5d-4c1e-9a7f-%012d}", mirror ? i - 1 : i + 1);
        b->DATUM = kel_format("%02d.05.2015", 1 + i % 28);
        b->GKONTO = mirror ? "40001" : mine ? "01200" : "40001";
        b->SH = mirror ? "S" : "H";
        b->BETRAG = kel_format("%d.50", i % 997);
        b->KONTO = mirror ? "01200" : mine ? "40001" : "01200";
        b->STKZ2 = "1";
        b->BELEG = kel_format("RE-%d", i);
        b->TEXT = kel_format("Zahlung %d", i);
        b->PRF = "2";
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    check(ov_xml_buchungen_write(doc.get(), dir + "/buchungen.xml", KEY, st), st);
    kel_err_free(st);
    return root;
}

// Gives the first `sources` bookings of 01200 a cash discount, with their
// pairs in "Umbuchungen" as the journal keeps them, so that every commit
// runs the discount rules over them and finds nothing to change.
void addDiscounts(const std::string &root, int sources)
{
    if (sources == 0)
        return;
    kel_el_estack *st = kel_err_new();
    const std::string path = root + "/spool/123456/20150500/buchungen.xml";
    auto doc = ov_xml_buchungen_read(path, KEY, st);
    if (!doc)
        check(1, st);
    int n = 0;
    for (auto &b : doc->BUCHUNGEN_LIST) {
        if (n < sources && b->JID == "01200") {
            b->SK_BETRAG = "1.50";
            b->SK_STKZ = "1";
            ++n;
        }
    }
    int ids = 0;
    ovJournalSkontoEnv env;
    env.vzLieferant = '6';
    env.skontoKonto = [](const char *, const char *) { return 8800; };
    env.newBid = [&ids] { return kel_format("{5c0a7e11-0000-4000-8000-%012d}", ++ids); };
    ov_journalSkontoRun(*doc, ov_journalNextSeq(*doc), env);
    ov_journalComputeSums(*doc);
    check(ov_xml_buchungen_write(doc.get(), path, KEY, st), st);
    kel_err_free(st);
}

using ov_bench::peak_mb;
using ov_bench::reset_peak;

int exitCode = 0;

// The main window over the data directory, started, without its timer.
std::unique_ptr<kelqOV> mainWindow(const std::string &root)
{
    auto ov = std::make_unique<kelqOV>("/opt/ovanta2", root.c_str(), nullptr, &exitCode, 0, 0, 0, nullptr, 0, 0,
                                       0, 0);
    if (QTimer *t = ov->findChild<QTimer *>(QStringLiteral("kelqOV init")))
        t->stop();
    QMetaObject::invokeMethod(ov.get(), "init");
    if (!ov->firma())
        std::abort();
    return ov;
}

// A journal window over the main window with init() run.
kelqOVBuchungen *journal(kelqOV &ov)
{
    auto *j = new kelqOVBuchungen(&ov, 123456, 5, 0, 2015, 0);
    QMetaObject::invokeMethod(j, "init");
    return j;
}

// Argument: the number of bookings with cash discount.
void BM_CommitNewRow(benchmark::State &state)
{
    const std::string root = dataDir(10000, 2500);
    const int sources = static_cast<int>(state.range(0));
    addDiscounts(root, sources);
    auto ov = mainWindow(root);
    kelqOVBuchungen *j = journal(*ov);
    if (j->journalText() != "01200/Bank" || j->list()->topLevelItemCount() != 2501)
        state.SkipWithError("journal not opened");
    reset_peak();
    for (auto _ : state) {
        state.PauseTiming();
        QTreeWidgetItem *entry = j->list()->currentItem();
        entry->setText(OVJ_COL_DATUM, "15.05.2015");
        entry->setText(OVJ_COL_SOLL, "119.00");
        entry->setText(OVJ_COL_GKONTO, "4   0001");
        entry->setText(OVJ_COL_TEXT, "Neu");
        state.ResumeTiming();
        j->commit(false);
    }
    const auto committed =
        static_cast<benchmark::IterationCount>(j->document()->BUCHUNGEN_LIST.size()) - 10000 - 2 * sources;
    if (committed != 2 * state.iterations())
        state.SkipWithError("not committed");
    state.counters["peak_mb"] = peak_mb();
    delete j;
    ov.reset();
    std::filesystem::remove_all(root);
}

// Argument: the number of bookings with cash discount.
void BM_InitLargePeriod(benchmark::State &state)
{
    const std::string root = dataDir(100000, 10000);
    addDiscounts(root, static_cast<int>(state.range(0)));
    auto ov = mainWindow(root);
    reset_peak();
    for (auto _ : state) {
        kelqOVBuchungen *j = journal(*ov);
        state.PauseTiming();
        const bool opened = j->list()->topLevelItemCount() == 10001;
        delete j;
        if (!opened) {
            state.SkipWithError("journal not opened");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak_mb();
    ov.reset();
    std::filesystem::remove_all(root);
}

void BM_YearView(benchmark::State &state)
{
    const std::string root = dataDir(100000, 10000);
    auto ov = mainWindow(root);
    kelqOVBuchungen *j = journal(*ov);
    const int year = j->journalBox()->findText(QStringLiteral("Alle Buchungen (Jahr)"));
    const int bank = j->journalBox()->findText(QStringLiteral("01200/Bank"));
    reset_peak();
    for (auto _ : state) {
        // The window opens what its chooser shows, as after the user's pick.
        j->journalBox()->setCurrentIndex(year);
        QMetaObject::invokeMethod(j, "setJournal", Q_ARG(int, year));
        state.PauseTiming();
        // 100,000 bookings and one heading per journal.
        if (j->list()->topLevelItemCount() != 100003) {
            const std::string why = "year view lists " + std::to_string(j->list()->topLevelItemCount()) + " rows";
            state.SkipWithError(why.c_str());
            break;
        }
        j->journalBox()->setCurrentIndex(bank);
        QMetaObject::invokeMethod(j, "setJournal", Q_ARG(int, bank));
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak_mb();
    delete j;
    ov.reset();
    std::filesystem::remove_all(root);
}

} // namespace

BENCHMARK(BM_CommitNewRow)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(500);
BENCHMARK(BM_InitLargePeriod)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(500);
BENCHMARK(BM_YearView)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("EW_HOME", "/", 0);
    std::string home = (std::filesystem::temp_directory_path() / "ovbenchhome.XXXXXX").string();
    if (!mkdtemp(home.data()))
        return 2;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    auto *frame = new kelqEWApplication(argc, argv, "k.e.l. Ovanta", nullptr, 0, 3);
    if (!frame->isOk())
        return 2;
    ov_journalRegister();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    std::fflush(nullptr);
    std::_Exit(0);
}
