// The update's shared rules: the version rule, the local path of an index
// entry with the names that are refused, and the updater's start.
#include "exchange/ov_update_rules.h"

#include "datafiles/ov_config.h"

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

TEST(UpdateRules, EntriesLiveBelowTheirHomeOrAreRefused)
{
    const struct {
        std::string fname;
        const char *path; // nullptr: refused
        bool data, gz;
    } cases[] = {
        {"data/etc/Konten_SK03.xml.gz", "/d/etc/Konten_SK03.xml", true, true},
        {"DATA/doc/a.pdf", "/d/doc/a.pdf", true, false},
        {"bin/ovanta2.GZ", "/p/bin/ovanta2", false, true},
        {"bin//./lib/../ovanta2", "/p/bin/ovanta2", false, false},
        {"datafile", "/p/datafile", false, false},
        {"data/a/../b", "/d/b", true, false},
        {"data/../../x", nullptr},
        {"data/a/../../b", nullptr},
        {"/etc/x", nullptr},
        {"bin\\x", nullptr},
        {"c:x", nullptr},
        {std::string("bin/a\0b", 7), nullptr},
        {"../x", nullptr},
        {"", nullptr},
        {"data/", nullptr},
        {"./.", nullptr},
        {"data/.gz", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<ovUpdateTarget> t = ov_updateTarget(c.fname, "/p", "/d");
        if (!c.path) {
            EXPECT_FALSE(t) << c.fname << " -> " << t->path;
            continue;
        }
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
    ov_xml_config c;
    c.PROXY_SERVER = "proxy";
    {
        // No USE_PROXY: no proxy, whatever else is set.
        const kelqOVLaunch l = ov_updaterLaunch(&c, url, "/opt/o v", "/d");
        EXPECT_EQ(l.program, "/opt/o v/bin/ov_update");
        EXPECT_EQ(l.args, (Args{url, "/opt/o v"}));
        EXPECT_EQ(l.env, (std::vector<std::pair<std::string, std::string>>{{"OV_HOME", "/opt/o v"},
                                                                          {"OV_DAT_HOME", "/d"}}));
        EXPECT_EQ(ov_updaterLaunch(nullptr, url, "/p", "/d").args, (Args{url, "/p"}));
    }
    c.USE_PROXY = "1";
    c.PROXY_PORT = "8080";
    EXPECT_EQ(ov_updaterLaunch(&c, url, "/p", "/d").args, (Args{"-p", "proxy:8080", "-c", url, "/p"}));
    c.PROXY_USER = "user";
    c.PROXY_PASSWORD = "se'cr et";
    const kelqOVLaunch l = ov_updaterLaunch(&c, url, "/p", "/d");
    EXPECT_EQ(l.args, (Args{"-p", "proxy:8080", "-c", "-a", "user", url, "/p"}));
    for (const std::string &a : l.args)
        EXPECT_EQ(a.find("se'cr"), std::string::npos);
    ASSERT_FALSE(l.env.empty());
    EXPECT_EQ(l.env[0], (std::pair<std::string, std::string>{"OV_PROXY_PASSWORD", "se'cr et"}));
    c.PROXY_SERVER = "";
    EXPECT_EQ(ov_updaterLaunch(&c, url, "/p", "/d").args, (Args{url, "/p"}));
}

} // namespace
