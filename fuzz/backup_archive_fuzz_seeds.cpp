// Writes the seed corpus of the backup archive fuzz target: archives made by
// the production backup from a small data directory (two companies, one
// with received lists; without password, with one, and with no company),
// and hand-made ones the restore refuses or thins: a bomb of zeros, names
// sharing one stretch of data, an entry growing past its size, entries no
// backup holds, a link entry (to a file, to a directory), names with a NUL
// or with backslashes, one file named twice (and once more in other case).
// Usage: backup_archive_fuzz_seeds <directory>
#include "base/kel_format.h"
#include "base/kel_rmdir.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_konten.h"
#include "import/ov_backup.h"
#include "support/zip_builder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Key the keyring file is written with below; the same key goes to ov_backup_write as the ring
// key, so each backup reads the keyring made here.
constexpr const char *kRingKey = "00112233445566778899aabbccddeeff";
// Key every company file is written with, and also the DATA_KEY recorded for both companies in the
// keyring, so the keyring and the files agree.
constexpr const char *kDataKey = "ffeeddccbbaa99887766554433221100";

// Turns a write's return code into a success flag: 0 succeeds, and any other code prints the error
// stack to stderr before giving false, so the reason shows while main keeps only the flag.
bool made(kel_el_estack *st, int rc)
{
    if (rc)
        kel_err_print(st, stderr);
    return rc == 0;
}

