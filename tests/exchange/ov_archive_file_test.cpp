// Filing list packs in the archive: numbering, replacing a pack filed
// before, titles, info.md5, the lists' round trip, and every refusal of a
// pack that is not this company's or not a list pack.
#include "exchange/ov_archive_file.h"

#include "app/kelq_ov_listpack.h"
#include "exchange/ov_listpack_testutil.h"
#include "support/estack.h"
#include "support/fake_datacentre.h"
#include "support/io_fault.h"
#include "support/ov_data_dir_builder.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "support/zip_builder.h"
#include "xml/kel_xml2_decrypt.h"
#include "xml/kel_xml2_parse.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

using ov_test::shell_out;
using ov_test::shell_quote;

class ArchiveFile : public ::testing::Test {
    std::map<std::string, std::string> zips_;

protected:
    ov_test::TempDir home;
    ov_test::TempDir in;
    ov_test::Stack st;
    std::string key = ov_test::newHexKey();

    void SetUp() override { fs::create_directories(home.file("tmp")); }

    // A list pack of the PDFs; its ZIP is made once per set of names (Python
    // starts slowly) and stays at the returned path + ".zip".
    std::string pack(const std::string &userdata, const std::vector<std::string> &pdfs = {"XGUV0112.pdf"},
                     const std::string &name = "p.ov2", int cipher = 1)
    {
        std::string joined;
        for (const std::string &p : pdfs)
            joined += p + "/";
        auto [it, fresh] = zips_.emplace(joined, in.file("zip" + std::to_string(zips_.size())));
        if (fresh) {
            std::vector<ov_test::ZipMember> members;
            for (const std::string &p : pdfs)
                members.push_back({"tmp/" + p, ov_test::fakePdf(p)});
            ov_test::writeZip(it->second, members);
        }
        fs::copy_file(it->second, in.file(name) + ".zip", fs::copy_options::overwrite_existing);
        ov_test::wrapPack(it->second, in.file(name), key, userdata, cipher);
        return in.file(name);
    }

    int file(const std::string &p, std::string *md5 = nullptr)
    {
        ovArchiveFiling out;
        const int rc = ov_archiveFilesSave(p, home.path(), key, &out, st.st);
        if (md5)
            *md5 = out.md5;
        return rc;
    }

    std::string period(const char *fkn = "000123", const char *zr = "20150300")
    {
        return home.path() + "/archiv/" + fkn + "/" + zr;
    }

