// Data directories for the benchmarks of the program on large periods: one
// company with the year 2015 as its period, its chart, and as many bookings
// as asked for, every file written through the program's own writers.
// Periods are made once per size into a folder kept between runs
// (OV_BENCH_PERIODS, else "ovbench-periods-v1" in the temporary folder)
// and copied for each run, since a run may change them.
// Not a fixture of the tests: no checks, and nothing here is asserted.
#pragma once

#include "base/kel_format.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_user.h"
#include "journal/ov_journal_document.h"
#include "journal/ov_journal_rows.h"
#include "journal/ov_journal_skonto.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ov_bench {

inline constexpr const char *PERIOD_KEY = "000102030405060708090a0b0c0d0e0f";
inline constexpr const char *KEYRING_KEY = "0f0e0d0c0b0a09080706050403020100";
inline constexpr int FKN = 123456;
// The journal the window opens with (the user's last one).
inline constexpr const char *BANK = "01200/Bank";

inline std::string periodDir(const std::string &root)
{
    return root + "/spool/123456/20150112";
}

inline std::string bookingsFile(const std::string &root)
{
    return periodDir(root) + "/buchungen.xml";
}

inline void must(int rc, kel_el_estack *st, const char *what)
{
    if (rc) {
        std::fprintf(stderr, "bench period: %s fails\n", what);
        kel_err_print(st, stderr);
        std::abort();
    }
}