// Builds one company below data: spool/<fkn in six digits>/20150100 holding info, firma, konten
// (one account, 1000) and buchungen, all written with key; with lists also archiv/<fkn>/liste.pdf.
// For example, fkn 4711 gives spool/004711/20150100.
bool company(const std::string &data, int fkn, const char *key, bool lists, kel_el_estack *st)
{
    const std::string dir = data + kel_format("/spool/%06d", fkn);
    const std::string zr = dir + "/20150100";
    mkdir(dir.c_str(), 0700);
    mkdir(zr.c_str(), 0700);
    auto info = ov_xml_info_new();
    info->FKN = kel_format("%06d", fkn);
    info->ZR_JAHR = "2015";
    info->ZR_VON = "01";
    info->ZR_BIS = "00";
    auto firma = ov_xml_firma_new();
    firma->FIRMA = f_xml_firma_new();
    firma->FIRMA->FKN = info->FKN;
    auto b = ov_xml_buchungen_new();
    b->SOLL_TOTAL = "0.00";
    b->HABEN_TOTAL = "0.00";
    auto konten = ov_xml_konten_new();
    auto kasse = ov_xml_konto_new();
    kasse->TYPE = "Sachkonto";
    kasse->KONTO = "1000";
    kasse->KONTO_NZ = "00";
    kasse->DESC = "Kasse";
    konten->KONTEN_LIST.push_back(std::move(kasse));
    // The || chain stops at the first failed write and returns false, so later files of the
    // company stay unwritten.
    if (!made(st, ov_xml_info_write(info.get(), zr + "/info.xml", key, st)) ||
        !made(st, ov_xml_firma_write(firma.get(), zr + "/firma.xml", key, st)) ||
        !made(st, ov_xml_konten_write(konten.get(), zr + "/konten.xml", key, st)) ||
        !made(st, ov_xml_buchungen_write(b.get(), zr + "/buchungen.xml", key, st)))
        return false;
    // If liste.pdf cannot be opened it is skipped and the company still counts as made.
    if (lists) {
        const std::string archiv = data + kel_format("/archiv/%06d", fkn);
        mkdir((data + "/archiv").c_str(), 0700);
        mkdir(archiv.c_str(), 0700);
        if (FILE *fp = std::fopen((archiv + "/liste.pdf").c_str(), "wb")) {
            std::fputs("%PDF-1.4\n%%EOF\n", fp);
            std::fclose(fp);
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: backup_archive_fuzz_seeds <directory>\n";
        // 64 is the usual sysexits status for a wrong command line.
        return 64;
    }
    const std::string out = argv[1];
    // mkdtemp fills in the XXXXXX in place, so data holds the created directory's path afterwards.
    std::string data = "/tmp/backup_seeds.XXXXXX";
    if (!mkdtemp(data.data()))
        return 1;
    kel_el_estack *st = kel_err_new();
    // The layout the backup reads from: spool for the companies, etc/user for the keyring, tmp
    // beside them.
    for (const char *d : {"/spool", "/etc", "/etc/user", "/tmp"})
        mkdir((data + d).c_str(), 0700);
    auto ring = ov_xml_keyring_new();
    for (int fkn : {4711, 4712}) {
        auto item = ov_xml_key_firma_new();
        item->FKN = kel_format("%06d", fkn);
        item->DATA_KEY = kDataKey;
        item->NAME = "Müller & Söhne";
        ring->FIRMA_LIST.push_back(std::move(item));
    }
    // Company 4711 gets received lists and 4712 does not; the && chain skips the companies once
    // the keyring write fails.
    bool ok = made(st, ov_xml_keyring_write(ring.get(), data + "/etc/user/keyring.xml", kRingKey, st)) &&
              company(data, 4711, kDataKey, true, st) && company(data, 4712, kDataKey, false, st);
    struct Seed {
        const char *name;
        std::vector<int> fkns;
        const char *password;
    } const seeds[] = {{"both.ov2", {4711, 4712}, "xj"}, {"password.ov2", {4712}, "Müller"}, {"none.ov2", {}, "xj"}};
    // Each archive gets its own time value (1, 2, 3) through now++.
    long long now = 1;
    // Once ok is false, the && skips every remaining backup.
    for (const Seed &s : seeds)
        ok = ok && made(st, ov_backup_write(data, kRingKey, s.fkns, out + "/" + s.name, ov_backup_key(s.password),
                                            now++, st));
    // The scratch directory is removed after the three production archives exist; the hand-made
    // seeds below need no data directory.
    kel_rmdir(data.c_str(), st);
    kel_err_free(st);

    using ov_test::RawEntry;
    // Every hand-made archive starts with the root, spool and keyring.xml entries, so it differs
    // from this backup-shaped base only by the entries passed in.
    auto backupLike = [](std::vector<RawEntry> more) {
        ov_test::RawArchive a;
        a.entries = {{"./", ""}, {"./spool/", ""}, {"./keyring.xml", "k"}};
        for (RawEntry &e : more)
            a.entries.push_back(std::move(e));
        return ov_test::build(a);
    };
    // 64u << 20 is 67108864 zero bytes for the bomb; the 100000 zeros back the first shared entry.
    const ov_test::DeflatedZeros zeros = ov_test::deflated_zeros(64u << 20);
    const ov_test::DeflatedZeros some = ov_test::deflated_zeros(100000);
    std::vector<RawEntry> shared = {RawEntry::deflatedAs("./spool/004711/n0", some, 100000)};
    // Names n1 to n19 are built with RawEntry::sharing, giving 20 entries below spool/004711
    // together with n0.
    for (size_t i = 1; i < 20; ++i)
        shared.push_back(RawEntry::sharing("./spool/004711/n" + std::to_string(i), 3));
    // From here on, the array named made hides the helper made inside main.
    const std::pair<const char *, std::string> made[] = {
        {"bomb.ov2", backupLike({RawEntry::deflatedAs("./spool/004711/null", zeros, 64u << 20)})},
        {"shared.ov2", backupLike(std::move(shared))},
        {"lying.ov2",
         backupLike({RawEntry("./spool/004711/b", std::string(100000, 'b'), true).sizes(std::nullopt, 1000u)})},
        {"mixed.ov2", backupLike({RawEntry("./spool/004711/20150100/info.xml", "i"), RawEntry("./etc/user/ov.xml", "u"),
                                  RawEntry("./spool/abc/x", "x"), RawEntry("./spool/004711/.versteckt", "v"),
                                  RawEntry("./archiv/004711/liste.pdf", "%PDF")})},
        {"link.ov2", backupLike({RawEntry::link("./spool/004711/20150100/buchungen.xml", "/etc/passwd")})},
        {"dirlink.ov2", backupLike({RawEntry::link("./spool/004711/20150100/", "/")})},
        {"nul.ov2", backupLike({RawEntry(std::string("./spool/004711/20150100/konten.xml\0.pdf", 39), "k")})},
        {"backslash.ov2", backupLike({RawEntry("spool\\004711\\20150100\\bs.xml", "b")})},
        {"nul_in_file_name.ov2", backupLike({RawEntry(std::string("./spool/123456/20160103/a\0b.xml", 31), "x")})},
        {"twice.ov2", backupLike({RawEntry("./spool/004711/20150100/buchungen.xml", "erste", true),
                                  RawEntry("./spool/004711/20150100/info.xml", "i"),
                                  RawEntry("spool//004711/./20150100/buchungen.xml", "zweite", true),
                                  RawEntry("./spool/004711/20150100/Buchungen.xml", "dritte")})},
    };
    // Written in binary, so the NUL bytes in names and the deflated data go out unchanged; ok
    // turns false when any stream fails.
    for (const auto &[name, bytes] : made) {
        std::ofstream f(out + "/" + name, std::ios::binary);
        f << bytes;
        ok = ok && f.good();
    }
    // Exits 0 only when every production backup and every hand-made seed was written.
    return ok ? 0 : 1;
}
