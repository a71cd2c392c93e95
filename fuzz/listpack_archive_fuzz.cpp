// libFuzzer target: arbitrary bytes as the ZIP inside a list pack from the
// data centre, wrapped under the company key and filed as the download
// files it. Whatever the archive holds (links, names that climb, NULs,
// backslashes, lying sizes), it is filed or refused with a reason, nothing
// is written outside the archive's company directory, and nothing of the
// clear pack stays in "tmp". The
// filing's sources are compiled in here, so the target needs no toolkit.
#include "app/kelq_ov_listpack.cpp"
#include "exchange/ov_archive_file.cpp"
#include "exchange/ov_listen_archive.cpp"

#include "base/kel_rmdir.h"
#include "fuzz/fuzz_dirs.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kFuzzKey = "00112233445566778899aabbccddeeff";

using ov_fuzz::dirNames;

const std::string &fuzzRoot()
{
    return ov_fuzz::runDir("listpack_fuzz", {"in.zip", "in.ov2"});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string zip = fuzzRoot() + "/in.zip";
    const std::string pack = fuzzRoot() + "/in.ov2";
    const std::string home = fuzzRoot() + "/home";
    if (FILE *fp = std::fopen(zip.c_str(), "wb")) {
        if (size && std::fwrite(data, 1, size, fp) != size)
            std::abort();
        std::fclose(fp);
    } else {
        std::abort();
    }
    for (const std::string &d : {home, home + "/tmp"})
        if (mkdir(d.c_str(), 0700) != 0)
            std::abort();
    kel_el_estack *st = kel_err_new();
    if (kel_xml2_encrypt2(zip.c_str(), pack.c_str(), kFuzzKey, 1, 1, 0, "listpack;004711;01-12/15;1", 0, st))
        std::abort();

    ovArchiveFiling told;
    const int rc = ov_archiveFilesSave(pack, home, kFuzzKey, &told, st);
    // Whatever the ZIP holds, the pack is filed or refused for a reason of
    // its own, never a failure that would stop a download.
    if (rc != 1 && rc != OV_ARCHIVE_REFUSED)
        std::abort();
    if (rc == OV_ARCHIVE_REFUSED && (told.refusal.empty() || !dirNames(home + "/archiv").empty()))
        std::abort();
    // The clear pack never outlives the filing; the archive is all it made.
    if (!dirNames(home + "/tmp").empty())
        std::abort();
    const std::set<std::string> top = dirNames(home);
    if (top != std::set<std::string>{"tmp"} && top != std::set<std::string>{"tmp", "archiv"})
        std::abort();
    if (top.count("archiv") && (dirNames(home + "/archiv") != std::set<std::string>{"004711"} ||
                                dirNames(home + "/archiv/004711") != std::set<std::string>{"20150112"}))
        std::abort();
    if (rc == 1 && dirNames(home + "/archiv/004711/20150112/0001").count("info.md5") == 0)
        std::abort();
    if (dirNames(fuzzRoot()) != std::set<std::string>{"in.zip", "in.ov2", "home"})
        std::abort();

    if (kel_rmdir(home.c_str(), st))
        std::abort();
    kel_err_free(st);
    return 0;
}
