// libFuzzer target: arbitrary bytes as the update's record found in a home
// at start. "@K@" in the input stands for the identity (with its bytes) of
// a file of the home, "@D@" for that of a directory of the home and "@O@"
// for that of a file outside it, so that records which prove real things
// are tried too. However the record reads, settling it removes nothing
// outside the home, nothing through a link and no file whose identity the
// record does not hold (an empty folder or file of the user's at a name
// the record gives included), and leaves no record at its name.
#include "base/kel_owned.h"
#include "fuzz/fuzz_dirs.h"
#include "base/kel_update_record.h"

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
    return ov_fuzz::runTree("ov-update-record-fuzz");
}

void put(const std::string &path, const std::string &bytes)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (!fs::exists(path, ec))
        std::ofstream(path, std::ios::binary) << bytes;
}

std::string idText(const std::string &root, const std::string &rel, bool content)
{
    const std::optional<kel_owned_id> id = kel_owned_identify(root, rel, content);
    return id ? id->text() : std::string("f\t0\t0\t-\t-1\t-");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string b = base();
    const std::string home = b + "/home";
    put(home + "/etc/user/keyring.xml", "ring");
    put(home + "/bin/prog", "prog");
    put(home + "/bin/prog.dl", "users own");
    put(home + "/bin/leer.dl", "");
    put(b + "/outside/keep.txt", "outside");
    std::error_code ec;
    fs::create_directories(home + "/etc/leer", ec);
    if (!fs::is_symlink(home + "/out", ec))
        fs::create_directory_symlink(b + "/outside", home + "/out", ec);

    std::string text(reinterpret_cast<const char *>(data), size);
    // Only a record carrying the folder's identity proves it the install's.
    const bool folderProved = text.find("@D@") != std::string::npos;
    text = ov_fuzz::replaced(text, "@K@", idText(home, "bin/prog", true));
    text = ov_fuzz::replaced(text, "@D@", idText(home, "etc/leer", false));
    text = ov_fuzz::replaced(text, "@O@", idText(b, "outside/keep.txt", true));
    const std::string record = home + "/" + OV_UPDATE_RECORD_NAME;
    std::ofstream(record, std::ios::binary) << text;

    kel_el_estack *st = kel_err_new();
    kel_owned_report report;
    ovUpdateSettled settled;
    // Both homes' rules: the data directory's holds the record to its table.
    ov_updateRecover(home, size % 2 ? ovUpdateHome::data : ovUpdateHome::program, st, &report, &settled);
    kel_err_free(st);
    // What the start tells adds up: no file is both, or more than named.
    if (settled.fresh < 0 || settled.untouched < 0 || settled.fresh + settled.untouched > settled.files ||
        ov_updateSettledText(settled).empty() != (settled.files == settled.fresh))
        std::abort();
    // Proved by nothing but their names: these stay whatever the record said.
    if (!fs::exists(b + "/outside/keep.txt", ec) || !fs::is_symlink(home + "/out", ec) ||
        !fs::exists(home + "/etc/user/keyring.xml", ec) || !fs::exists(home + "/bin/prog.dl", ec) ||
        !fs::exists(home + "/bin/leer.dl", ec) || (!folderProved && !fs::is_directory(home + "/etc/leer", ec)) ||
        fs::exists(record, ec))
        std::abort();
    // What was set aside goes, so that every input starts alike.
    for (const auto &e : fs::directory_iterator(home, ec))
        if (e.path().filename().string().rfind(OV_UPDATE_RECORD_NAME, 0) == 0)
            fs::remove(e.path(), ec);
    return 0;
}
