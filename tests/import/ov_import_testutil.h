// Test helpers of the pack import, backup and restore: period packs as the
// data centre returns them, written by the production pack writer, data
// directories with the shipped chart and cost-centre templates, and a main
// window opened on such a directory as the start-up sequence leaves it.
#pragma once

#include "app/kelq_ov.h"
#include "app/kelq_ov_fakes.h"
#include "app/kelq_ov_state.h"
#include "base/kel_format.h"
#include "datafiles/ov_pack.h"
#include "support/estack.h"
#include "support/ov_data_dir_builder.h"
#include "support/shell.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ov_test {

// One booking of a test pack.
inline std::unique_ptr<ov_xml_buchung> packBooking(const std::string &jid, const std::string &sh,
                                                   std::optional<std::string> betrag, int seq)
{
    auto b = ov_xml_buchung_new();
    b->JID = jid;
    b->SEQ = kel_format("%s/%08d", jid.c_str(), seq);
    b->BID = kel_format("{%08x-0000-4000-8000-00000000%04x}", seq, seq);
    b->DATUM = "15.01.2015";
    b->GKONTO = "01200";
    b->KONTO = "04210";
    b->SH = sh;
    b->BETRAG = std::move(betrag);
    b->TEXT = kel_format("Buchung %d", seq);
    b->IMP = "1";
    b->PRF = "2";
    return b;
}

// An account of a test pack or chart.
inline std::unique_ptr<ov_xml_konto> packKonto(const char *type, const char *konto, const char *nz, const char *desc,
                                               const char *ab = nullptr)
{
    auto k = ov_xml_konto_new();
    if (type)
        k->TYPE = type;
    k->KONTO = konto;
    if (nz)
        k->KONTO_NZ = nz;
    if (desc)
        k->DESC = desc;
    if (ab)
        k->AB = ab;
    return k;
}

// A pack the data centre hands back: company fkn ("%06d" unless fknText is
// given), the period, OV_IMPORT "1", KPLAN "SKR03", the name, two accounts
// and two bookings.
inline std::unique_ptr<ov_xml_pack> importPack(int fkn, int von, int bis, int jahr,
                                               const std::string &name = "Muster GmbH")
{
    auto p = ov_xml_pack_new();
    p->OV_VERSION = "2.0.88";
    p->OV_OS = "Linux";
    p->INFO = ov_xml_info_new();
    p->INFO->FKN = kel_format("%06d", fkn);
    p->INFO->ZR_JAHR = kel_format("%04d", jahr);
    p->INFO->ZR_VON = kel_format("%02d", von);
    p->INFO->ZR_BIS = kel_format("%02d", bis);
    p->INFO->CREATE = "02.02.2015 10:00:00";
    p->INFO->OV_IMPORT = "1";
    p->FIRMA = f_xml_firma_new();
    p->FIRMA->FKN = kel_format("%06d", fkn);
    p->FIRMA->KPLAN = "SKR03";
    p->FIRMA->GJ = "01-12";
    p->FIRMA->ADR = kel_xml2_cel_adr_new();
    p->FIRMA->ADR->NAME = name;
    p->KONTEN_LIST.push_back(packKonto("Sachkonto", "1000", "00", "Kasse DC", "150.00"));
    p->KONTEN_LIST.push_back(packKonto("Sachkonto", "1300", "01", "Neu aus DC", "99.00"));
    p->BUCHUNGEN_LIST.push_back(packBooking("Umbuchungen", "S", "100.00", 1));
    p->BUCHUNGEN_LIST.push_back(packBooking("01000", "H", "40.50", 2));
    p->KEL_XML2_MAIN = kel_xml2_cel_main_new();
    p->KEL_XML2_MAIN->USERDATA = kel_format("%06d;%04d;%02d;%02d;E-Mail", fkn, jahr, von, bis == von ? 0 : bis);
    return p;
}

// Writes the pack with the key (empty: plain); fails the test on error.
inline void writePack(const ov_xml_pack &p, const std::string &path, const std::string &key)
{
    Stack s;
    ASSERT_EQ(ov_xml_pack_write(&p, path, key.empty() ? nullptr : key.c_str(), s.st), 0) << s.text();
}

// The shipped templates ("Konten_*.xml", "Kostenstellen.xml", ...) copied
// into the data directory's "etc".
inline void copySkeleton(const DataDirBuilder &data)
{
    namespace fs = std::filesystem;
    for (auto &e : fs::directory_iterator(std::string(OV_SOURCE_DIR) + "/share/data/etc"))
        fs::copy_file(e.path(), data.path("etc/" + e.path().filename().string()),
                      fs::copy_options::overwrite_existing);
}