    std::vector<std::string> names(const std::string &dir)
    {
        std::vector<std::string> out;
        if (fs::is_directory(dir))
            for (auto &e : fs::directory_iterator(dir))
                out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    void TearDown() override
    {
        // Nothing of the clear pack stays in "tmp", whatever happened.
        EXPECT_EQ(names(home.file("tmp")), std::vector<std::string>{});
    }
};

TEST_F(ArchiveFile, FirstPackOfAPeriodIsSequenceOneWithItsMd5)
{
    const std::string p = pack("listpack;000123;03/15;1");
    std::string md5;
    EXPECT_EQ(file(p, &md5), 1) << st.text();
    EXPECT_EQ(names(period()), std::vector<std::string>{"0001"});
    EXPECT_EQ(names(period() + "/0001"), (std::vector<std::string>{"XGUV0112.pdf.ov2", "info.md5"}));
    const std::string expected = shell_out("md5sum " + shell_quote(p + ".zip") + " | cut -c1-32");
    EXPECT_EQ(md5 + "\n", expected);
    EXPECT_EQ(home.read("archiv/000123/20150300/0001/info.md5"), md5 + "\n1\n");
    // Kept for good: the owner's alone, each list closed by its MAC.
    for (const std::string &d : {home.path() + "/archiv", home.path() + "/archiv/000123", period(), period() + "/0001"})
        EXPECT_EQ(fs::status(d).permissions() & fs::perms::all, fs::perms::owner_all) << d;
    for (const char *f : {"XGUV0112.pdf.ov2", "info.md5"})
        EXPECT_EQ(fs::status(period() + "/0001/" + f).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << f;
    EXPECT_NE(home.read("archiv/000123/20150300/0001/XGUV0112.pdf.ov2").find("<KEL_XML2_CRYPT_MAC "), std::string::npos);
}

TEST_F(ArchiveFile, NumbersContinueAndAPackFiledBeforeIsReplaced)
{
    fs::create_directories(period() + "/0001");
    fs::create_directories(period() + "/0003");
    home.write("archiv/000123/20150300/0001/info.md5", "0123456789abcdef0123456789abcdef\n1\n");
    home.write("archiv/000123/20150300/0003/info.md5", "fedcba9876543210fedcba9876543210\n1\n");
    const std::string p = pack("listpack;000123;03/15;1");
    EXPECT_EQ(file(p), 4) << st.text();
    EXPECT_EQ(file(p), 5) << st.text();
    // The second filing replaced the first copy; a directory without
    // info.md5 (a filing that failed) still counts and stays.
    fs::create_directories(period() + "/0007");
    EXPECT_EQ(file(p), 8) << st.text();
    EXPECT_EQ(names(period()), (std::vector<std::string>{"0001", "0003", "0007", "0008"}));
}

// Only the import a filing set aside itself goes after its success or
// comes back after its failure; folders whose names start with "_" (the
// user's, or what a killed filing left) are nobody's leftovers and stay.
TEST_F(ArchiveFile, OnlyTheImportThisFilingSetAsideGoesOrComesBack)
{
    const std::string p = pack("listpack;000123;03/15;1", {"XGUV0112.pdf", "XSLD0112.pdf"}, "two.ov2");
    ASSERT_EQ(file(p), 1) << st.text();
    home.write("archiv/000123/20150300/_0002/info.md5", "0123456789abcdef0123456789abcdef\n1\n");
    home.write("archiv/000123/20150300/_Belege/scan.pdf", "mine");
    const auto users = [&] {
        return std::pair(home.read("archiv/000123/20150300/_0002/info.md5"),
                         home.read("archiv/000123/20150300/_Belege/scan.pdf"));
    };
    const auto before = users();

    // The second list cannot be written: the filing fails after its
    // sequence directory exists (renames: decrypted pack, two unpacked
    // lists, first list filed, second list).
    {
        ov_test::IoFault fault("rename", 5);
        EXPECT_EQ(file(p), -1);
    }
    EXPECT_TRUE(st.has("kel_xml2_parse() fails")) << st.text();
    EXPECT_EQ(names(period()), (std::vector<std::string>{"0001", "0002", "_0002", "_Belege"}));
    EXPECT_TRUE(fs::exists(period() + "/0001/info.md5"));
    EXPECT_EQ(users(), before);

    EXPECT_EQ(file(p), 3) << st.text();
    EXPECT_EQ(names(period()), (std::vector<std::string>{"0002", "0003", "_0002", "_Belege"}));
    EXPECT_EQ(users(), before);
}

TEST_F(ArchiveFile, ListsAreTitledByTheirCodeAndDecryptToTheOriginal)
{
    const std::vector<std::string> pdfs = {"XGUV0112.PDF", "xguv0112.pdf", "4711.ls.pdf", "XSLD0112.pdf",
                                           "readme.txt"};
    const std::string p = pack("listpack;000123;01-12/15;0", pdfs);
    EXPECT_EQ(file(p), 1) << st.text();
    const std::string dir = period("000123", "20150112") + "/0001";
    EXPECT_EQ(names(dir), (std::vector<std::string>{"4711.ls.pdf.ov2", "XGUV0112.PDF.ov2", "XSLD0112.pdf.ov2",
                                                    "info.md5", "xguv0112.pdf.ov2"}));
    EXPECT_EQ(home.read("archiv/000123/20150112/0001/info.md5").substr(32), "\n0\n");
    struct {
        const char *name, *title;
    } titles[] = {
        {"XGUV0112.PDF", "Gewinn- und Verlustrechnung"},
        {"xguv0112.pdf", "PDF Dokument"},
        {"4711.ls.pdf", "Lieferschein Dizo"},
        {"XSLD0112.pdf", "Summen- und Saldenliste"},
    };
    for (const auto &t : titles) {
        SCOPED_TRACE(t.name);
        std::string userdata;
        const std::string out = in.file(std::string(t.name) + ".back");
        ASSERT_EQ(kel_xml2_decrypt2((dir + "/" + t.name + ".ov2").c_str(), out.c_str(), key.c_str(), 1,
                                    KEL_XML2_PARSE_FL_MAC_ALL, &userdata, 0, st.st),
                  0)
            << st.text();
        EXPECT_EQ(userdata, t.title);
        in.write(std::string(t.name) + ".orig", ov_test::fakePdf(t.name));
        int status = -1;
        shell_out("cmp -s " + shell_quote(out) + " " + shell_quote(in.file(std::string(t.name) + ".orig")), &status);
        EXPECT_EQ(status, 0);
    }
    // Lists are titled in ISO-8859-1 on disk.
    EXPECT_EQ(std::string(ov_archiveListTitle("XHSU0112.pdf")), "Hauptabschluß- übersicht");
    EXPECT_EQ(std::string(ov_archiveListTitle("BLS1.pdf")), "Lieferschein Service");
    EXPECT_EQ(std::string(ov_archiveListTitle("X.LS.PDF")), "Lieferschein Dizo");
}

// A USERDATA that names no company or period of the archive is refused
// before any directory exists, in words that say why: the period, when
// that is what cannot be used, as written.
TEST_F(ArchiveFile, UserdataIsCheckedBeforeItNamesAnyDirectory)
{
    const std::string noPack = "Die Datei ist keine OV2 Datei";
    auto badPeriod = [](const std::string &zr) {
        return "Der in der Datei genannte Zeitraum '" + zr + "' kann nicht verwendet werden";
    };
    struct Case {
        std::string userdata;
        const char *zrDir;   // NULL: refused
        std::string refusal; // when refused
    } const cases[] = {
        {"listpack; 000123 ;01-12/15;1", "20150112", ""},
        {"listpack;000123;03-12/2015;1", "20150312", ""},
        {"foo;000123;03/15;1", nullptr, noPack},
        {"listpack;000123/../x;03/15;1", nullptr, noPack},
        {"listpack;123;03/15;1", nullptr, noPack},
        {"listpack;12345678;03/15;1", nullptr, noPack},
        {"listpack;000123;03/15", nullptr, noPack},
        {"listpack;000123;../../..;1", nullptr, badPeriod("../../..")},
        {"listpack;000123;13/15;1", nullptr, badPeriod("13/15")},
        {"listpack;000123;0a/15;1", nullptr, badPeriod("0a/15")},
        {"listpack;000123;03/215;1", nullptr, badPeriod("03/215")},
        {"listpack;000123;03/../15;1", nullptr, badPeriod("03/../15")},
        {"listpack;000123;03-13/15;1", nullptr, badPeriod("03-13/15")},
        {"listpack;000123;März/15;1", nullptr, badPeriod("März/15")},
        {"listpack;000123;../" + std::string(47, 'x') + ";1", nullptr, badPeriod("../" + std::string(37, 'x') + "...")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.userdata);
        fs::remove_all(home.file("archiv"));
        ov_test::Stack s;
        ovArchiveFiling out;
        const int rc = ov_archiveFilesSave(pack(c.userdata), home.path(), key, &out, s.st);
        if (c.zrDir) {
            EXPECT_EQ(rc, 1) << s.text();
            EXPECT_TRUE(fs::is_directory(period("000123", c.zrDir) + "/0001"));
        } else {
            EXPECT_EQ(rc, OV_ARCHIVE_REFUSED);
            EXPECT_EQ(out.refusal, c.refusal);
            EXPECT_EQ(s.top_message(), c.refusal);
            EXPECT_EQ(s.size(), 1) << s.text();
            EXPECT_FALSE(fs::exists(home.file("archiv")));
        }
    }
}

// Only a list pack of a six-digit company whose period is none gets the
// words about its period; the period is shown as written, but tamed.
TEST(ListpackPeriodFault, NamesOnlyAPeriodThatIsNone)
{
    auto said = [](const std::string &zr) {
        return "Der in der Datei genannte Zeitraum '" + zr + "' kann nicht verwendet werden";
    };
    std::string umlauts;
    for (int i = 0; i < 41; ++i)
        umlauts += "ä";
    const struct {
        std::string userdata;
        std::optional<std::string> fault;
    } cases[] = {
        {"listpack;000123;03/15;1", std::nullopt},
        {"listpack;000123;../../..;1", said("../../..")},
        {"listpack; 000123 ; 00/15 ;0", said("00/15")},
        {"listpack;000123;a\x01" "b\x7f/15;1", said("a?b?/15")},
        {"listpack;000123;" + umlauts + ";1", said(umlauts.substr(0, 80) + "...")},
        {"listpack;123;../../..;1", std::nullopt},
        {"listpack;000123;../../..", std::nullopt},
        {"listpack;000123;../../..;\x01", std::nullopt},
        {"other;000123;../../..;1", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.userdata);
        EXPECT_EQ(kelq_ov_listpackPeriodFault(c.userdata), c.fault);
    }
}

// The data centre wraps packs in AES or, older ones, in RC4: both carry a
// key check, and a pack whose check passes is filed whichever wraps it.
TEST_F(ArchiveFile, PacksWrappedInAesOrRc4UnderTheKeyAreFiled)
{
    struct {
        const char *what;
        int cipher;
    } const ciphers[] = {{"AES", 1}, {"RC4", 0}};
    for (const auto &c : ciphers) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home.file("archiv"));
        const std::string p = pack("listpack;000123;03/15;1", {"XGUV0112.pdf"}, "p.ov2", c.cipher);
        std::string md5;
        ASSERT_EQ(file(p, &md5), 1) << st.text();
        EXPECT_EQ(md5 + "\n", shell_out("md5sum " + shell_quote(p + ".zip") + " | cut -c1-32"));
        // Filed as every list is: AES under the company key, whatever
        // wrapped the pack.
        const std::string list = period() + "/0001/XGUV0112.pdf.ov2";
        EXPECT_TRUE(ov_archiveIsAesContainer(list));
        const std::string back = in.file("back.pdf");
        ASSERT_EQ(kel_xml2_decrypt2(list.c_str(), back.c_str(), key.c_str(), 1, KEL_XML2_PARSE_FL_MAC_ALL, nullptr,
                                    0, st.st),
                  0)
            << st.text();
        EXPECT_EQ(in.read("back.pdf"), ov_test::fakePdf("XGUV0112.pdf"));
    }
}

