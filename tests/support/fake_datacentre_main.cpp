// Runs the fake data centre alone, for trying the program against it by
// hand: prints its address and serves until SIGINT or SIGTERM.
//   fake_datacentre [--port N] [--key FKN=HEXKEY]... [--pack FKN:PERIOD]...
//                   [--bad-pack FKN:PERIOD:KIND]... [--updates DIR [--platform P]]
//                   [--stall TYPE]... [--cut TYPE]... [--reset TYPE]...
//                   [--status TYPE=CODE]... [--answer TYPE=TEXT]... [--empty TYPE]...
//                   [--slow TYPE=BYTES_PER_SECOND]... [--tls CERT KEY] [--proxy [USER:PASSWORD]]
// --pack queues a list pack for the company (its key from --key) with the
// period written into USERDATA as given, a usable one ("01-03/15") or not
// ("../../.."). --bad-pack queues, in the same order as --pack, one that
// cannot be filed (KIND: climbs-out, link, unknown-method, bad-crc, cut-zip,
// wrong-key, only-folder, no-pdf, name-twice, no-container, long-name). --stall holds every request of the
// script's type (or of any kind: "all") until the client gives up; --cut
// sends half of each answer and closes, --reset half of it and resets.
// --status answers the type with that HTTP status (with the route's own
// answer unless --answer or --empty is given too: "test ok: fake" under
// 500), --answer with TEXT and a line feed instead of its own answer (the
// request then does nothing), --empty with no body at all. TYPE
// "update-file" is each file the update downloads (not its index), so a
// file can fail while the check before it goes through. --slow sends the
// type's answers at that steady rate (a slow line that never stands still).
#include "support/fake_datacentre.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pthread.h>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: fake_datacentre [--port N] [--key FKN=HEXKEY]... [--pack FKN:PERIOD]...\n"
                         "                       [--bad-pack FKN:PERIOD:KIND]... [--updates DIR [--platform P]]\n"
                         "                       [--stall TYPE]... [--cut TYPE]... [--reset TYPE]...\n"
                         "                       [--status TYPE=CODE]... [--answer TYPE=TEXT]... [--empty TYPE]...\n"
                         "                       [--slow TYPE=BYTES_PER_SECOND]... [--tls CERT KEY]\n"
                         "                       [--proxy [USER:PASSWORD]]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    ov_test::FakeDataCentreOptions options;
    std::vector<std::pair<int, std::string>> keys, packs; // packs: period, or period ":" bad kind
    std::vector<std::string> stalls, cuts, resets;
    std::map<std::string, ov_test::FakeFault> answers; // --status, --answer
    std::string updates, platform = "linux";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--port" && more) {
            options.port = std::atoi(argv[++i]);
        } else if (a == "--key" && more) {
            const std::string v = argv[++i];
            const size_t eq = v.find('=');
            if (eq == std::string::npos)
                return usage();
            keys.emplace_back(std::atoi(v.substr(0, eq).c_str()), v.substr(eq + 1));
        } else if (a == "--pack" && more) {
            const std::string v = argv[++i];
            const size_t colon = v.find(':');
            if (colon == std::string::npos)
                return usage();
            packs.emplace_back(std::atoi(v.substr(0, colon).c_str()), v.substr(colon + 1));
        } else if (a == "--bad-pack" && more) {
            const std::string v = argv[++i];
            const size_t colon = v.find(':');
            const size_t last = v.rfind(':');
            if (colon == std::string::npos || last == colon || !ov_test::fakeBadPackOf(v.substr(last + 1)))
                return usage();
            packs.emplace_back(std::atoi(v.substr(0, colon).c_str()), v.substr(colon + 1));
        } else if ((a == "--stall" || a == "--cut" || a == "--reset") && more) {
            const std::string type = argv[++i];
            (a == "--stall" ? stalls : a == "--cut" ? cuts : resets).push_back(type == "all" ? std::string() : type);
        } else if (a == "--slow" && more) {
            const std::string v = argv[++i];
            const size_t eq = v.find('=');
            if (eq == std::string::npos || std::atoi(v.substr(eq + 1).c_str()) <= 0)
                return usage();
            answers[v.substr(0, eq) == "all" ? std::string() : v.substr(0, eq)].bytesPerSecond =
                std::atoi(v.substr(eq + 1).c_str());
        } else if ((a == "--status" || a == "--answer") && more) {
            const std::string v = argv[++i];
            const size_t eq = v.find('=');
            if (eq == std::string::npos)
                return usage();
            ov_test::FakeFault &f = answers[v.substr(0, eq) == "all" ? std::string() : v.substr(0, eq)];
            if (a == "--status")
                f.status = std::atoi(v.substr(eq + 1).c_str());
            else
                f.body = v.substr(eq + 1) + "\n";
        } else if (a == "--empty" && more) {
            const std::string type = argv[++i];
            answers[type == "all" ? std::string() : type].body = std::string();
        } else if (a == "--updates" && more) {
            updates = argv[++i];
        } else if (a == "--platform" && more) {
            platform = argv[++i];
        } else if (a == "--tls" && i + 2 < argc) {
            options.certFile = argv[++i];
            options.keyFile = argv[++i];
        } else if (a == "--proxy") {
            options.proxy = true;
            if (more && argv[i + 1][0] != '-') {
                const std::string v = argv[++i];
                const size_t colon = v.find(':');
                if (colon == std::string::npos)
                    return usage();
                options.proxyAuth = std::make_pair(v.substr(0, colon), v.substr(colon + 1));
            }
        } else {
            return usage();
        }
    }

    // The server's threads inherit the blocked signals; only this one waits.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    ov_test::FakeDataCentre dc(options);
    if (!dc.ok()) {
        std::fprintf(stderr, "fake_datacentre: %s\n", dc.error().c_str());
        return 1;
    }
    for (const auto &[fkn, key] : keys)
        dc.setCompanyKey(fkn, key);
    for (const auto &[fkn, period] : packs) {
        std::string key, error;
        for (const auto &[k, hex] : keys)
            if (k == fkn)
                key = hex;
        // A bad pack's period carries its kind behind the last colon.
        const size_t colon = period.rfind(':');
        const std::optional<ov_test::FakeBadPack> bad =
            colon == std::string::npos ? std::nullopt : ov_test::fakeBadPackOf(period.substr(colon + 1));
        std::optional<ov_test::FakeListPack> p;
        if (key.empty())
            p = std::nullopt;
        else if (bad)
            p = ov_test::FakeDataCentre::makeBadListPack(fkn, period.substr(0, colon), *bad, key, &error);
        else
            p = ov_test::FakeDataCentre::makeListPack(fkn, period, true, key, period, &error);
        if (!p) {
            std::fprintf(stderr, "fake_datacentre: no pack for %d: %s\n", fkn, key.empty() ? "no --key" : error.c_str());
            return 1;
        }
        dc.queuePack(std::move(*p));
    }
    for (const auto &[type, fault] : answers)
        dc.setFault(type, fault);
    for (const std::string &type : stalls)
        dc.setFault(type, ov_test::FakeFault{std::nullopt, 200, -1});
    for (const std::string &type : cuts)
        dc.setFault(type, ov_test::FakeFault{std::nullopt, 200, 0, true});
    for (const std::string &type : resets)
        dc.setFault(type, ov_test::FakeFault{std::nullopt, 200, 0, false, true});
    if (!updates.empty())
        dc.serveUpdates(updates, platform);
    std::printf("listening on %s\n", dc.origin().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    dc.stop();
    std::printf("%zu requests\n", dc.requestCount());
    return 0;
}