// One item of a test keyring: the FKN as written, the name, and the key
// (empty: a fresh one).
struct KeyItem {
    std::string fkn;
    std::string name;
    std::string key;
};
// Writes a keyring with the items at path under the 32-digit key; fails
// the test on error.
inline void writeKeyring(const std::string &path, const std::string &key, const std::vector<KeyItem> &items)
{
    auto ring = ov_xml_keyring_new();
    for (const KeyItem &i : items) {
        auto item = ov_xml_key_firma_new();
        item->FKN = i.fkn;
        item->NAME = i.name;
        item->DATA_KEY = i.key.empty() ? newHexKey() : i.key;
        ring->FIRMA_LIST.push_back(std::move(item));
    }
    Stack s;
    ASSERT_EQ(ov_xml_keyring_write(ring.get(), path, key.c_str(), s.st), 0) << s.text();
}

// The user's own company 000815 with its 2015 period, open at start, and
// the shipped templates.
inline void ownCompany(DataDirBuilder &data)
{
    copySkeleton(data);
    data.company(815, "Eigene AG");
    data.period(815, testPeriod(2015, 1, 12));
    data.user("xj", "000815", "20150100");
}

// A data directory to back up: two keyring companies (004711 with received
// lists, a dot-file and an empty file; 004712 without lists), a company
// directory the keyring does not know, "tmp"; the user file under
// password.
inline void twoCompanies(DataDirBuilder &data, const std::string &password = "xj")
{
    namespace fs = std::filesystem;
    data.company(4711, "Muster GmbH");
    data.period(4711, testPeriod(2015, 1, 12));
    data.period(4711, [] {
        TestPeriod p = testPeriod(2016, 1, 3);
        p.bookings = std::vector<TestBooking>{TestBooking{}, TestBooking{}};
        return p;
    }());
    data.company(4712, "Zweite KG");
    data.period(4712, testPeriod(2015, 1, 12));
    data.user(password, "004711", "20160103");
    fs::create_directories(data.path("spool/004713/20150100"));
    std::ofstream(data.path("spool/004713/20150100/info.xml")) << "fremd";
    std::ofstream(data.path("spool/004711/20150112/.hidden")) << "nicht sichern";
    std::ofstream(data.path("spool/004711/20150112/leer")).close();
    fs::create_directories(data.path("archiv/004711/2015"));
    std::ofstream(data.path("archiv/004711/2015/liste.pdf"), std::ios::binary) << std::string(3000, '\x25');
    fs::create_directories(data.path("tmp"));
}

// ZIP archives written by Python's zipfile, all in one run: for each file
// its entries (name, content; a name ending in "/" is a directory), names
// stored as given, "../x" and "/abs" included.
struct PyZip {
    std::string file;
    std::vector<std::pair<std::string, std::string>> entries;
};
inline void pyZips(const std::vector<PyZip> &zips)
{
    auto literal = [](const std::string &s) {
        std::string out = "'";
        for (char c : s)
            out += c == '\\' ? std::string("\\\\") : c == '\'' ? std::string("\\'") : std::string(1, c);
        return out + "'";
    };
    std::string script = "import zipfile\n";
    for (const PyZip &z : zips) {
        script += "z = zipfile.ZipFile(" + literal(z.file) + ", 'w')\n";
        for (const auto &[name, content] : z.entries)
            script += "z.writestr(" + literal(name) + ", " + literal(content) + ")\n";
        script += "z.close()\n";
    }
    int rc = 1;
    const std::string out = shell_out("python3 -c " + shell_quote(script) + " 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
}

// Every dialog the recording hook saw, with its stack, for failure messages.
inline std::string shown(const RecordDialogs &d)
{
    std::string out;
    for (const auto &s : d.seen)
        out += s.text + (s.stack.empty() ? "" : "\n" + s.stack) + "\n";
    return out;
}

// Opens company and period on the window as the start-up sequence leaves
// them (user file, keyring, company, period state, menus).
inline void openLikeStartup(kelqOV &ov, const std::string &password = "xj")
{
    kelqOVState &s = ov.state();
    ASSERT_EQ(s.readUser(password), 0);
    ASSERT_EQ(s.openKeyring(), 0);
    s.createKonten();
    ASSERT_EQ(s.loadFirma(nullptr, nullptr, nullptr), 0);
    if (s.firma()) {
        ASSERT_EQ(s.loadInfo(), 0);
    }
    ov.updateMenus();
}

// Failures of the disk that the backup and the restore tell with their
// cause: the step of the safe-write helper that fails, the errno it fails
// with and the cause the sentence names.
struct DiskFault {
    const char *step;
    int err;
    const char *cause;
};
inline const std::vector<DiskFault> &diskFaults()
{
    static const std::vector<DiskFault> faults = {
        {"write", ENOSPC, "der Datenträger voll ist"},
        {"write", EDQUOT, "der Speicherplatz Ihres Benutzers auf dem Datenträger erschöpft ist"},
        {"fsync", EIO, "der Datenträger einen Lese- oder Schreibfehler gemeldet hat"},
        {"fsync-dir", EIO, "der Datenträger einen Lese- oder Schreibfehler gemeldet hat"},
        {"mkdir", ENOSPC, "der Datenträger voll ist"},
    };
    return faults;
}

} // namespace ov_test