TEST_F(ArchiveFile, PacksThatProveNoKeyOfTheCompanyAreRefused)
{
    const std::string good = pack("listpack;000123;03/15;1");
    ov_test::Stack s;
    EXPECT_EQ(ov_archiveFilesSave(good, home.path(), ov_test::newHexKey(), nullptr, s.st), -2);
    EXPECT_EQ(s.size(), 0) << s.text();
    const std::string rc4 = pack("listpack;000123;03/15;1", {"a.pdf"}, "rc4.ov2", 0);
    EXPECT_EQ(ov_archiveFilesSave(rc4, home.path(), ov_test::newHexKey(), nullptr, s.st), -2);
    EXPECT_EQ(ov_archiveFilesSave(pack("listpack;000123;03/15;1", {"a.pdf"}, "none.ov2", 2), home.path(), key,
                                  nullptr, s.st),
              -2);
    // Not a container at all.
    in.write("plain.ov2", "<?xml version=\"1.0\"?>\n<KEL_XML2_MAIN USERDATA=\"listpack;000123;03/15;1\"/>\n");
    EXPECT_EQ(ov_archiveFilesSave(in.file("plain.ov2"), home.path(), key, nullptr, s.st), -2);
    EXPECT_EQ(s.size(), 0) << s.text();
    EXPECT_FALSE(fs::exists(home.file("archiv")));
}

