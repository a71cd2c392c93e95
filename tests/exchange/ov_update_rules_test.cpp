// The update's shared rules: the version rule, the local path of an index
// entry with the names that are refused, and the updater's start.
#include "exchange/ov_update_rules.h"

#include "base/kel_zlib.h"
#include "datafiles/ov_config.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

TEST(UpdateRules, VersionsAreComparedNumberByNumber)
{
    const struct {
        std::optional<std::string> version;
        bool newer;
    } cases[] = {
        {"2.0.88", false}, {"2.0.89", true}, {"2.1.0", true},  {"3", true},    {"2.0.9", false},
        {"2.0.87", false}, {"2.0.88.1", true}, {"", false},    {std::nullopt, false},
        {"2.0.100", true}, {"1.9.99", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ov_updateVersionNewer(c.version), c.newer) << c.version.value_or("<none>");
}

// "/p" stands for the program home and "/d" for the data home. A "data/" prefix, in either case,
// sends the rest below "/d"; every other name goes below "/p". Names with ".." are resolved first,
// and any name that then leaves its home is refused.
TEST(UpdateRules, EntriesLiveBelowTheirHomeOrAreRefused)
{
    const struct {
        std::string fname;
        const char *path; // nullptr: refused
        // "gz" reports that a ".gz" suffix, in either case, was dropped from the target path. Both
        // flags are ignored in the refused cases.
        bool data, gz;
    } cases[] = {
        {"data/etc/Konten_SK03.xml.gz", "/d/etc/Konten_SK03.xml", true, true},
        {"DATA/doc/a.pdf", "/d/doc/a.pdf", true, false},
        {"bin/ovanta2.GZ", "/p/bin/ovanta2", false, true},
        {"bin//./lib/../ovanta2", "/p/bin/ovanta2", false, false},
        {"datafile", "/p/datafile", false, false},
        {"data/a/../b", "/d/b", true, false},
        {"data/../../x", nullptr, false, false},
        {"data/a/../../b", nullptr, false, false},
        {"/etc/x", nullptr, false, false},
        {"bin\\x", nullptr, false, false},
        {"c:x", nullptr, false, false},
        {std::string("bin/a\0b", 7), nullptr, false, false},
        {"../x", nullptr, false, false},
        {"", nullptr, false, false},
        {"data/", nullptr, false, false},
        {"./.", nullptr, false, false},
        {"data/.gz", nullptr, false, false},
        // In the data directory what the update writes there, a later
        // version's files too, and nothing of another run's.
        {"data/etc/Konten_SK05.xml", "/d/etc/Konten_SK05.xml", true, false},
        {"data/neu/liesmich.txt", "/d/neu/liesmich.txt", true, false},
        {"data/etc/user/keyring.xml", nullptr, false, false},
        {"data/etc/user/../config.xml", nullptr, false, false},
        {"data/spool/000001/20150100/buchungen.xml.gz", nullptr, false, false},
        {"data/.ov-change-record", nullptr, false, false},
        {"data/.ov_update.record", nullptr, false, false},
        {"data/tmp/x", nullptr, false, false},
        {"etc/user/keyring.xml", "/p/etc/user/keyring.xml", false, false},
    };
    for (const auto &c : cases) {
        const std::optional<ovUpdateTarget> t = ov_updateTarget(c.fname, "/p", "/d");
        if (!c.path) {
            // gtest streams this message only when the expectation fails, that is, when t holds a
            // value, so t->path is never read from an empty optional.
            EXPECT_FALSE(t) << c.fname << " -> " << t->path;
            continue;
        }
        // ASSERT ends the test here, which keeps the dereferences below off an empty optional.
        ASSERT_TRUE(t) << c.fname;
        EXPECT_EQ(t->path, c.path) << c.fname;
        EXPECT_EQ(t->data, c.data) << c.fname;
        EXPECT_EQ(t->gz, c.gz) << c.fname;
    }
}

TEST(UpdateRules, TheUpdaterGetsAnArgumentVectorAndThePasswordInItsEnvironment)
{
    const std::string url = "https://update.example/tz/update/ov2/linux";
    using Args = std::vector<std::string>;
    // PROXY_SERVER is set but USE_PROXY is not, so the first launch shows that the server alone
    // turns no proxy on.
    ov_xml_config c;
    c.PROXY_SERVER = "proxy";
    {
        // No USE_PROXY: no proxy, whatever else is set.
        const kelqOVLaunch l = ov_updaterLaunch(&c, url, "/opt/o v", "/d");
        EXPECT_EQ(l.program, "/opt/o v/bin/ov_update");
        EXPECT_EQ(l.args, (Args{url, "/opt/o v"}));
        EXPECT_EQ(l.env, (std::vector<std::pair<std::string, std::string>>{{"OV_HOME", "/opt/o v"},
                                                                          {"OV_DAT_HOME", "/d"}}));
        // A null config is accepted and gives the same plain arguments.
        EXPECT_EQ(ov_updaterLaunch(nullptr, url, "/p", "/d").args, (Args{url, "/p"}));
    }
    c.USE_PROXY = "1";
    c.PROXY_PORT = "8080";
    // With a proxy, "-p host:port" and "-c" come before the url and the program home.
    EXPECT_EQ(ov_updaterLaunch(&c, url, "/p", "/d").args, (Args{"-p", "proxy:8080", "-c", url, "/p"}));
    c.PROXY_USER = "user";
    c.PROXY_PASSWORD = "se'cr et";
    const kelqOVLaunch l = ov_updaterLaunch(&c, url, "/p", "/d");
    // The user goes in as "-a user". The password is kept out of the arguments, as the loop below
    // checks.
    EXPECT_EQ(l.args, (Args{"-p", "proxy:8080", "-c", "-a", "user", url, "/p"}));
    for (const std::string &a : l.args)
        EXPECT_EQ(a.find("se'cr"), std::string::npos);
    ASSERT_FALSE(l.env.empty());
    // The password is the first environment pair, under OV_PROXY_PASSWORD, with its quote and
    // blank kept as they are.
    EXPECT_EQ(l.env[0], (std::pair<std::string, std::string>{"OV_PROXY_PASSWORD", "se'cr et"}));
    // An empty server drops the proxy even though USE_PROXY is still "1".
    c.PROXY_SERVER = "";
    EXPECT_EQ(ov_updaterLaunch(&c, url, "/p", "/d").args, (Args{url, "/p"}));
}

// A downloaded file against its index entry, with gzip -n and md5sum
// making the fixtures the way the data centre does.
TEST(UpdateRules, DownloadsMustHaveTheSizeAndDigestOfTheIndex)
{
    ov_test::TempDir t;
    const std::string plain = t.path() + "/Konten_SK03.xml";
    // 5000 'k' bytes plus the newline make a 5001-byte file, which is why "5001" is the size that
    // verifies.
    std::ofstream(plain) << std::string(5000, 'k') << "\n";
    const std::string md5 = ov_test::shell_out("md5sum " + ov_test::shell_quote(plain) + " | cut -c1-32");
    ASSERT_EQ(md5.substr(0, 32).size(), 32u);
    const std::string digest = md5.substr(0, 32);
    kel_el_estack *st = kel_err_new();
    EXPECT_EQ(ov_updateFileMd5(plain, st).value_or(""), digest);

    // Leading zeros in SIZE are accepted, while a sign or trailing characters are refused. A
    // missing SIZE or MD5 fails with rc 1.
    const struct {
        std::optional<std::string> size, md5;
        int rc;
    } cases[] = {
        {"5001", digest, 0},
        {"05001", digest, 0},
        {"5000", digest, 1},
        {"5001", std::string(32, '0'), 1},
        {"5001", std::nullopt, 1},
        {std::nullopt, digest, 1},
        {"5001x", digest, 1},
        {"-5001", digest, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ov_updateVerify(plain, c.size, c.md5, st), c.rc) << c.size.value_or("<none>");
    // Case counts: an upper-case digest never matches.
    std::string upper = digest;
    for (char &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // If the digest has no letters, upper-casing leaves it unchanged, and the check would wrongly
    // expect a match to fail, so it is skipped.
    if (upper != digest) {
        EXPECT_EQ(ov_updateVerify(plain, "5001", upper, st), 1);
    }

    // A gzip file cut short does not unpack into anything.
    int status = -1;
    ov_test::shell_out("gzip -n -k " + ov_test::shell_quote(plain), &status);
    ASSERT_EQ(status, 0);
    const std::string gz = plain + ".gz";
    const std::string bytes = [&] {
        std::ifstream in(gz, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // A gzip member ends in an 8-byte trailer (CRC32 and length). Cutting 6 bytes leaves that
    // trailer incomplete, so unpacking must fail.
    std::ofstream(gz, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 6);
    EXPECT_EQ(kel_zlib_unzip(gz.c_str(), (plain + ".dl").c_str(), st), 1);
    std::ifstream dl(plain + ".dl");
    // A failed unpack leaves no ".dl" output file behind.
    EXPECT_FALSE(dl.good());
    // A file that cannot be read yields an empty optional, not an empty digest.
    EXPECT_FALSE(ov_updateFileMd5(t.path() + "/missing", st));
    kel_err_free(st);
}

TEST(UpdateRules, InstalledFilesKeepTheModeOfTheFileTheyReplace)
{
    ov_test::TempDir t;
    t.write("same", "abc");
    // The mode of the file replaced, else by FL_EXE.
    ::chmod(t.file("same").c_str(), 0750);
    // An existing file's mode, here 0750, wins even without FL_EXE.
    EXPECT_EQ(ov_updateInstallMode(t.file("same"), false), 0750u);
    // With no file to replace, FL_EXE gives 0755, and without it the mode is 0644.
    EXPECT_EQ(ov_updateInstallMode(t.file("missing"), true), 0755u);
    EXPECT_EQ(ov_updateInstallMode(t.file("missing"), false), 0644u);
}

} // namespace
