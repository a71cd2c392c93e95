// libFuzzer target: arbitrary bytes as a run record found in a data
// directory at start. "@A@", "@L@", "@O@" and "@K@" in the input stand for
// the identities of a tree of the run's inside the directory, of a
// directory reached through a link, of a directory outside it and of the
// user's keyring, so that records which name real things are tried too.
// However the record reads, settling it removes nothing outside the data
// directory, nothing through a link, no empty folder of the user's at a
// staging name (no input holds their identities), and not the keyring
// unless the record names the keyring's very identity as a file its run
// wrote (only the run that wrote it can), and leaves no record at its
// name.
#include "base/kel_hex.h"
#include "base/kel_owned.h"
#include "fuzz/fuzz_dirs.h"
#include "base/kel_sha256.h"
#include "base/kel_run_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string &base()
{
    return ov_fuzz::runTree("ov-run-record-fuzz");
}

std::string identity(const std::string &path, bool content)
{
    const std::optional<kel_owned_id> id = kel_owned_identify("/", path.substr(1), content);
    return id ? id->text() : std::string("d\t0\t0\t-\t-1\t-");
}

void put(const std::string &path)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream(path) << "x";
}

// The data directory with a tree aside, a link to the outside and the
// outside itself; made again where an input took the inside's tree.
void fixture()
{
    const std::string b = base();
    put(b + "/data/spool/.new-000001-abcDEF/20150100/info.xml");
    put(b + "/data/etc/user/keyring.xml");
    put(b + "/outside/keep/info.xml");
    std::error_code ec;
    for (const char *mine : {"/data/spool/.new-777777-abc123", "/data/archiv/.new-20160103-QQQQQQ"})
        fs::create_directories(b + mine, ec);
    if (!fs::is_symlink(b + "/data/spool/000003", ec))
        fs::create_directory_symlink(b + "/outside", b + "/data/spool/000003", ec);
}

std::string digest(const std::string &text)
{
    kel_el_estack *st = kel_err_new();
    kel_sha256_ptr sha(kel_sha256_new(st));
    unsigned char d[KEL_SHA256_DIGESTSIZE] = {};
    if (sha && kel_sha256_update(sha.get(), text.data(), text.size()) == 0)
        kel_sha256_final(sha.get(), d, nullptr);
    kel_err_free(st);
    return kel_hex_lower(d, sizeof d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fixture();
    const std::string b = base();
    std::string text(reinterpret_cast<const char *>(data), size);
    text = ov_fuzz::replaced(text, "@A@", identity(b + "/data/spool/.new-000001-abcDEF", false));
    text = ov_fuzz::replaced(text, "@L@", identity(b + "/outside/keep", false));
    text = ov_fuzz::replaced(text, "@O@", identity(b + "/outside", false));
    text = ov_fuzz::replaced(text, "@K@", identity(b + "/data/etc/user/keyring.xml", true));
    // A last line "end" gets the check sum of what comes before, so that
    // records which read as sound are tried, not only damaged ones.
    if (text.size() >= 5 && text.compare(text.size() - 5, 5, "\nend\n") == 0)
        text = text.substr(0, text.size() - 4) + "end\t" + digest(text.substr(0, text.size() - 4)) + "\n";
    const std::string ringId = identity(b + "/data/etc/user/keyring.xml", true);
    const bool ringWritten = text.find("replace\tetc/user/keyring.xml\t") != std::string::npos &&
                             text.find(ringId) != std::string::npos;
    const std::string record = b + "/data/.ov-restore-record";
    std::ofstream(record, std::ios::binary) << text;

    kel_el_estack *st = kel_err_new();
    kel_owned_report report;
    kel_run_record_recover(b + "/data", ".ov-restore-record", st, nullptr, &report);
    kel_err_free(st);
    std::error_code ec;
    if (!fs::exists(b + "/outside/keep/info.xml", ec) || !fs::is_symlink(b + "/data/spool/000003", ec) ||
        (!ringWritten && !fs::exists(b + "/data/etc/user/keyring.xml", ec)) || fs::exists(record, ec) ||
        !fs::is_directory(b + "/data/spool/.new-777777-abc123", ec) ||
        !fs::is_directory(b + "/data/archiv/.new-20160103-QQQQQQ", ec))
        std::abort();
    // What was set aside goes, so that every input starts alike.
    for (const auto &e : fs::directory_iterator(b + "/data", ec))
        if (e.path().filename().string().rfind(".ov-restore-record-", 0) == 0)
            fs::remove(e.path(), ec);
    return 0;
}