// The bookings: 40 % in the bank's journal (against customers, suppliers
// and revenue), 30 % "Kunden", 20 % "Lieferanten", 10 % "Umbuchungen";
// dates spread over the year in no order; one in a hundred of the bank's
// bookings with a cash discount and its pair of bookings.
inline std::unique_ptr<ov_xml_buchungen> periodBookings(int n)
{
    auto doc = ov_xml_buchungen_new();
    doc->BUCHUNGEN_LIST.reserve(static_cast<size_t>(n) + static_cast<size_t>(n) / 100);
    for (int i = 0; i < n; ++i) {
        auto b = ov_xml_buchung_new();
        const int kind = i % 10;
        const int kunde = 1 + (i / 10) % 200, lieferant = 1 + (i / 10) % 100;
        if (kind < 4) {
            b->JID = "01200";
            b->GKONTO = "01200";
            b->KONTO = kind == 0 ? kel_format("4%04d", kunde) : kind == 1 ? kel_format("6%04d", lieferant) : "08400";
            b->SH = kind == 1 ? "S" : "H";
        } else if (kind < 7) {
            b->JID = "Kunden";
            b->GKONTO = kel_format("4%04d", kunde);
            b->KONTO = "08400";
            b->SH = "H";
            b->STAT2 = "100";
        } else if (kind < 9) {
            b->JID = "Lieferanten";
            b->GKONTO = kel_format("6%04d", lieferant);
            b->KONTO = "04980";
            b->SH = "S";
        } else {
            b->JID = "Umbuchungen";
            b->GKONTO = "01000";
            b->KONTO = "01200";
            b->SH = "S";
        }
        b->SEQ = kel_format("%s/%08d", b->JID->c_str(), i + 1);
        b->BID = kel_format("{6f1c2a9e-0b5d-4c1e-9a7f-%012d}", i);
        b->DATUM = kel_format("%02d.%02d.2015", 1 + (i * 13) % 28, 1 + (i * 7) % 12);
        b->BETRAG = kel_format("%d.%02d", 1 + (i * 37) % 4999, i % 100);
        b->STKZ2 = kind == 9 ? "" : "1";
        b->BELEG = kel_format(kind < 7 ? "RE-%d" : "ER-%d", i);
        b->TEXT = kind == 9 ? "Bareinzahlung auf Bank" : kel_format(kind < 7 ? "Zahlung Rechnung %d" : "Büromaterial %d", i);
        b->PRF = "2";
        if (kind == 0 && i % 100 == 0) {
            b->SK_BETRAG = "1.50";
            b->SK_STKZ = "1";
        }
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    int ids = 0;
    ovJournalSkontoEnv env;
    env.vzLieferant = '6';
    env.skontoKonto = [](const char *type, const char *) { return std::string(type) == "Kunde" ? 8730 : 3730; };
    env.newBid = [&ids] { return kel_format("{5c0a7e11-0000-4000-8000-%012d}", ++ids); };
    ov_journalSkontoRun(*doc, ov_journalNextSeq(*doc), env);
    ov_journalComputeSums(*doc);
    doc->EINSTELLUNGEN_LIST = ov_journalDefaultSettings();
    doc->JID = "01200";
    return doc;
}

// Writes the data directory of a period with n bookings below root.
inline void writePeriod(const std::string &root, int n)
{
    kel_el_estack *st = kel_err_new();
    const std::string dir = periodDir(root);
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(root + "/etc/user");
    std::filesystem::create_directories(root + "/tmp");
    auto u = ov_xml_user_new();
    u->NAME = "xj";
    u->KEYRING_KEY = KEYRING_KEY;
    u->LAST_FKN = "123456";
    u->LAST_ZR = "20150112";
    u->LAST_JKONTO = BANK;
    must(ov_xml_user_write(u.get(), root + "/etc/user/ov.xml", "xj", st), st, "ov_xml_user_write");
    auto k = ov_xml_keyring_new();
    auto e = ov_xml_key_firma_new();
    e->FKN = "123456";
    e->DATA_KEY = PERIOD_KEY;
    e->NAME = "Bench GmbH";
    k->FIRMA_LIST.push_back(std::move(e));
    must(ov_xml_keyring_write(k.get(), root + "/etc/user/keyring.xml", KEYRING_KEY, st), st, "ov_xml_keyring_write");
    // No automatic update check and no document check: the start stays
    // on this machine.
    auto config = ov_xml_config_new();
    config->TRANSART = "E-Mail";
    must(ov_xml_config_write(config.get(), root + "/etc/config.xml", st), st, "ov_xml_config_write");
    auto info = ov_xml_info_new();
    info->FKN = "123456";
    info->ZR_JAHR = "2015";
    info->ZR_VON = "01";
    info->ZR_BIS = "12";
    info->CREATE = "01.01.2015 10:00:00";
    must(ov_xml_info_write(info.get(), dir + "/info.xml", PERIOD_KEY, st), st, "ov_xml_info_write");
    auto f = ov_xml_firma_new();
    f->FIRMA = f_xml_firma_new();
    f->FIRMA->FKN = "123456";
    f->FIRMA->KPLAN = "Einzelfirmen";
    f->FIRMA->VZ_KUNDE = "4";
    f->FIRMA->VZ_LIEFERANT = "6";
    f->FIRMA->GJ = "01-12";
    must(ov_xml_firma_write(f.get(), dir + "/firma.xml", PERIOD_KEY, st), st, "ov_xml_firma_write");
    auto chart = ov_xml_konten_new();
    auto account = [&chart](const char *type, std::string nr, std::string desc, const char *attr) {
        auto x = ov_xml_konto_new();
        x->TYPE = type;
        x->KONTO = std::move(nr);
        x->KONTO_NZ = "00";
        x->DESC = std::move(desc);
        x->ATTR = attr;
        x->PROP = "S A T";
        chart->KONTEN_LIST.push_back(std::move(x));
    };
    account("Sachkonto", "1000", "Kasse", "1");
    account("Sachkonto", "1200", "Bank", "1");
    account("Sachkonto", "3730", "Erhaltene Skonti", "16");
    account("Sachkonto", "4980", "Bürobedarf", "0");
    account("Sachkonto", "8400", "Erlöse 19 %", "0");
    account("Sachkonto", "8730", "Gewährte Skonti", "8");
    for (int i = 1; i <= 200; ++i)
        account("Kunde", kel_format("%04d", i), kel_format("Kunde %d", i), "0");
    for (int i = 1; i <= 100; ++i)
        account("Lieferant", kel_format("%04d", i), kel_format("Lieferant %d", i), "0");
    must(ov_xml_konten_write(chart.get(), dir + "/konten.xml", PERIOD_KEY, st), st, "ov_xml_konten_write");
    must(ov_xml_buchungen_write(periodBookings(n).get(), bookingsFile(root), PERIOD_KEY, st), st,
         "ov_xml_buchungen_write");
    kel_err_free(st);
}

// The kept data directory of a period with n bookings, made when missing.
inline std::string periodTemplate(int n)
{
    const char *env = std::getenv("OV_BENCH_PERIODS");
    const std::filesystem::path base =
        env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path() / "ovbench-periods-v1";
    const std::filesystem::path dir = base / std::to_string(n);
    if (std::filesystem::exists(dir / "spool"))
        return dir.string();
    // Made aside and renamed: an interrupted run leaves no half period.
    const std::filesystem::path part = base / (std::to_string(n) + ".part" + std::to_string(getpid()));
    std::filesystem::remove_all(part);
    writePeriod(part.string(), n);
    std::filesystem::rename(part, dir);
    return dir.string();
}

} // namespace ov_bench
