// libFuzzer target: arbitrary bytes as a backup archive from outside, through
// what the restore does before the user chooses anything: unpacking into a
// fresh temporary directory, recognition, the keyring read with the default
// and with a typed password, the check of its company numbers and the rows.
// Nothing may be written outside the temporary directory, and a refused
// archive leaves nothing in it.
// fuzz-max-len: 262144
#include "base/kel_rmdir.h"
#include "fuzz/fuzz_dirs.h"
#include "import/ov_backup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

using ov_fuzz::dirNames;

const std::string &root()
{
    return ov_fuzz::runDir("backup_fuzz", {"in.ov2"});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string in = root() + "/in.ov2";
    const std::string run = root() + "/run";
    const std::string tmp = run + "/data/tmp/1";
    if (FILE *fp = std::fopen(in.c_str(), "wb")) {
        if (size && std::fwrite(data, 1, size, fp) != size)
            std::abort();
        std::fclose(fp);
    } else {
        std::abort();
    }
    for (const std::string &d : {run, run + "/data", run + "/data/tmp", tmp})
        if (mkdir(d.c_str(), 0700) != 0)
            std::abort();

    const ov_backup_unpacked result = ov_backup_unpack(in, tmp);
    // An archive that does not unpack takes back all it wrote.
    if (result != ov_backup_unpacked::ok && result != ov_backup_unpacked::noSpool &&
        result != ov_backup_unpacked::noKeyring && !dirNames(tmp).empty())
        std::abort();
    if (result == ov_backup_unpacked::ok) {
        auto user = ov_xml_keyring_new();
        for (const char *password : {"xj", "Müller"}) {
            if (auto ring = ov_backup_readKeyring(tmp, ov_backup_key(password))) {
                if (ov_backup_keyringSound(*ring)) {
                    for (const ov_restore_row &r : ov_restore_rows(*ring, *user))
                        if (r.fkn < 0 || r.fkn > 999999 || r.present)
                            std::abort();
                }
            }
        }
    }
    // Everything the archive held is below tmp.
    if (dirNames(root()) != std::set<std::string>{"in.ov2", "run"} || dirNames(run) != std::set<std::string>{"data"} ||
        dirNames(run + "/data") != std::set<std::string>{"tmp"} ||
        dirNames(run + "/data/tmp") != std::set<std::string>{"1"})
        std::abort();

    kel_el_estack *st = kel_err_new();
    if (kel_rmdir(run.c_str(), st))
        std::abort();
    kel_err_free(st);
    return 0;
}