// A pack whose ZIP holds an entry that is a link, or a name that climbs
// out, holds a NUL or a backslash, is refused whole as the pack's own
// fault: nothing outside, the archive byte-identical (an earlier filing of
// the period included), and the TearDown finds "tmp" empty.
TEST_F(ArchiveFile, ArchiveWithLinksOrUnsafeNamesIsRefusedWhole)
{
    ASSERT_EQ(file(pack("listpack;000123;03/15;1")), 1) << st.text();
    const auto before = ov_test::tree_snapshot(home.path());
    struct {
        const char *what;
        ov_test::RawEntry entry;
    } const cases[] = {
        {"climbs out", {"../evil", "boom"}},
        {"link to a file outside", ov_test::RawEntry::link("tmp/XSLD0112.pdf", "/etc/passwd")},
        {"link to a directory", ov_test::RawEntry::link("tmp/sub", "/")},
        {"NUL in the name", {std::string("tmp/XSLD0112.pdf\0.txt", 21), "%PDF"}},
        {"backslashes", {"tmp\\XSLD0112.pdf", "%PDF"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::RawArchive a;
        a.entries = {{"tmp/", ""}, {"tmp/XGUV0112.pdf", ov_test::fakePdf("other"), true}, c.entry};
        in.write("evil.zip", ov_test::build(a));
        ov_test::wrapPack(in.file("evil.zip"), in.file("evil.ov2"), key, "listpack;000123;03/15;1");
        ov_test::Stack s;
        ovArchiveFiling told;
        EXPECT_EQ(ov_archiveFilesSave(in.file("evil.ov2"), home.path(), key, &told, s.st), OV_ARCHIVE_REFUSED);
        EXPECT_EQ(told.refusal, "Die Datei enthält einen unzulässigen oder unbekannten Eintrag");
        EXPECT_EQ(s.top_message(), told.refusal) << s.text();
        EXPECT_EQ(ov_test::tree_snapshot(home.path()), before);
        EXPECT_FALSE(fs::exists(in.file("evil")));
    }
}

// Every kind of pack the data centre might send that cannot be filed is
// refused with its reason before any archive folder is made; the good list
// beside the fault is not filed either.
TEST_F(ArchiveFile, EveryPackThatCannotBeFiledIsRefusedWithItsReason)
{
    const std::string entry = "Die Datei enthält einen unzulässigen oder unbekannten Eintrag";
    const std::string damaged = "Die Datei ist beschädigt";
    const std::string noList = "Die Datei enthält keine Listen";
    const std::map<ov_test::FakeBadPack, std::pair<int, std::string>> expected = {
        {ov_test::FakeBadPack::climbsOut, {OV_ARCHIVE_REFUSED, entry}},
        {ov_test::FakeBadPack::link, {OV_ARCHIVE_REFUSED, entry}},
        {ov_test::FakeBadPack::unknownMethod, {OV_ARCHIVE_REFUSED, entry}},
        {ov_test::FakeBadPack::badCrc, {OV_ARCHIVE_REFUSED, damaged}},
        {ov_test::FakeBadPack::cutZip, {OV_ARCHIVE_REFUSED, damaged}},
        {ov_test::FakeBadPack::wrongKey, {-2, ""}},
        {ov_test::FakeBadPack::onlyFolder, {OV_ARCHIVE_REFUSED, noList}},
        {ov_test::FakeBadPack::noPdf, {OV_ARCHIVE_REFUSED, noList}},
        {ov_test::FakeBadPack::nameTwice, {OV_ARCHIVE_REFUSED, entry}},
        {ov_test::FakeBadPack::noContainer, {-2, ""}},
        // A name the file system cannot take is the pack's: refused before
        // anything is unpacked, never a failure of this computer.
        {ov_test::FakeBadPack::longName,
         {OV_ARCHIVE_REFUSED, "Die Datei enthält einen Eintrag, dessen Name zu lang ist"}},
    };
    for (ov_test::FakeBadPack kind : ov_test::kFakeBadPacks) {
        SCOPED_TRACE(ov_test::fakeBadPackName(kind));
        std::string error;
        auto p = ov_test::FakeDataCentre::makeBadListPack(123, "03/15", kind, key, &error);
        ASSERT_TRUE(p) << error;
        in.write("bad.ov2", p->bytes);
        ov_test::Stack s;
        ovArchiveFiling told;
        EXPECT_EQ(ov_archiveFilesSave(in.file("bad.ov2"), home.path(), key, &told, s.st), expected.at(kind).first)
            << s.text();
        EXPECT_EQ(told.refusal, expected.at(kind).second);
        EXPECT_FALSE(fs::exists(home.file("archiv")));
    }
    EXPECT_FALSE(fs::exists(fs::path(home.path()).parent_path() / "h5_escape.pdf"));
}

// Each folder the filing makes, and the setting aside of an earlier copy,
// goes through the write seam: one that fails (a full disk) fails the
// filing with its system error on the stack, so that the download can say
// why, and the archive keeps the earlier copy under its name.
TEST_F(ArchiveFile, AFolderTheDiskRefusesFailsTheFilingWithItsCause)
{
    const std::string p = pack("listpack;000123;03/15;1");
    ASSERT_EQ(file(p), 1) << st.text();
    const struct {
        const char *step;
        int nth;
    } cases[] = {{"mkdir", 1}, {"mkdir", 2}, {"rename-dir", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.nth));
        kel_err_clear(st.st);
        {
            ov_test::IoFault fault(c.step, c.nth, ENOSPC);
            EXPECT_EQ(file(p), -1);
        }
        EXPECT_EQ(kel_err_first_errno(st.st).value_or(0), ENOSPC) << st.text();
        EXPECT_EQ(names(period()), std::vector<std::string>{"0001"});
        EXPECT_TRUE(fs::exists(period() + "/0001/info.md5"));
    }
}

TEST_F(ArchiveFile, ArchiveLevelThatIsNoDirectoryStopsTheFiling)
{
    fs::create_directories(home.file("archiv"));
    home.write("archiv/000123", "a file");
    EXPECT_EQ(file(pack("listpack;000123;03/15;1")), -1);
    EXPECT_NE(st.top_message().find("is not directory"), std::string::npos) << st.text();
    fs::remove(home.file("archiv/000123"));
    fs::create_directory_symlink(in.path(), home.file("archiv/000123"));
    EXPECT_EQ(file(pack("listpack;000123;03/15;1")), -1);
    EXPECT_FALSE(fs::exists(in.file("20150300")));
}

} // namespace
