// Filing list packs in the archive: numbering, replacing a pack filed
// before, titles, info.md5, the lists' round trip, and every refusal of a
// pack that is not this company's or not a list pack.
#include "exchange/ov_archive_file.h"

#include "exchange/ov_listpack_testutil.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/ov_data_dir_builder.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "xml/kel_xml2_decrypt.h"
#include "xml/kel_xml2_parse.h"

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

    int file(const std::string &p, std::string *md5 = nullptr) { return ov_archiveFilesSave(p, home.path(), key, md5, st.st); }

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

TEST_F(ArchiveFile, ReplacedImportLeftBehindGoesAfterSuccessAndComesBackAfterFailure)
{
    auto leftover = [&] {
        fs::remove_all(period());
        home.write("archiv/000123/20150300/0001/info.md5", "0123456789abcdef0123456789abcdef\n1\n");
        home.write("archiv/000123/20150300/_0002/info.md5", "0123456789abcdef0123456789abcdef\n1\n");
        fs::create_directories(period() + "/0003");
    };
    leftover();
    EXPECT_EQ(file(pack("listpack;000123;03/15;1")), 4) << st.text();
    EXPECT_EQ(names(period()), (std::vector<std::string>{"0001", "0003", "0004"}));

    // The second list cannot be written: the filing fails after its
    // sequence directory exists (renames: decrypted pack, two unpacked
    // lists, first list filed, second list).
    leftover();
    {
        ov_test::IoFault fault("rename", 5);
        EXPECT_EQ(file(pack("listpack;000123;03/15;1", {"XGUV0112.pdf", "XSLD0112.pdf"}, "two.ov2")), -1);
    }
    EXPECT_TRUE(st.has("kel_xml2_parse() fails")) << st.text();
    EXPECT_EQ(names(period()), (std::vector<std::string>{"0001", "0002", "0003", "0004"}));
    EXPECT_FALSE(fs::exists(period() + "/0004/info.md5"));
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

TEST_F(ArchiveFile, UserdataIsCheckedBeforeItNamesAnyDirectory)
{
    struct Case {
        const char *userdata;
        const char *zrDir; // NULL: refused
    } cases[] = {
        {"listpack; 000123 ;01-12/15;1", "20150112"},
        {"listpack;000123;03-12/2015;1", "20150312"},
        {"foo;000123;03/15;1", nullptr},
        {"listpack;000123/../x;03/15;1", nullptr},
        {"listpack;123;03/15;1", nullptr},
        {"listpack;12345678;03/15;1", nullptr},
        {"listpack;000123;13/15;1", nullptr},
        {"listpack;000123;0a/15;1", nullptr},
        {"listpack;000123;03/215;1", nullptr},
        {"listpack;000123;03/15", nullptr},
        {"listpack;000123;03/../15;1", nullptr},
        {"listpack;000123;03-13/15;1", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.userdata);
        fs::remove_all(home.file("archiv"));
        ov_test::Stack s;
        const int rc = ov_archiveFilesSave(pack(c.userdata), home.path(), key, nullptr, s.st);
        if (c.zrDir) {
            EXPECT_EQ(rc, 1) << s.text();
            EXPECT_TRUE(fs::is_directory(period("000123", c.zrDir) + "/0001"));
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(s.top_message(), "Die Datei ist keine OV2 Datei");
            EXPECT_FALSE(fs::exists(home.file("archiv")));
        }
    }
}

TEST_F(ArchiveFile, PacksThatProveNoKeyOfTheCompanyAreRefused)
{
    const std::string good = pack("listpack;000123;03/15;1");
    ov_test::Stack s;
    EXPECT_EQ(ov_archiveFilesSave(good, home.path(), ov_test::newHexKey(), nullptr, s.st), -2);
    EXPECT_EQ(s.size(), 0) << s.text();
    EXPECT_EQ(ov_archiveFilesSave(pack("listpack;000123;03/15;1", {"a.pdf"}, "rc4.ov2", 0), home.path(), key, nullptr,
                                  s.st),
              -2);
    EXPECT_EQ(ov_archiveFilesSave(pack("listpack;000123;03/15;1", {"a.pdf"}, "none.ov2", 2), home.path(), key,
                                  nullptr, s.st),
              -2);
    // Not a container at all.
    in.write("plain.ov2", "<?xml version=\"1.0\"?>\n<KEL_XML2_MAIN USERDATA=\"listpack;000123;03/15;1\"/>\n");
    EXPECT_EQ(ov_archiveFilesSave(in.file("plain.ov2"), home.path(), key, nullptr, s.st), -2);
    EXPECT_EQ(s.size(), 0) << s.text();
    EXPECT_FALSE(fs::exists(home.file("archiv")));
}

TEST_F(ArchiveFile, ArchiveWithUnsafeNamesIsRefusedWithNothingOutside)
{
    ov_test::writeZip(in.file("evil.zip"), {{"tmp/XGUV0112.pdf", "x"}, {"../evil", "boom"}});
    ov_test::wrapPack(in.file("evil.zip"), in.file("evil.ov2"), key, "listpack;000123;03/15;1");
    EXPECT_EQ(file(in.file("evil.ov2")), -1);
    EXPECT_EQ(st.top_message(), "kel_zip_extract() fails") << st.text();
    EXPECT_FALSE(fs::exists(home.file("evil")));
    EXPECT_FALSE(fs::exists(home.file("archiv")));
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
