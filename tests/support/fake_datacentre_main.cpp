// Runs the fake data centre alone, for trying the program against it by
// hand: prints its address and serves until SIGINT or SIGTERM.
//   fake_datacentre [--port N] [--key FKN=HEXKEY]... [--pack FKN:PERIOD]...
//                   [--updates DIR [--platform P]] [--stall TYPE]...
//                   [--tls CERT KEY] [--proxy [USER:PASSWORD]]
// --pack queues a list pack for the company (its key from --key) with the
// period written into USERDATA as given, a usable one ("01-03/15") or not
// ("../../.."). --stall holds every request of the script's type (or of
// any kind: "all") until the client gives up.
#include "support/fake_datacentre.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: fake_datacentre [--port N] [--key FKN=HEXKEY]... [--pack FKN:PERIOD]...\n"
                         "                       [--updates DIR [--platform P]] [--stall TYPE]...\n"
                         "                       [--tls CERT KEY] [--proxy [USER:PASSWORD]]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    ov_test::FakeDataCentreOptions options;
    std::vector<std::pair<int, std::string>> keys, packs;
    std::vector<std::string> stalls;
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
        } else if (a == "--stall" && more) {
            const std::string type = argv[++i];
            stalls.push_back(type == "all" ? std::string() : type);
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
        std::optional<ov_test::FakeListPack> p =
            key.empty() ? std::nullopt : ov_test::FakeDataCentre::makeListPack(fkn, period, true, key, period, &error);
        if (!p) {
            std::fprintf(stderr, "fake_datacentre: no pack for %d: %s\n", fkn, key.empty() ? "no --key" : error.c_str());
            return 1;
        }
        dc.queuePack(std::move(*p));
    }
    for (const std::string &type : stalls)
        dc.setFault(type, ov_test::FakeFault{std::nullopt, 200, -1});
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
