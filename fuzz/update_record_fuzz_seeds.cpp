// Writes the seed corpus of the update record fuzz target: records as an
// install writes them, with proofs ("@K@", "@D@", "@O@" stand for
// identities of the fixture), and records that name the user's files by
// their names only.
// Usage: update_record_fuzz_seeds <directory>
#include "fuzz/import_fuzz_seeds.h"

#include <string>

namespace {

bool writeSeeds(const std::string &dir)
{
    const std::string head = "ov_update record 1\nwhole\ninstalling\n";
    const std::pair<const char *, std::string> seeds[] = {
        {"add_keyring", head + "file\tadd\tetc/user/keyring.xml\t\n"},
        {"pending_dir", head + "dir\tetc/leer\tpending\nfile\tadd\tetc/leer/x\t\tetc/leer/x.dl\n"},
        {"proved_dir", head + "dir\tetc/leer\t@D@\nfile\tadd\tetc/leer/x\t\tetc/leer/x.dl\n"},
        {"replace", head + "file\treplace\tbin/prog\tbin/prog.dlbk\tbin/prog.dl\nid\tbin/prog\t@K@\n"},
        {"installed", "ov_update record 1\nwhole\ninstalled\nfile\treplace\tbin/prog\tbin/prog.dlbk\n"
                      "id\tbin/prog.dlbk\t@K@\n"},
        {"outside", head + "file\tadd\tout/keep.txt\t\tout/keep.txt.dl\nid\tout/keep.txt\t@O@\n"},
        {"each", "ov_update record 1\neach\ninstalling\nfile\tadd\tbin/prog\t\tbin/prog.dl\n"},
        {"pending_download_and_dir", head + "dir\tetc/leer\tpending\nfile\tadd\tetc/leer/x\t\n"
                                            "file\tadd\tbin/leer\t\tbin/leer.dl\n"},
        {"pending_download_installed", "ov_update record 1\nwhole\ninstalled\nfile\tadd\tbin/leer\t\tbin/leer.dl\n"},
    };
    return ov_fuzz::writeEach(dir, seeds);
}

} // namespace

int main(int argc, char **argv)
{
    return ov_fuzz::seedMain(argc, argv, "update_record_fuzz_seeds", writeSeeds);
}
